// The calling thread's API log buffers: the line being built, the scratch
// text of its result, and the channel a failure line refers to.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vxq {

inline constexpr size_t kApiLogLineSize = 1000;    // at most 999 characters
inline constexpr size_t kApiResultTextSize = 300;  // at most 299 characters

// Any member may be null when memory ran short; nothing is written through a
// missing block and the line of that call is skipped.
struct ApiLogBuffers {
  char* line;      // kApiLogLineSize bytes, zero-filled when allocated
  char* result;    // kApiResultTextSize bytes, zero-filled when allocated
  int32_t* logCh;  // one word, 0 when allocated
};

// The calling thread's buffers, allocating any missing block first. Linux
// tells a library of no new thread, so first use is what gives a thread its
// buffers; they are freed when the thread ends.
ApiLogBuffers& ThreadApiLogBuffers();

// The calling thread's buffers as they stand, allocating nothing.
const ApiLogBuffers& PeekThreadApiLogBuffers();

// Frees the calling thread's blocks (those that exist).
void FreeThreadApiLogBuffers();

// The per-thread slot: created on first use or at library load, released at
// library unload. Buffers of threads still running at the release stay theirs.
bool CreateApiLogSlot();
void ReleaseApiLogSlot();

// The channel of the thread's log line (-1: none), read by the checks that
// choose between the channel and the plain form of a failure line.
void SetLogLineCh(int32_t ch);
int32_t LogLineCh();

// Lets tests make block allocation fail; null restores calloc and free.
using BlockAllocFn = void* (*)(size_t size);
using BlockFreeFn = void (*)(void* block);
void SetApiLogBlockAllocator(BlockAllocFn alloc, BlockFreeFn release);

}  // namespace vxq
