// lumaquill-invoke COMMAND ['JSON-ARGS' | @FILE | -]
// Runs one command of the core's table in-process, with the managed state, the async runtime
// and the platform layers but no web view, and prints the JSON answer on standard output
// (status 0) or the error text on standard error (status 1). The arguments come from the
// command line, from a file (@FILE) or from standard input (-): a real picture's bytes as JSON
// are larger than one command-line argument may be.
//
// lumaquill-invoke --script FILE|- [--timeout-ms N]
// Runs a script of steps (invoke, wait_reply, wait_event, sleep_ms, emit; one JSON object a
// line) in one process with a main loop, and prints every event, reply and failure as JSON lines
// (see invoke_script.h). Status 0 when every step passed, 3 when one failed or time ran out.
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <unistd.h>
#include <charconv>
#include <chrono>
#include <clocale>
#include <ext/stdio_filebuf.h>

#include <fstream>
#include <future>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

#include "app/headless_app.h"
#include "app/run.h"
#include "commands/command_table.h"
#include "invoke_script.h"
#include "shell/bridge/dispatch.h"
#include "shell/bridge/wire_json.h"
#include "shell/core/app.h"

namespace {

// The JSON text of the arguments as given, or nothing when the named file cannot be read.
std::optional<std::string> argument_text(const char* given) {
  const std::string_view arg = given == nullptr ? "{}" : given;
  if (arg == "-") {
    return std::string(std::istreambuf_iterator<char>(std::cin), {});
  }
  if (arg.starts_with('@')) {
    std::ifstream file(std::string(arg.substr(1)), std::ios::binary);
    if (!file) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(file), {});
  }
  return std::string(arg);
}

constexpr const char* kUsage =
    "usage: lumaquill-invoke COMMAND ['JSON-ARGS' | @FILE | -]\n"
    "       lumaquill-invoke --script FILE|- [--timeout-ms N]\n";

struct ScriptOptions {
  std::string source;  // a file, or - for standard input
  std::chrono::milliseconds limit{60000};
};

// The options of script mode, or nothing when they are not understood.
std::optional<ScriptOptions> script_options(int argc, char** argv) {
  ScriptOptions options;
  bool has_source = false;
  for (int i = 1; i < argc; i += 2) {
    if (i + 1 == argc) return std::nullopt;
    const std::string_view flag = argv[i], value = argv[i + 1];
    if (flag == "--script") {
      options.source = value;
      has_source = true;
      continue;
    }
    std::uint64_t ms = 0;
    const char* end = value.data() + value.size();
    const auto parsed = std::from_chars(value.data(), end, ms);
    if (flag != "--timeout-ms" || parsed.ec != std::errc{} || parsed.ptr != end) {
      return std::nullopt;
    }
    options.limit = std::chrono::milliseconds(ms);
  }
  if (!has_source) return std::nullopt;
  return options;
}

// Standard output carries the answers only: whatever else the core prints there (the
// recorder's progress lines) goes to standard error from here on.
struct AnswerStream {
  AnswerStream() : buffer((std::cout.flush(), ::dup(STDOUT_FILENO)), std::ios::out), out(&buffer) {
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
  }
  __gnu_cxx::stdio_filebuf<char> buffer;
  std::ostream out;
};

int run_script(const ScriptOptions& options) {
  const std::string source = options.source == "-" ? "-" : "@" + options.source;
  const auto text = argument_text(source.c_str());
  if (!text) {
    std::cerr << "cannot read the script " << options.source << "\n";
    return 2;
  }
  auto made = lumaquill::make_headless_app();
  if (!made) {
    std::cerr << made.error() << "\n";
    return 2;
  }
  AnswerStream lines;
  return lumaquill::tools::run_invoke_script(*std::move(made), *text, options.limit, lines.out);
}

}  // namespace

int main(int argc, char** argv) {
  // The user's locale, as GTK's start-up adopts it in the program: the commands then write and
  // read numbers here as they do there.
  std::setlocale(LC_ALL, "");
  if (argc >= 2 && std::string_view(argv[1]).starts_with("--")) {
    const auto options = script_options(argc, argv);
    if (!options) {
      std::cerr << kUsage;
      return 2;
    }
    spdlog::set_default_logger(spdlog::stderr_logger_mt("lumaquill"));
    return run_script(*options);
  }
  if (argc < 2 || argc > 3) {
    std::cerr << kUsage;
    return 2;
  }
  const auto text = argument_text(argc == 3 ? argv[2] : nullptr);
  if (!text) {
    std::cerr << "cannot read the arguments file " << (argv[2] + 1) << "\n";
    return 2;
  }
  // Log lines go to standard error so that standard output holds only the answer.
  spdlog::set_default_logger(spdlog::stderr_logger_mt("lumaquill"));
  AnswerStream stdout_answer;

  auto made = lumaquill::make_headless_app();
  if (!made) {
    std::cerr << made.error() << "\n";
    return 2;
  }
  auto app = *std::move(made);

  lumaquill::shell::InvokeRequest request;
  request.command = argv[1];
  request.window_label = "main";
  auto parsed = lumaquill::shell::parse_wire_json(*text);
  if (!parsed) {
    std::cerr << "invalid JSON arguments: " << parsed.error() << "\n";
    return 2;
  }
  request.args = *std::move(parsed);

  std::promise<std::pair<bool, nlohmann::json>> answer;
  lumaquill::shell::InvokeResolver resolver([&answer](bool ok, nlohmann::json value) {
    answer.set_value({ok, std::move(value)});
  });
  auto future = answer.get_future();
  lumaquill::shell::dispatch_invoke(*app, std::move(request), resolver);
  auto [ok, value] = future.get();
  if (ok) {
    stdout_answer.out << lumaquill::shell::dump_wire_json(value) << std::endl;
    return 0;
  }
  std::cerr << (value.is_string() ? value.get<std::string>() : value.dump()) << std::endl;
  return 1;
}
