#include "shell/core/large_blocks.h"

#include <malloc.h>

namespace lumaquill::shell {

void return_large_blocks_to_the_system() {
  // A fixed threshold also turns off glibc's adjusting of both values.
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargeBlockSize));
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * kLargeBlockSize));
}

}  // namespace lumaquill::shell
