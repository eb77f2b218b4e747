#include <strings.h>

#include "base/bounded_json.h"
#include "shell/bridge/core_plugins.h"
#include "shell/bridge/invoke.h"
#include "shell/bridge/plugin_args.h"
#include "shell/core/app.h"
#include "shell/files/fs_access.h"
#include "shell/web/app_protocol.h"

namespace lumaquill::shell {
namespace {

// The scope the permission table gives this call: its command scope plus the global fs scope.
platform::PathScope call_scope(const PluginCall& call) {
  return platform::PathScope(call.access.allowed("path"), call.access.denied("path"));
}

const std::string* header(const PluginCall& call, std::string_view name) {
  for (const auto& [key, value] : call.request.headers) {
    if (key.size() == name.size() && strncasecmp(key.data(), name.data(), name.size()) == 0) {
      return &value;
    }
  }
  return nullptr;
}

template <class T>
void settle(const InvokeResolver& resolver, FsResult<T>&& result, nlohmann::json (*to_json)(T&&)) {
  if (auto* e = std::get_if<FsError>(&result)) {
    resolver.reject(e->message);
  } else {
    resolver.resolve(to_json(std::get<T>(std::move(result))));
  }
}

nlohmann::json as_null(std::monostate&&) { return nullptr; }
nlohmann::json as_bool(bool&& b) { return b; }
nlohmann::json as_text(std::string&& s) { return std::move(s); }
nlohmann::json as_bytes(std::vector<std::uint8_t>&& b) {
  return nlohmann::json::binary(std::move(b));
}
nlohmann::json as_entries(std::vector<DirEntry>&& entries) {
  nlohmann::json out = nlohmann::json::array();
  for (const DirEntry& e : entries) {
    out.push_back({{"name", e.name},
                   {"isDirectory", e.is_directory},
                   {"isFile", e.is_file},
                   {"isSymlink", e.is_symlink}});
  }
  return out;
}

// Runs a file command on a worker: files may be large, and the reply of a read is written to
// text on the answering thread. Every call is answered: a task that throws is rejected as any
// command is, and one the runtime no longer takes (the program is ending) at once.
template <class T>
void run_off_main(PluginCall& call, std::function<FsResult<T>()> work,
                  nlohmann::json (*to_json)(T&&)) {
  const std::string command = std::string("plugin:fs|").append(call.command);
  const InvokeResolver resolver = call.resolver;
  const bool taken = call.app.runtime().spawn([work = std::move(work), resolver, to_json, command] {
    run_guarded(command, resolver, [&] { settle(resolver, work(), to_json); });
  });
  if (!taken) resolver.reject(command + ": the program is closing");
}

// {append?, create?}
Result<WriteOptions> read_write_options(const nlohmann::json& o) {
  WriteOptions out;
  return MemberReader(o).keep("append", out.append).keep("create", out.create).result(out);
}

// {recursive?}
Result<bool> read_mkdir_options(const nlohmann::json& o) {
  bool recursive = false;
  return MemberReader(o).keep("recursive", recursive).result(recursive);
}

// Large exports come as a raw body with the path and options in headers; the body moves into a
// task, so a write of hundreds of megabytes neither copies it nor holds the main loop.
void write_file(PluginCall& call) {
  std::string path;
  WriteOptions options;
  auto bytes = std::make_shared<std::vector<std::uint8_t>>();
  if (call.request.raw) {
    const std::string* encoded = header(call, "Lq-Path");
    if (encoded == nullptr || encoded->empty()) {
      call.resolver.reject("write_file: the Lq-Path header is missing");
      return;
    }
    path = percent_decode_path(*encoded);
    if (const std::string* o = header(call, "Lq-Options")) {
      const auto parsed = parse_bounded_json(*o, {.max_bytes = 64 << 10, .max_values = 1000});
      auto read = !parsed             ? Result<WriteOptions>(Error{})
                  : parsed->is_null() ? Result<WriteOptions>(options)
                                      : read_write_options(*parsed);
      if (!read) {
        call.resolver.reject("write_file: invalid Lq-Options header: " + *o);
        return;
      }
      options = *read;
    }
    *bytes = std::move(call.request.raw_body);
  } else {
    // Byte arrays arrive as binary values from 64 bytes on, shorter ones as arrays of numbers.
    std::optional<WriteOptions> given;
    if (!read_arg(call, "path", path) || !read_arg(call, "data", *bytes) ||
        !read_arg(call, "options", given, read_write_options)) {
      return;
    }
    options = given.value_or(WriteOptions{});
  }
  run_off_main<std::monostate>(
      call,
      [scope = call_scope(call), path, bytes, options] {
        return fs_write(scope, path, *bytes, options);
      },
      &as_null);
}

}  // namespace

bool handle_fs_plugin(PluginCall& call) {
  const std::string_view c = call.command;
  if (c == "write_file") {
    write_file(call);
    return true;
  }
  if (c != "exists" && c != "read_file" && c != "read_text_file" && c != "copy_file" &&
      c != "mkdir" && c != "read_dir") {
    return false;  // open, write and the line readers are not offered
  }
  if (c == "copy_file") {
    std::string from, to;
    if (!read_arg(call, "fromPath", from) || !read_arg(call, "toPath", to)) return true;
    run_off_main<std::monostate>(
        call, [scope = call_scope(call), from, to] { return fs_copy(scope, from, to); }, &as_null);
    return true;
  }
  std::string path;
  if (!read_arg(call, "path", path)) return true;
  if (c == "mkdir") {
    std::optional<bool> options;
    if (!read_arg(call, "options", options, read_mkdir_options)) return true;
    const bool recursive = options.value_or(false);
    run_off_main<std::monostate>(
        call,
        [scope = call_scope(call), path, recursive] { return fs_mkdir(scope, path, recursive); },
        &as_null);
  } else if (c == "exists") {
    run_off_main<bool>(
        call, [scope = call_scope(call), path] { return fs_exists(scope, path); }, &as_bool);
  } else if (c == "read_file") {
    run_off_main<std::vector<std::uint8_t>>(
        call, [scope = call_scope(call), path] { return fs_read(scope, path); }, &as_bytes);
  } else if (c == "read_text_file") {
    run_off_main<std::string>(
        call, [scope = call_scope(call), path] { return fs_read_text(scope, path); }, &as_text);
  } else {
    run_off_main<std::vector<DirEntry>>(
        call, [scope = call_scope(call), path] { return fs_read_dir(scope, path); }, &as_entries);
  }
  return true;
}

}  // namespace lumaquill::shell
