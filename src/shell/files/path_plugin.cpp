/*
 * Answers the path commands of the pages. The handler matches the command, reads its arguments
 * with `read_arg`, lets the string functions of path_ops or the folder lookup do the work, and
 * settles the call through its resolver. Nothing is kept between calls.
 */
#include "platform/folders/base_folders.h"
#include "platform/folders/known_folders.h"
#include "shell/bridge/core_plugins.h"
#include "shell/bridge/plugin_args.h"
#include "shell/core/app.h"
#include "shell/files/path_ops.h"

namespace lumaquill::shell {
namespace {

using platform::KnownFolder;

std::filesystem::path user_folder(KnownFolder folder) { return platform::known_folder(folder); }

// The folders the pages may ask for, by the names the UI uses.
std::optional<std::filesystem::path> directory(const App& app, std::string_view name) {
  const AppPaths& paths = app.paths();
  if (name == "AppData" || name == "AppLocalData") return paths.local_data;
  if (name == "AppConfig") return paths.config;
  if (name == "AppLog") return paths.log;
  if (name == "Home") return platform::home_dir();
  if (name == "Temp") return std::filesystem::temp_directory_path();
  struct Known {
    std::string_view name;
    KnownFolder folder;
  };
  // The UI's names differ from the enumerators in places, "Audio" for `Music` for one, so the
  // pairs are spelled out. The match is exact: "desktop" finds nothing and the call is rejected.
  static constexpr Known kKnown[] = {
      {"Desktop", KnownFolder::Desktop},    {"Document", KnownFolder::Documents},
      {"Download", KnownFolder::Download},  {"Audio", KnownFolder::Music},
      {"Picture", KnownFolder::Pictures},   {"Public", KnownFolder::PublicShare},
      {"Template", KnownFolder::Templates}, {"Video", KnownFolder::Videos},
  };
  for (const Known& k : kKnown) {
    if (k.name == name) return user_folder(k.folder);
  }
  return std::nullopt;
}

}  // namespace

// True means the command belongs here, even when an argument could not be read or the folder is
// unknown; false leaves the call unanswered for the caller to place elsewhere.
bool handle_path_plugin(PluginCall& call) {
  const std::string_view c = call.command;
  auto& resolver = call.resolver;
  if (c == "resolve_directory") {
    std::string name;
    if (!read_arg(call, "directory", name)) return true;
    const auto dir = directory(call.app, name);
    if (!dir) {
      resolver.reject("unknown directory " + name);
      return true;
    }
    std::optional<std::string> sub;
    if (!read_arg(call, "path", sub)) return true;
    // An absent and an empty "path" both give the bare folder. Otherwise the join also normalises:
    // "a/../b" under /home/u gives /home/u/b.
    resolver.resolve(sub && !sub->empty() ? join_paths({dir->string(), *sub}) : dir->string());
    return true;
  }
  if (c == "join" || c == "resolve") {
    std::vector<std::string> paths;
    if (!read_arg(call, "paths", paths)) return true;
    resolver.resolve(c == "join" ? join_paths(paths) : resolve_paths(paths));
    return true;
  }
  // Foreign commands leave before any argument is read, so that this handler does not answer a
  // call it does not own.
  if (c != "dirname" && c != "basename" && c != "extname" && c != "normalize" &&
      c != "is_absolute") {
    return false;
  }
  std::string path;
  std::optional<std::string> ext;
  if (!read_arg(call, "path", path)) return true;
  if (c == "dirname") {
    resolver.resolve(dirname_of(path));
  } else if (c == "basename") {
    if (!read_arg(call, "ext", ext)) return true;
    resolver.resolve(basename_of(path, ext.value_or("")));
  } else if (c == "extname") {
    resolver.resolve(extname_of(path));
  } else if (c == "normalize") {
    resolver.resolve(normalize_path(path));
  } else {
    // Only `is_absolute` is left here; it answers with a boolean, the other commands with strings.
    resolver.resolve(path.starts_with('/'));
  }
  return true;
}

}  // namespace lumaquill::shell
