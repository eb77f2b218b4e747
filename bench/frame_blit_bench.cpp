// The recorder's per-frame conversion (blit_frame: BGRA to yuv420p) beside a plain memcpy of the
// frame's BGRA bytes (the copy it replaced), at 1080p and 2160p: the whole-frame case and a cut
// with padded rows (an odd-sized window); then a frame's whole way to the encoder: the
// conversion into a pooled buffer, the newest-frame slot, the pacer queueing it and the encoder
// taking it. Prints the median of each and its ratio to memcpy.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "video/recorder/frame_blit.h"
#include "video/recorder/frame_plumbing.h"
#include "video/recorder/frame_queue.h"

namespace {

using namespace lumaquill::video::recorder;
using Clock = std::chrono::steady_clock;

template <class F>
double median_ms(F&& work) {
  std::vector<double> runs;
  for (int i = 0; i < 41; ++i) {
    const auto t0 = Clock::now();
    work();
    runs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  std::nth_element(runs.begin(), runs.begin() + runs.size() / 2, runs.end());
  return runs[runs.size() / 2];
}

void run(std::uint32_t width, std::uint32_t height) {
  const std::size_t bgra_bytes = std::size_t{width} * height * 4;
  const std::size_t out_bytes = lumaquill::platform::FrameLayout{width, height}.bytes();
  std::vector<std::uint8_t> even(bgra_bytes, 7);
  const std::uint32_t odd_w = width + 1, odd_h = height + 1;
  const std::size_t odd_pitch = std::size_t{odd_w} * 4 + 64;  // GPU rows are often padded
  std::vector<std::uint8_t> odd(odd_pitch * odd_h, 7);
  std::vector<std::uint8_t> out, plain(bgra_bytes);

  const double copy = median_ms([&] { std::memcpy(plain.data(), even.data(), bgra_bytes); });
  const FrameBytes whole{even, std::size_t{width} * 4, width, height};
  const double blit_whole =
      median_ms([&] { blit_frame(whole, output_rect(width, height, {}), width, height, out); });
  const FrameBytes padded{odd, odd_pitch, odd_w, odd_h};
  const double blit_cut =
      median_ms([&] { blit_frame(padded, output_rect(odd_w, odd_h, {}), width, height, out); });
  FrameQueue queue;
  queue.set_capacity(out_bytes * 4);
  FramePool pool;
  LatestFrame latest;
  const double paced = median_ms([&] {
    auto buffer = pool.take(out_bytes);
    blit_frame(padded, output_rect(odd_w, odd_h, {}), width, height, *buffer);
    latest.put({width, height}, std::move(buffer), std::chrono::steady_clock::now());
    queue.push(latest.pick({width, height}, std::chrono::steady_clock::now()), 0);
    queue.next();
  });
  std::printf(
      "%ux%u  memcpy %.3f ms | whole frame %.3f ms (%.2fx) | cut, padded rows %.3f ms (%.2fx) | "
      "blit + pacer %.3f ms (%.2fx)\n",
      width, height, copy, blit_whole, blit_whole / copy, blit_cut, blit_cut / copy, paced,
      paced / copy);
}

}  // namespace

int main() {
  run(1920, 1080);
  run(3840, 2160);
  return 0;
}
