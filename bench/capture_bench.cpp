// capture_bench [runs]: the whole capture_fullscreen command as the bridge runs it (argument
// decoding, body: grab and PNG, then the reply's JSON text), `runs` times on the current
// display. Prints one line: median and best milliseconds, PNG bytes, JSON bytes.
#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <future>
#include <iostream>
#include <vector>

#include "app/headless_app.h"
#include "app/run.h"
#include "commands/command_table.h"
#include "shell/bridge/dispatch.h"
#include "shell/bridge/wire_json.h"
#include "shell/core/app.h"

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  spdlog::set_default_logger(spdlog::null_logger_mt("lumaquill"));
  auto made = lumaquill::make_headless_app();
  if (!made) {
    std::cerr << made.error() << "\n";
    return 2;
  }
  auto app = *std::move(made);

  std::vector<double> times;
  std::size_t png_size = 0, json_size = 0;
  // One run more than asked: the first opens the display connection and the shared memory.
  for (int i = 0; i <= runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    lumaquill::shell::InvokeRequest request;
    request.command = "capture_fullscreen";
    request.window_label = "main";
    request.args = lumaquill::shell::parse_wire_json("{}").value();
    std::promise<std::pair<bool, nlohmann::json>> answer;
    auto future = answer.get_future();
    lumaquill::shell::dispatch_invoke(
        *app, std::move(request),
        lumaquill::shell::InvokeResolver([&answer](bool ok, nlohmann::json value) {
          answer.set_value({ok, std::move(value)});
        }));
    auto [ok, value] = future.get();
    if (!ok) {
      std::cerr << value.dump() << "\n";
      return 1;
    }
    const std::string text = lumaquill::shell::dump_wire_json(value);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (i > 0) times.push_back(ms);
    png_size = value.get_binary().size();
    json_size = text.size();
  }
  std::sort(times.begin(), times.end());
  std::cout << "median_ms=" << times[times.size() / 2] << " best_ms=" << times.front()
            << " png_bytes=" << png_size << " json_bytes=" << json_size << "\n";
  return 0;
}
