#include "frame/tables/tick_memory.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>

namespace vxq {

namespace {
constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kSmallPage = 4096;
constexpr size_t kCacheLine = 64;
}  // namespace

void* NewTickBlock(size_t bytes) {
  if (bytes == 0) bytes = 1;
  // From the allocator (so that the sanitizers still see the block's
  // bounds); a large block aligned so that whole huge pages cover it, a small
  // one (a few channels) to a cache line.
  const bool large = bytes >= kHugePage;
  void* block = nullptr;
  if (posix_memalign(&block, large ? kHugePage : kCacheLine, bytes) != 0) return nullptr;
  // Only the block's own pages: a large aligned block is a mapping of its own.
  if (large) madvise(block, (bytes + kSmallPage - 1) & ~(kSmallPage - 1), MADV_HUGEPAGE);
  std::memset(block, 0, bytes);
  return block;
}

void FreeTickBlock(void* block) { std::free(block); }

}  // namespace vxq
