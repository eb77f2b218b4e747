#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How many CPUs this process may run on, which is what its parallel work is sized by: under
// `taskset -c 0,1` or a container's CPU limit the machine's online CPUs
// (std::thread::hardware_concurrency) overstate it, and work split that wide runs side by side
// on the few CPUs there are.
namespace lumaquill {

// The CPUs of the calling thread's affinity mask (threads inherit it from their creator), bounded
// by the CPU quota of the process's cgroup and its ancestors where one is set (cgroup v2, or the
// v1 cpu controller of older container hosts); at least 1. The machine's online CPUs when the
// mask cannot be read.
unsigned usable_cpus();

// The CPUs a cgroup v2 `cpu.max` allows ("<quota> <period>" in microseconds, or "max <period>"
// for none): the quota over the period rounded up, at least 1. Nothing for no quota and for
// text that is not one (a zero period, a number past 64 bits, anything else).
std::optional<unsigned> cpu_max_limit(std::string_view text);

// The path of the process's cgroup v2 hierarchy in the text of /proc/self/cgroup: the line
// "0::<path>". Nothing when there is no such line or its path is not absolute and plain (no
// "." or ".." parts), since it is joined to the cgroup file system's mount.
std::optional<std::string> cgroup_v2_path(std::string_view text);

// The CPUs a cgroup v1 pair of `cpu.cfs_quota_us` and `cpu.cfs_period_us` allows, by the rule
// of `cpu_max_limit`; a quota of -1 is none.
std::optional<unsigned> cfs_quota_limit(std::string_view quota, std::string_view period);

// The path of the process's cgroup in the v1 hierarchy that holds the cpu controller: the line
// "<id>:<controllers>:<path>" whose comma-separated controllers name "cpu". Nothing when there
// is none or its path is not absolute and plain.
std::optional<std::string> cgroup_v1_cpu_path(std::string_view text);

// Where the v1 cpu controller's hierarchy is mounted, from the text of /proc/self/mountinfo:
// the mount point and the cgroup the mount shows as its root (a container sees its own cgroup
// as "/" there).
struct CgroupMount {
  std::string mount_point;
  std::string root;
  bool operator==(const CgroupMount&) const = default;
};
std::optional<CgroupMount> cgroup_v1_cpu_mount(std::string_view mountinfo);

// The folders under `mount` of the cgroup `path` and its ancestors, each of which may hold a
// quota; a path outside the mount's root (the cgroup namespace hides it) is the mount itself.
std::vector<std::string> cgroup_v1_folders(const CgroupMount& mount, std::string_view path);

// The cgroup of `path` and each of its ancestors up to the root ("/a/b" → "/a/b", "/a", "/"),
// each of which may hold a quota the process runs under.
std::vector<std::string> cgroup_and_ancestors(std::string_view path);

// The figure from what was read: the affinity mask's count (nothing when it could not be read),
// the smallest quota found (nothing for none) and the machine's online CPUs (0 when unknown).
unsigned usable_cpus_of(std::optional<unsigned> mask, std::optional<unsigned> quota,
                        unsigned online);

}  // namespace lumaquill
