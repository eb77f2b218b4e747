/*
 * Checks how many CPUs the process may use, from the thread's affinity mask and the cgroup CPU
 * quota. Most tests feed sample kernel texts to pure functions: quota parsing, finding the
 * process's cgroup, finding the v1 mount, and listing the folders where a quota may be set. A
 * further table combines mask, quota and online count, and the last test changes the real affinity
 * of the running thread.
 */
#include "base/usable_cpus.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>

#include "scoped_affinity.h"

namespace lumaquill {
namespace {

using testing::ScopedAffinity;

// The result for a quota too large for an unsigned count, which is capped instead of wrapping.
constexpr unsigned kMaxUnsigned = std::numeric_limits<unsigned>::max();

TEST(UsableCpusTest, CpuMaxGivesTheQuotaRoundedUp) {
  // The text is a quota and a period, and their quotient is rounded up: 150000 / 100000 is 1.5 and
  // gives 2. A zero quota still gives one CPU, while "max" or a zero period gives no limit.
  // Numbers must fit 64 bits, so 18446744073709551615 is read and one more is refused. A single
  // space and at most one final newline are accepted.
  const struct {
    const char* text;
    std::optional<unsigned> cpus;
  } cases[] = {
      {"max 100000\n", {}},
      {"max 100000", {}},
      {"200000 100000\n", 2},
      {"150000 100000\n", 2},
      {"50000 100000\n", 1},
      {"1 1000000\n", 1},
      {"0 100000\n", 1},
      {"400000 50000\n", 8},
      {"100000 0\n", {}},
      {"max 0\n", {}},
      {"18446744073709551615 1\n", kMaxUnsigned},
      {"18446744073709551615 100000\n", kMaxUnsigned},
      {"18446744073709551616 100000\n", {}},
      {"200000 18446744073709551616\n", {}},
      {"", {}},
      {"\n", {}},
      {"max", {}},
      {"200000\n", {}},
      {"200000 \n", {}},
      {" 200000 100000\n", {}},
      {"200000  100000\n", {}},
      {"200000 100000 \n", {}},
      {"200000 100000\n\n", {}},
      {"200000\t100000\n", {}},
      {"-200000 100000\n", {}},
      {"+200000 100000\n", {}},
      {"0x10 100000\n", {}},
      {"2e5 100000\n", {}},
      {"200000 100000 50000\n", {}},
      {"MAX 100000\n", {}},
      {"garbage\n", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(cpu_max_limit(c.text), c.cpus);
  }
}

TEST(UsableCpusTest, TheCgroupIsTheUnifiedLineOfTheList) {
  // The wanted line starts with "0::" and may stand anywhere in the list; "10::/x" contains those
  // characters but not at its start. The path must be absolute, and empty, "." or ".." parts are
  // refused, so it cannot lead out of the cgroup mount when joined to it.
  const struct {
    const char* text;
    std::optional<std::string> path;
  } cases[] = {
      {"0::/user.slice/user-1000.slice/session-2.scope\n",
       "/user.slice/user-1000.slice/session-2.scope"},
      {"0::/\n", "/"},
      {"0::/a", "/a"},
      {"12:cpu,cpuacct:/a\n1:name=systemd:/b\n0::/c\n", "/c"},
      {"0::/c\n12:cpu,cpuacct:/a\n", "/c"},
      {"12:cpu,cpuacct:/a\n1:name=systemd:/b\n", {}},
      {"10::/x\n", {}},
      {"", {}},
      {"\n\n", {}},
      {"0::\n", {}},
      {"0::relative/path\n", {}},
      {"0::/a/../../etc\n", {}},
      {"0::/a/./b\n", {}},
      {"0::/..\n", {}},
      {"0::/a//b\n", {}},
      {"garbage", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(cgroup_v2_path(c.text), c.path);
  }
}

// Older container hosts mount the cpu controller as a cgroup v1 hierarchy of its own.
TEST(UsableCpusTest, CgroupV1QuotaAndPaths) {
  // In v1 the quota and the period are two separate texts. A quota of -1 means no limit, and other
  // negative numbers or extra fields give no limit either.
  const struct {
    const char *quota, *period;
    std::optional<unsigned> cpus;
  } quotas[] = {
      {"-1\n", "100000\n", {}},       {"200000\n", "100000\n", 2}, {"150000", "100000", 2},
      {"50000\n", "100000\n", 1},     {"100000\n", "0\n", {}},     {"-2\n", "100000\n", {}},
      {"200000 1\n", "100000\n", {}}, {"", "100000\n", {}},        {"200000\n", "", {}},
  };
  for (const auto& c : quotas) {
    SCOPED_TRACE(::testing::Message() << c.quota << "/" << c.period);
    EXPECT_EQ(cfs_quota_limit(c.quota, c.period), c.cpus);
  }

  // The controller must be named exactly cpu, at any place in the comma-separated list. Neither
  // cpuset nor cpuacct alone counts.
  const struct {
    const char* text;
    std::optional<std::string> path;
  } lists[] = {
      {"12:cpu,cpuacct:/docker/abc\n1:name=systemd:/b\n0::/c\n", "/docker/abc"},
      {"3:cpuacct,cpu:/k\n", "/k"},
      {"4:cpu:/\n", "/"},
      {"5:cpuset:/a\n6:cpuacct:/b\n", {}},
      {"0::/c\n", {}},
      {"7:cpu,cpuacct:../x\n", {}},
      {"7:cpu,cpuacct:/a/../x\n", {}},
      {"garbage\n", {}},
  };
  for (const auto& c : lists) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(cgroup_v1_cpu_path(c.text), c.path);
  }

  // In these mount lines the fourth field is the root inside the hierarchy, the fifth is the mount
  // point, and the file system type follows the lone dash. The cpuset line comes first to show
  // that it is passed over.
  const std::string host =
      "25 30 0:22 / /sys/fs/cgroup rw - tmpfs tmpfs ro,mode=755\n"
      "31 25 0:27 / /sys/fs/cgroup/cpuset rw,nosuid shared:12 - cgroup cgroup rw,cpuset\n"
      "33 25 0:29 / /sys/fs/cgroup/cpu,cpuacct rw,nosuid shared:14 - cgroup cgroup "
      "rw,cpu,cpuacct\n";
  EXPECT_EQ(cgroup_v1_cpu_mount(host), (CgroupMount{"/sys/fs/cgroup/cpu,cpuacct", "/"}));
  // The kernel writes a space in a path as \040, so the mount point has to be decoded. Here the
  // root is the container's own cgroup, not "/".
  const std::string container =
      "700 690 0:29 /docker/abc /sys/fs/cgroup/cpu\\040limits ro - cgroup cgroup rw,cpuacct,cpu\n";
  EXPECT_EQ(cgroup_v1_cpu_mount(container),
            (CgroupMount{"/sys/fs/cgroup/cpu limits", "/docker/abc"}));
  EXPECT_EQ(cgroup_v1_cpu_mount("40 25 0:30 / /sys/fs/cgroup/unified rw - cgroup2 cgroup2 rw\n"),
            std::nullopt);
  // An escape needs three octal digits, so the cut-off \04 makes the line unusable.
  EXPECT_EQ(cgroup_v1_cpu_mount("33 25 0:29 / /x\\04 rw - cgroup cgroup rw,cpu\n"), std::nullopt);

  using List = std::vector<std::string>;
  // The mount's root is removed from the cgroup path, the rest is added to the mount point, and
  // the folders are listed from the deepest up to the mount point itself.
  const CgroupMount at_root{"/sys/fs/cgroup/cpu", "/"};
  EXPECT_EQ(cgroup_v1_folders(at_root, "/a/b"),
            (List{"/sys/fs/cgroup/cpu/a/b", "/sys/fs/cgroup/cpu/a", "/sys/fs/cgroup/cpu"}));
  const CgroupMount in_container{"/sys/fs/cgroup/cpu", "/docker/abc"};
  EXPECT_EQ(cgroup_v1_folders(in_container, "/docker/abc"), (List{"/sys/fs/cgroup/cpu"}));
  EXPECT_EQ(cgroup_v1_folders(in_container, "/docker/abc/x"),
            (List{"/sys/fs/cgroup/cpu/x", "/sys/fs/cgroup/cpu"}));
  // A namespace that hides the host's path: the mount is the process's own cgroup.
  EXPECT_EQ(cgroup_v1_folders(in_container, "/"), (List{"/sys/fs/cgroup/cpu"}));
  // This path begins with the same characters as the root but is not below it, so matching must
  // stop at a slash. The mount point alone is the fallback.
  EXPECT_EQ(cgroup_v1_folders(in_container, "/docker/abcdef"), (List{"/sys/fs/cgroup/cpu"}));
}

TEST(UsableCpusTest, AQuotaMayBeSetOnAnyAncestor) {
  using List = std::vector<std::string>;
  // The list starts at the cgroup itself and ends at "/", and a trailing slash adds no entry.
  EXPECT_EQ(cgroup_and_ancestors("/"), (List{"/"}));
  EXPECT_EQ(cgroup_and_ancestors("/a"), (List{"/a", "/"}));
  EXPECT_EQ(cgroup_and_ancestors("/a/b/c"), (List{"/a/b/c", "/a/b", "/a", "/"}));
  EXPECT_EQ(cgroup_and_ancestors("/a/b/"), (List{"/a/b", "/a", "/"}));
}

TEST(UsableCpusTest, TheMaskBoundedByTheQuotaAndNeverNone) {
  // The mask counts first, with the online count in its place when there is none, and a quota can
  // only lower it: mask 8 with quota 2 gives 2. An online count of 0 means unknown, so quota 3
  // then stands alone, and without a quota the answer is 1.
  const struct {
    std::optional<unsigned> mask, quota;
    unsigned online;
    unsigned cpus;
  } cases[] = {
      {2, {}, 16, 2}, {{}, {}, 16, 16}, {{}, {}, 0, 1}, {8, 2, 16, 2},
      {2, 8, 16, 2},  {{}, 3, 16, 3},   {{}, 3, 0, 3},  {1, kMaxUnsigned, 16, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.mask.value_or(0) << " " << c.quota.value_or(0) << " " << c.online);
    EXPECT_EQ(usable_cpus_of(c.mask, c.quota, c.online), c.cpus);
  }
}

// The count follows the thread's affinity, as `taskset` sets it, and threads started under it.
TEST(UsableCpusTest, FollowsTheAffinityMask) {
  const unsigned before = usable_cpus();
  EXPECT_GE(before, 1u);
  // hardware_concurrency may return 0 when it cannot tell, hence the lower bound of 1.
  EXPECT_LE(before, std::max(1u, std::thread::hardware_concurrency()));
  {
    ScopedAffinity one(1);
    ASSERT_TRUE(one.pinned());
    EXPECT_EQ(usable_cpus(), 1u);
    unsigned in_thread = 0;
    // A new thread inherits the mask of the one that starts it. The join also makes the result
    // ready before it is read.
    std::thread([&] { in_thread = usable_cpus(); }).join();
    EXPECT_EQ(in_thread, 1u);
  }
  // The block above has ended, so the scoped object has already restored the mask.
  EXPECT_EQ(usable_cpus(), before) << "the mask is given back";
  // Pinning to two CPUs is possible only where at least two were usable at the start.
  if (before >= 2) {
    ScopedAffinity two(2);
    ASSERT_TRUE(two.pinned());
    EXPECT_EQ(usable_cpus(), 2u);
  }
}

}  // namespace
}  // namespace lumaquill
