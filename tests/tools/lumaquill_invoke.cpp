// lumaquill-invoke COMMAND ['JSON-ARGS' | @FILE | -]
// Runs one command of the core's table in-process, with the managed state, the async runtime
// and the platform layers but no web view, and prints the JSON answer on standard output
// (status 0) or the error text on standard error (status 1). The arguments come from the
// command line, from a file (@FILE) or from standard input (-): a real picture's bytes as JSON
// are larger than one command-line argument may be.
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <fstream>
#include <future>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

#include "app/headless_app.h"
#include "app/run.h"
#include "commands/command_table.h"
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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: lumaquill-invoke COMMAND ['JSON-ARGS' | @FILE | -]\n";
    return 2;
  }
  const auto text = argument_text(argc == 3 ? argv[2] : nullptr);
  if (!text) {
    std::cerr << "cannot read the arguments file " << (argv[2] + 1) << "\n";
    return 2;
  }
  // Log lines go to standard error so that standard output holds only the answer.
  spdlog::set_default_logger(spdlog::stderr_logger_mt("lumaquill"));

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
    std::cout << lumaquill::shell::dump_wire_json(value) << std::endl;
    return 0;
  }
  std::cerr << (value.is_string() ? value.get<std::string>() : value.dump()) << std::endl;
  return 1;
}
