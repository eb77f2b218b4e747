// The bridge's byte arrays: a PNG's bytes as JSON text of numbers 0-255, both ways, in MB/s
// of the bytes carried. memcpy of the same bytes is the ceiling, a fresh buffer the size of the
// text the floor of encoding; nlohmann's own parse() and dump() of the same text are the
// alternative we replaced.
#include "shell/bridge/wire_json.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using json = nlohmann::json;
using lumaquill::shell::dump_wire_json;
using lumaquill::shell::parse_wire_json;

std::vector<std::uint8_t> random_bytes(std::size_t n) {
  std::mt19937_64 rng(n);
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; i += 8) {
    const std::uint64_t r = rng();
    std::memcpy(bytes.data() + i, &r, std::min<std::size_t>(8, n - i));
  }
  return bytes;
}

void count_payload(benchmark::State& state, std::size_t bytes) {
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(bytes) / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Memcpy(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const auto src = random_bytes(n);
  std::vector<std::uint8_t> dst(n);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), n);
    benchmark::ClobberMemory();
  }
  count_payload(state, n);
}

// A new string the size of the encoded text, written once: the floor for any encoder that
// returns fresh memory (first-touch page faults, which dominate on some machines).
void BM_FreshText(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::size_t text_size = dump_wire_json(json::binary(random_bytes(n))).size();
  for (auto _ : state) {
    std::string text(text_size, '\0');
    benchmark::DoNotOptimize(text.data());
  }
  count_payload(state, n);
}

void BM_WireDecode(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::string text = dump_wire_json(json::binary(random_bytes(n)));
  for (auto _ : state) {
    auto value = parse_wire_json(text);
    benchmark::DoNotOptimize(value);
  }
  if (!parse_wire_json(text).value().is_binary()) state.SkipWithError("not binary");
  count_payload(state, n);
}

void BM_WireEncode(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const json value = json::binary(random_bytes(n));
  for (auto _ : state) {
    std::string text = dump_wire_json(value);
    benchmark::DoNotOptimize(text);
  }
  count_payload(state, n);
}

void BM_NlohmannParse(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::string text = json(random_bytes(n)).dump();
  for (auto _ : state) {
    json value = json::parse(text);
    benchmark::DoNotOptimize(value);
  }
  count_payload(state, n);
}

void BM_NlohmannDump(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const json value = random_bytes(n);
  for (auto _ : state) {
    std::string text = value.dump();
    benchmark::DoNotOptimize(text);
  }
  count_payload(state, n);
}

constexpr std::int64_t kMB = 1'000'000;

#define PAYLOADS ->Arg(1 * kMB)->Arg(10 * kMB)->Arg(40 * kMB)->Unit(benchmark::kMillisecond)

BENCHMARK(BM_Memcpy) PAYLOADS;
BENCHMARK(BM_FreshText) PAYLOADS;
BENCHMARK(BM_WireDecode) PAYLOADS;
BENCHMARK(BM_WireEncode) PAYLOADS;
BENCHMARK(BM_NlohmannParse) PAYLOADS;
BENCHMARK(BM_NlohmannDump) PAYLOADS;

}  // namespace

BENCHMARK_MAIN();
