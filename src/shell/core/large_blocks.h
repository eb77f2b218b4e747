#pragma once

#include <cstddef>

namespace lumaquill::shell {

// Blocks from this size up are mapped on their own and unmapped when freed.
inline constexpr std::size_t kLargeBlockSize = 1024 * 1024;

// Makes freed large blocks leave the process at once. Bridge bodies and replies are tens of
// megabytes; left to itself, glibc raises its mapping threshold after the first such block is
// freed and from then on keeps blocks up to 32 MB in its heaps, where they stay resident.
// Called once at start-up, before other threads start.
void return_large_blocks_to_the_system();

}  // namespace lumaquill::shell
