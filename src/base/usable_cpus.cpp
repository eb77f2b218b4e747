#include "base/usable_cpus.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <limits>
#include <memory>
#include <system_error>
#include <thread>

#include "base/unique_fd.h"

namespace lumaquill {
namespace {

// /proc/self/cgroup is one line on a cgroup v2 system and a dozen on a hybrid one; cpu.max is
// two numbers. More than this is not the file expected.
constexpr std::size_t kMaxCgroupListBytes = 16 * 1024;
constexpr std::size_t kMaxCpuMaxBytes = 64;
// The affinity mask is asked for with room for this many CPUs at most (the kernel refuses a
// mask smaller than its own, so the room grows until it fits).
constexpr std::size_t kMaxMaskCpus = std::size_t{1} << 20;

std::optional<std::uint64_t> whole_number(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// The whole of a small file, or nothing when it cannot be read or is longer than `limit`.
std::optional<std::string> read_small_file(const std::string& path, std::size_t limit) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!fd.ok()) return std::nullopt;
  std::string text(limit + 1, '\0');
  std::size_t used = 0;
  while (used < text.size()) {
    const ssize_t n = ::read(fd.get(), text.data() + used, text.size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  if (used > limit) return std::nullopt;
  text.resize(used);
  return text;
}

std::optional<unsigned> affinity_count() {
  struct Free {
    void operator()(cpu_set_t* set) const { CPU_FREE(set); }
  };
  for (std::size_t cpus = CPU_SETSIZE; cpus <= kMaxMaskCpus; cpus *= 2) {
    std::unique_ptr<cpu_set_t, Free> set(CPU_ALLOC(cpus));
    if (!set) return std::nullopt;
    const std::size_t bytes = CPU_ALLOC_SIZE(cpus);
    CPU_ZERO_S(bytes, set.get());
    if (::sched_getaffinity(0, bytes, set.get()) == 0) {
      const int count = CPU_COUNT_S(bytes, set.get());
      if (count <= 0) return std::nullopt;
      return static_cast<unsigned>(count);
    }
    if (errno != EINVAL) return std::nullopt;
  }
  return std::nullopt;
}

std::optional<unsigned> cgroup_quota() {
  const auto list = read_small_file("/proc/self/cgroup", kMaxCgroupListBytes);
  if (!list) return std::nullopt;
  const auto path = cgroup_v2_path(*list);
  if (!path) return std::nullopt;
  std::optional<unsigned> smallest;
  for (const std::string& group : cgroup_and_ancestors(*path)) {
    const std::string file = "/sys/fs/cgroup" + (group == "/" ? std::string() : group) + "/cpu.max";
    const auto text = read_small_file(file, kMaxCpuMaxBytes);
    if (!text) continue;
    if (const auto limit = cpu_max_limit(*text))
      smallest = std::min(smallest.value_or(*limit), *limit);
  }
  return smallest;
}

}  // namespace

std::optional<unsigned> cpu_max_limit(std::string_view text) {
  if (text.ends_with('\n')) text.remove_suffix(1);
  const std::size_t space = text.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  const std::string_view quota_text = text.substr(0, space);
  const auto period = whole_number(text.substr(space + 1));
  if (!period || *period == 0) return std::nullopt;
  if (quota_text == "max") return std::nullopt;
  const auto quota = whole_number(quota_text);
  if (!quota) return std::nullopt;
  // Rounded up without overflow: a quota near 2^64 cannot be added to.
  const std::uint64_t cpus = *quota / *period + (*quota % *period != 0 ? 1 : 0);
  return static_cast<unsigned>(
      std::clamp<std::uint64_t>(cpus, 1, std::numeric_limits<unsigned>::max()));
}

std::optional<std::string> cgroup_v2_path(std::string_view text) {
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    if (!line.starts_with("0::")) continue;
    const std::string_view path = line.substr(3);
    if (!path.starts_with('/')) return std::nullopt;
    for (std::size_t at = 1; at <= path.size();) {
      const std::size_t next = std::min(path.find('/', at), path.size());
      const std::string_view part = path.substr(at, next - at);
      if (part == "." || part == ".." || (part.empty() && next < path.size())) return std::nullopt;
      at = next + 1;
    }
    return std::string(path);
  }
  return std::nullopt;
}

std::vector<std::string> cgroup_and_ancestors(std::string_view path) {
  std::vector<std::string> out;
  while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  while (path.size() > 1) {
    out.emplace_back(path);
    path = path.substr(0, std::max<std::size_t>(path.rfind('/'), 1));
  }
  out.emplace_back("/");
  return out;
}

unsigned usable_cpus_of(std::optional<unsigned> mask, std::optional<unsigned> quota,
                        unsigned online) {
  unsigned cpus = mask.value_or(online);
  if (quota) cpus = std::min(cpus == 0 ? *quota : cpus, *quota);
  return std::max(cpus, 1u);
}

unsigned usable_cpus() {
  return usable_cpus_of(affinity_count(), cgroup_quota(), std::thread::hardware_concurrency());
}

}  // namespace lumaquill
