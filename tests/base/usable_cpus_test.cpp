#include "base/usable_cpus.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>

#include "scoped_affinity.h"

namespace lumaquill {
namespace {

using testing::ScopedAffinity;

constexpr unsigned kMaxUnsigned = std::numeric_limits<unsigned>::max();

TEST(UsableCpusTest, CpuMaxGivesTheQuotaRoundedUp) {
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

TEST(UsableCpusTest, AQuotaMayBeSetOnAnyAncestor) {
  using List = std::vector<std::string>;
  EXPECT_EQ(cgroup_and_ancestors("/"), (List{"/"}));
  EXPECT_EQ(cgroup_and_ancestors("/a"), (List{"/a", "/"}));
  EXPECT_EQ(cgroup_and_ancestors("/a/b/c"), (List{"/a/b/c", "/a/b", "/a", "/"}));
  EXPECT_EQ(cgroup_and_ancestors("/a/b/"), (List{"/a/b", "/a", "/"}));
}

TEST(UsableCpusTest, TheMaskBoundedByTheQuotaAndNeverNone) {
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
  EXPECT_LE(before, std::max(1u, std::thread::hardware_concurrency()));
  {
    ScopedAffinity one(1);
    ASSERT_TRUE(one.pinned());
    EXPECT_EQ(usable_cpus(), 1u);
    unsigned in_thread = 0;
    std::thread([&] { in_thread = usable_cpus(); }).join();
    EXPECT_EQ(in_thread, 1u);
  }
  EXPECT_EQ(usable_cpus(), before) << "the mask is given back";
  if (before >= 2) {
    ScopedAffinity two(2);
    ASSERT_TRUE(two.pinned());
    EXPECT_EQ(usable_cpus(), 2u);
  }
}

}  // namespace
}  // namespace lumaquill
