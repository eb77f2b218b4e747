/*
 * Works out how many CPUs the process may use from its affinity mask, the CPU quota of its control
 * group and the machine's online count. The functions that touch the system read small files up to
 * a limit or ask the kernel, and hand the text to parsers that work on strings alone. A source
 * that cannot be read or parsed yields nothing instead of an error, and the other sources then
 * decide. usable_cpus_of joins the figures last and keeps the result at 1 or more.
 */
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
// A longer file counts as unreadable, so its group adds no limit.
constexpr std::size_t kMaxCpuMaxBytes = 64;
// The affinity mask is asked for with room for this many CPUs at most (the kernel refuses a
// mask smaller than its own, so the room grows until it fits).
constexpr std::size_t kMaxMaskCpus = std::size_t{1} << 20;

// An absolute path without "." or ".." parts or empty ones inside, so it can be joined to a mount.
bool plain_absolute(std::string_view path) {
  if (!path.starts_with('/')) return false;
  for (std::size_t at = 1; at <= path.size();) {
    const std::size_t next = std::min(path.find('/', at), path.size());
    const std::string_view part = path.substr(at, next - at);
    // An empty part is let through only at the very end: "/" and "/a/" pass, "/a//b" does not.
    if (part == "." || part == ".." || (part.empty() && next < path.size())) return false;
    at = next + 1;
  }
  return true;
}

// Whether the comma-separated `list` holds `name` as one of its fields.
bool has_field(std::string_view list, std::string_view name) {
  while (true) {
    const std::size_t comma = list.find(',');
    // Whole fields are compared, so "cpu" is found in "cpu,cpuacct" but not in "cpuset" or
    // "cpuacct". Without a comma the substr covers the rest of the list, which checks the last
    // field too.
    if (list.substr(0, comma) == name) return true;
    if (comma == std::string_view::npos) return false;
    list.remove_prefix(comma + 1);
  }
}

// Splits at spaces and drops empty pieces. The views point into `text`, which must outlive them.
std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const std::size_t space = std::min(text.find(' '), text.size());
    if (space > 0) out.push_back(text.substr(0, space));
    text.remove_prefix(std::min(space + 1, text.size()));
  }
  return out;
}

// mountinfo writes a space, tab, newline and backslash in a path as three octal digits after a
// backslash ("\040"). Nothing for an escape that is not one.
std::optional<std::string> unescape_mount_field(std::string_view field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\\') {
      out += field[i];
      continue;
    }
    // The backslash and its three digits must all be there before field[i + k] is read.
    if (field.size() - i < 4) return std::nullopt;
    unsigned value = 0;
    for (std::size_t k = 1; k <= 3; ++k) {
      const char d = field[i + k];
      if (d < '0' || d > '7') return std::nullopt;
      // "\040" builds up as 0, then 4, then 4 * 8 + 0 = 32, the space.
      value = value * 8 + static_cast<unsigned>(d - '0');
    }
    // Three octal digits reach 511, more than a byte holds, and a zero byte would end the path
    // early once it is passed on as a C string.
    if (value == 0 || value > 255) return std::nullopt;
    out += static_cast<char>(value);
    // Skips the three digits; the backslash itself is passed by the loop's own step.
    i += 3;
  }
  return out;
}

// The text must be digits from end to end. from_chars takes no minus sign for an unsigned type, so
// "-1" gives nothing.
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
  // One byte more than the limit, so that a file of exactly `limit` bytes can be told from a
  // longer one without asking for its size.
  std::string text(limit + 1, '\0');
  std::size_t used = 0;
  while (used < text.size()) {
    const ssize_t n = ::read(fd.get(), text.data() + used, text.size() - used);
    // A read interrupted by a signal has taken no data and is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  if (used > limit) return std::nullopt;
  text.resize(used);
  return text;
}

// Counts the CPUs in the calling thread's mask, which is what pid 0 stands for. glibc's
// CPU_SETSIZE is 1024, so the sizes tried are 1024, 2048, 4096 and so on up to kMaxMaskCpus.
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
    // EINVAL is the sign of a mask that is too small, so only then is a larger one worth trying.
    if (errno != EINVAL) return std::nullopt;
  }
  return std::nullopt;
}

// A longer mountinfo counts as unreadable, which leaves the v1 quota unknown.
constexpr std::size_t kMaxMountinfoBytes = 1024 * 1024;
constexpr std::size_t kMaxCfsBytes = 32;

// Nothing means "no limit known", not zero, so the other figure stands: (nothing, 3) gives 3, (4,
// 2) gives 2.
std::optional<unsigned> smaller(std::optional<unsigned> a, std::optional<unsigned> b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
}

// A group is bound by its ancestors' limits as well, so the tightest one counts: 4 CPUs on "/a/b"
// and 2 on "/a" give 2. Groups without a readable cpu.max, such as the real root, are passed over.
std::optional<unsigned> cgroup_v2_quota(std::string_view list) {
  const auto path = cgroup_v2_path(list);
  if (!path) return std::nullopt;
  std::optional<unsigned> smallest;
  for (const std::string& group : cgroup_and_ancestors(*path)) {
    // The root adds no text of its own, which avoids a double slash before "cpu.max".
    const std::string file = "/sys/fs/cgroup" + (group == "/" ? std::string() : group) + "/cpu.max";
    const auto text = read_small_file(file, kMaxCpuMaxBytes);
    if (text) smallest = smaller(smallest, cpu_max_limit(*text));
  }
  return smallest;
}

// Needs both the process's path in the hierarchy and the place where that hierarchy is mounted,
// and gives nothing when either is missing. As in v2, the tightest limit on the way up counts.
std::optional<unsigned> cgroup_v1_quota(std::string_view list) {
  const auto path = cgroup_v1_cpu_path(list);
  if (!path) return std::nullopt;
  const auto mountinfo = read_small_file("/proc/self/mountinfo", kMaxMountinfoBytes);
  if (!mountinfo) return std::nullopt;
  const auto mount = cgroup_v1_cpu_mount(*mountinfo);
  if (!mount) return std::nullopt;
  std::optional<unsigned> smallest;
  for (const std::string& folder : cgroup_v1_folders(*mount, *path)) {
    const auto quota = read_small_file(folder + "/cpu.cfs_quota_us", kMaxCfsBytes);
    const auto period = read_small_file(folder + "/cpu.cfs_period_us", kMaxCfsBytes);
    // A quota says nothing without its period, so a folder counts only when both files were read.
    if (quota && period) smallest = smaller(smallest, cfs_quota_limit(*quota, *period));
  }
  return smallest;
}

// A hybrid system may have both hierarchies; the cpu controller is in one of them.
std::optional<unsigned> cgroup_quota() {
  const auto list = read_small_file("/proc/self/cgroup", kMaxCgroupListBytes);
  if (!list) return std::nullopt;
  return smaller(cgroup_v2_quota(*list), cgroup_v1_quota(*list));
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
  // "150000 100000" gives 1 + 1 = 2, and "50000 100000" gives 0 + 1 = 1. A zero quota is raised to
  // 1, and a count too large for unsigned is clamped before the cast could drop its high bits.
  return static_cast<unsigned>(
      std::clamp<std::uint64_t>(cpus, 1, std::numeric_limits<unsigned>::max()));
}

std::optional<std::string> cgroup_v2_path(std::string_view text) {
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, end);
    // The last line may lack a newline, and remove_prefix must not go past the end.
    text.remove_prefix(std::min(end + 1, text.size()));
    if (!line.starts_with("0::")) continue;
    const std::string_view path = line.substr(3);
    // The first "0::" line settles the answer, even when its path is refused.
    if (!plain_absolute(path)) return std::nullopt;
    return std::string(path);
  }
  return std::nullopt;
}

std::optional<unsigned> cfs_quota_limit(std::string_view quota, std::string_view period) {
  if (quota.ends_with('\n')) quota.remove_suffix(1);
  if (period.ends_with('\n')) period.remove_suffix(1);
  if (quota == "-1") return std::nullopt;
  // Joins the two texts into the form of a cpu.max line: "200000" and "100000" become "200000
  // 100000", which is 2 CPUs.
  std::string pair(quota);
  pair.append(" ").append(period);
  return cpu_max_limit(pair);
}

std::optional<std::string> cgroup_v1_cpu_path(std::string_view text) {
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    const std::size_t first = line.find(':');
    // Only the first two colons separate fields, so the path may hold colons itself. A line
    // without a first colon passes npos on and is skipped below.
    const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    // The v2 line "0::/a" has an empty controller list and is skipped here.
    if (!has_field(line.substr(first + 1, second - first - 1), "cpu")) continue;
    const std::string_view path = line.substr(second + 1);
    if (!plain_absolute(path)) return std::nullopt;
    return std::string(path);
  }
  return std::nullopt;
}

std::optional<CgroupMount> cgroup_v1_cpu_mount(std::string_view mountinfo) {
  while (!mountinfo.empty()) {
    const std::size_t end = std::min(mountinfo.find('\n'), mountinfo.size());
    const std::string_view line = mountinfo.substr(0, end);
    mountinfo.remove_prefix(std::min(end + 1, mountinfo.size()));
    // "<id> <parent> <dev> <root> <mount point> <options> [<tags>...] - <type> <source> <super>"
    const std::size_t dash = line.find(" - ");
    if (dash == std::string_view::npos) continue;
    const auto before = words(line.substr(0, dash));
    const auto after = words(line.substr(dash + 3));
    // The number of tags before the separator varies, so the type and options are counted from the
    // separator on. The exact match on "cgroup" leaves out "cgroup2" mounts.
    if (before.size() < 6 || after.size() < 3 || after[0] != "cgroup") continue;
    // The super options name the controllers of a v1 mount, as in "rw,cpu,cpuacct".
    if (!has_field(after[2], "cpu")) continue;
    auto root = unescape_mount_field(before[3]);
    auto point = unescape_mount_field(before[4]);
    // A line that cannot be used is passed over, so a later mount may still answer.
    if (!root || !point || !plain_absolute(*root) || !plain_absolute(*point)) continue;
    return CgroupMount{std::move(*point), std::move(*root)};
  }
  return std::nullopt;
}

// With mount point "/sys/fs/cgroup/cpu", root "/a" and path "/a/b", the part inside the mount is
// "/b", and the folders are "/sys/fs/cgroup/cpu/b" and "/sys/fs/cgroup/cpu".
std::vector<std::string> cgroup_v1_folders(const CgroupMount& mount, std::string_view path) {
  std::string_view root = mount.root;
  while (root.size() > 1 && root.ends_with('/')) root.remove_suffix(1);
  std::string_view inside = "/";
  if (root == "/") {
    inside = path;
  } else if (path == root) {
    inside = "/";
  } else if (path.starts_with(root) && path.size() > root.size() && path[root.size()] == '/') {
    // The condition above asks for a slash right after the root, so "/ab" does not count as lying
    // under "/a". The slash stays in front of the part that is kept.
    inside = path.substr(root.size());
  }
  std::string_view point = mount.mount_point;
  while (point.size() > 1 && point.ends_with('/')) point.remove_suffix(1);
  std::vector<std::string> out;
  for (const std::string& group : cgroup_and_ancestors(inside)) {
    std::string folder(point);
    if (group != "/") folder.append(group);
    out.push_back(std::move(folder));
  }
  return out;
}

std::vector<std::string> cgroup_and_ancestors(std::string_view path) {
  std::vector<std::string> out;
  while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  while (path.size() > 1) {
    out.emplace_back(path);
    // For "/a" the last slash is at 0, and the minimum of 1 leaves "/", which ends the loop. The
    // root is then added once, after it.
    path = path.substr(0, std::max<std::size_t>(path.rfind('/'), 1));
  }
  out.emplace_back("/");
  return out;
}

unsigned usable_cpus_of(std::optional<unsigned> mask, std::optional<unsigned> quota,
                        unsigned online) {
  unsigned cpus = mask.value_or(online);
  // A count of 0 means unknown, so the quota replaces it instead of being compared with it: mask 8
  // and quota 2 give 2, no mask with 0 online and quota 3 gives 3, and nothing known at all ends
  // up as 1.
  if (quota) cpus = std::min(cpus == 0 ? *quota : cpus, *quota);
  return std::max(cpus, 1u);
}

// Nothing is cached: each call reads the mask and the cgroup files again.
unsigned usable_cpus() {
  return usable_cpus_of(affinity_count(), cgroup_quota(), std::thread::hardware_concurrency());
}

}  // namespace lumaquill
