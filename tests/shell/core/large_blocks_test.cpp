#include "shell/core/large_blocks.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace lumaquill::shell {
namespace {

// Held through a volatile pointer so that the compiler keeps every malloc and free.
void* volatile held = nullptr;

TEST(LargeBlocksTest, FreedLargeBlocksDoNotStayInTheHeapsEvenAfterBiggerOnes) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator replaces glibc's";
#endif
  return_large_blocks_to_the_system();
  // A freed mapped block of 16 MB is what makes glibc keep blocks up to that size in its heaps.
  held = std::malloc(std::size_t{16} << 20);
  std::free(held);

  const std::size_t heaps_before = mallinfo2().arena;
  for (std::size_t size : {kLargeBlockSize, std::size_t{8} << 20, std::size_t{15} << 20}) {
    held = std::malloc(size);
    std::memset(held, 1, size);
    std::free(held);
  }
  // Blocks that large are mapped and unmapped, or reuse what the heaps already hold.
  EXPECT_LE(mallinfo2().arena, heaps_before + 2 * kLargeBlockSize);
}

}  // namespace
}  // namespace lumaquill::shell
