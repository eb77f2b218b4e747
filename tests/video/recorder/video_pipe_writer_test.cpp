#include "video/recorder/video_pipe_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "platform/process/child_process.h"

namespace lumaquill::video::recorder {
namespace {

namespace process = platform::process;

// Frames handed to the pipe by reference must not change under the reader: a buffer is
// reused (overwritten, as the frame pool reuses it) as soon as the writer lets go of it, and
// the reader, slower than the writer, must still see every frame as it was written.
TEST(VideoPipeWriterTest, FramesArriveWholeThoughTheirBuffersAreReused) {
  constexpr std::size_t kFrame = 300 * 1000;  // smaller than the pipe: several are held
  constexpr int kFrames = 40;
  auto pipe = *process::make_pipe(1 << 20);
  std::vector<std::uint8_t> seen;
  std::thread reader([&, fd = pipe.read.get()] {
    std::vector<std::uint8_t> buffer(64 * 1024);
    for (;;) {
      const ssize_t n = ::read(fd, buffer.data(), buffer.size());
      if (n <= 0) break;
      seen.insert(seen.end(), buffer.begin(), buffer.begin() + n);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  std::vector<std::shared_ptr<platform::FrameBuffer>> pool;
  {
    VideoPipeWriter writer(pipe.write.get());
    for (int i = 0; i < kFrames; ++i) {
      // Reuse any buffer no one else holds, scribbling over it first.
      std::shared_ptr<platform::FrameBuffer> frame;
      for (auto& b : pool) {
        if (b.use_count() == 1) {
          std::fill(b->begin(), b->end(), 0xEE);
          frame = b;
          break;
        }
      }
      if (!frame) frame = pool.emplace_back(std::make_shared<platform::FrameBuffer>(kFrame));
      std::fill(frame->begin(), frame->end(), static_cast<std::uint8_t>(i));
      ASSERT_TRUE(writer.write(frame));
      frame.reset();
    }
    EXPECT_GT(pool.size(), 1u);
    EXPECT_LT(pool.size(), static_cast<std::size_t>(kFrames));  // buffers were reused
    pipe.write.reset();
    reader.join();  // the reader has ended: the writer's frames may go now
  }
  ASSERT_EQ(seen.size(), kFrame * kFrames);
  for (int i = 0; i < kFrames; ++i) {
    const auto begin = seen.begin() + static_cast<std::ptrdiff_t>(kFrame) * i;
    EXPECT_TRUE(std::all_of(begin, begin + kFrame, [i](auto b) { return b == i; })) << i;
  }
}

TEST(VideoPipeWriterTest, AGoneReaderIsAWriteFailure) {
  auto pipe = *process::make_pipe();
  pipe.read.reset();
  VideoPipeWriter writer(pipe.write.get());
  const auto frame = std::make_shared<const platform::FrameBuffer>(4096, 1);
  EXPECT_FALSE(writer.write(frame));
}

}  // namespace
}  // namespace lumaquill::video::recorder
