/*
 * Checks VideoProbeCache, which keeps a limited number of probe answers by FileIdentity, and
 * file_identity, which reads such a key from an open descriptor. One test fills the cache past its
 * limit; the other varies a key one field at a time and then writes to a real file.
 */
#include "editor/video_probe_cache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "temp_folder.h"

namespace lumaquill::editor {
namespace {

FileIdentity identity(ino_t inode) { return {.device = 1, .inode = inode, .size = 10}; }

TEST(VideoProbeCacheTest, KeepsTheNewestAnswersUpToItsCapacity) {
  VideoProbeCache cache;
  // This stores one answer more than fits, so just the oldest, inode 1, has to go.
  for (ino_t i = 1; i <= VideoProbeCache::kCapacity + 1; ++i) {
    cache.store(identity(i), {.duration = static_cast<double>(i)});
  }
  EXPECT_FALSE(cache.find(identity(1)));
  ASSERT_TRUE(cache.find(identity(2)));
  EXPECT_EQ(cache.find(identity(VideoProbeCache::kCapacity + 1))->duration,
            VideoProbeCache::kCapacity + 1);

  // A second answer for one file replaces the first.
  cache.store(identity(2), {.duration = 99});
  EXPECT_EQ(cache.find(identity(2))->duration, 99);
}

// Each field that moves when a file is written or replaced tells the files apart.
TEST(VideoProbeCacheTest, AFileWrittenOrReplacedIsAnotherFile) {
  const FileIdentity base{.device = 1, .inode = 2, .size = 3, .modified_ns = 4, .changed_ns = 5};
  VideoProbeCache cache;
  cache.store(base, {.duration = 7});
  const FileIdentity others[] = {
      {.device = 9, .inode = 2, .size = 3, .modified_ns = 4, .changed_ns = 5},
      {.device = 1, .inode = 9, .size = 3, .modified_ns = 4, .changed_ns = 5},
      {.device = 1, .inode = 2, .size = 9, .modified_ns = 4, .changed_ns = 5},
      {.device = 1, .inode = 2, .size = 3, .modified_ns = 9, .changed_ns = 5},
      {.device = 1, .inode = 2, .size = 3, .modified_ns = 4, .changed_ns = 9},
  };
  for (const auto& other : others) EXPECT_FALSE(cache.find(other));
  EXPECT_TRUE(cache.find(base));

  testing::TempFolder folder{"lq-identity"};
  const auto path = testing::write_file(folder.path() / "v.mp4", "x");
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const auto before = file_identity(fd);
  ASSERT_TRUE(before);
  // The descriptor still stands at offset 0, so "y" replaces "x" and the size stays 1: the
  // difference has to come from the file's times.
  ASSERT_EQ(::write(fd, "y", 1), 1);
  EXPECT_NE(file_identity(fd), before);
  ::close(fd);
  // A closed descriptor cannot be examined, so there is no identity.
  EXPECT_FALSE(file_identity(fd));
}

}  // namespace
}  // namespace lumaquill::editor
