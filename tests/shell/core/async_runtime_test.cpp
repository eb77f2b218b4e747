#include "shell/core/async_runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "scoped_affinity.h"

namespace lumaquill::shell {
namespace {

// A runtime with room for `max_waiting` tasks refuses the next one while its workers are busy,
// and takes tasks again once one has started.
TEST(AsyncRuntimeTest, TasksBeyondTheWaitingRoomAreRefused) {
  std::mutex mutex;
  std::condition_variable changed;
  bool release = false;
  int started = 0;
  std::atomic<int> ran{0};
  {
    AsyncRuntime runtime(1, "test", 2);
    const auto blocking = [&] {
      std::unique_lock lock(mutex);
      ++started;
      changed.notify_all();
      changed.wait(lock, [&] { return release; });
      ++ran;
    };
    ASSERT_TRUE(runtime.spawn(blocking));
    {
      std::unique_lock lock(mutex);
      ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return started == 1; }));
    }
    EXPECT_TRUE(runtime.spawn([&] { ++ran; }));
    EXPECT_TRUE(runtime.spawn([&] { ++ran; }));
    EXPECT_FALSE(runtime.spawn([&] { ++ran; }));
    {
      std::lock_guard lock(mutex);
      release = true;
    }
    changed.notify_all();
    // The two that waited run before the runtime ends: wait for them.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (ran < 3 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  }
  EXPECT_EQ(ran, 3);
}

// The default pool is sized by the CPUs the process may run on, not the machine's, and keeps a
// few workers however few those are.
TEST(AsyncRuntimeTest, DefaultWorkersFollowTheUsableCpusWithAFloorOfFour) {
  testing::ScopedAffinity one(1);
  ASSERT_TRUE(one.pinned());
  EXPECT_EQ(AsyncRuntime().worker_count(), 4u);
}

}  // namespace
}  // namespace lumaquill::shell
