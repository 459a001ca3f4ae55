#include "frame/logs/api_log_buffers.h"

#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace vxq {

namespace {

// Plain pointers, so the storage itself needs no destructor; the slot's
// destructor below frees the blocks when the thread ends.
thread_local ApiLogBuffers t_buffers{};

void* DefaultAlloc(size_t size) { return std::calloc(1, size); }
void DefaultFree(void* block) { std::free(block); }

std::atomic<BlockAllocFn> g_alloc{&DefaultAlloc};
std::atomic<BlockFreeFn> g_free{&DefaultFree};

std::mutex g_slotLock;
pthread_key_t g_slotKey;
std::atomic<bool> g_slotReady{false};

void FreeBlocks(ApiLogBuffers* buffers) {
  BlockFreeFn release = g_free.load();
  release(buffers->line);
  release(buffers->result);
  release(buffers->logCh);
  buffers->line = nullptr;
  buffers->result = nullptr;
  buffers->logCh = nullptr;
}

extern "C" void FreeBlocksAtThreadEnd(void* value) { FreeBlocks(static_cast<ApiLogBuffers*>(value)); }

template <typename T>
void AllocIfMissing(T*& block, size_t size) {
  if (block != nullptr) return;
  void* memory = g_alloc.load()(size);
  if (memory == nullptr) return;
  std::memset(memory, 0, size);
  block = static_cast<T*>(memory);
}

// Ties the thread's blocks to the slot so that they are freed at thread end.
void RegisterThreadBlocks() {
  if (!g_slotReady.load(std::memory_order_acquire) && !CreateApiLogSlot()) return;
  if (pthread_getspecific(g_slotKey) == nullptr) pthread_setspecific(g_slotKey, &t_buffers);
}

}  // namespace

bool CreateApiLogSlot() {
  std::lock_guard<std::mutex> guard(g_slotLock);
  if (g_slotReady.load(std::memory_order_relaxed)) return true;
  if (pthread_key_create(&g_slotKey, &FreeBlocksAtThreadEnd) != 0) return false;
  g_slotReady.store(true, std::memory_order_release);
  return true;
}

void ReleaseApiLogSlot() {
  std::lock_guard<std::mutex> guard(g_slotLock);
  if (!g_slotReady.load(std::memory_order_relaxed)) return;
  g_slotReady.store(false, std::memory_order_release);
  pthread_key_delete(g_slotKey);
}

ApiLogBuffers& ThreadApiLogBuffers() {
  ApiLogBuffers& buffers = t_buffers;
  if (buffers.line != nullptr && buffers.result != nullptr && buffers.logCh != nullptr) return buffers;
  AllocIfMissing(buffers.line, kApiLogLineSize);
  AllocIfMissing(buffers.result, kApiResultTextSize);
  AllocIfMissing(buffers.logCh, sizeof(int32_t));
  if (buffers.line != nullptr || buffers.result != nullptr || buffers.logCh != nullptr) RegisterThreadBlocks();
  return buffers;
}

const ApiLogBuffers& PeekThreadApiLogBuffers() { return t_buffers; }

void FreeThreadApiLogBuffers() {
  FreeBlocks(&t_buffers);
  if (g_slotReady.load(std::memory_order_acquire)) pthread_setspecific(g_slotKey, nullptr);
}

void SetLogLineCh(int32_t ch) {
  ApiLogBuffers& buffers = ThreadApiLogBuffers();
  if (buffers.logCh != nullptr) *buffers.logCh = ch;
}

int32_t LogLineCh() {
  const ApiLogBuffers& buffers = ThreadApiLogBuffers();
  return buffers.logCh != nullptr ? *buffers.logCh : -1;
}

void SetApiLogBlockAllocator(BlockAllocFn alloc, BlockFreeFn release) {
  g_alloc.store(alloc != nullptr ? alloc : &DefaultAlloc);
  g_free.store(release != nullptr ? release : &DefaultFree);
}

}  // namespace vxq
