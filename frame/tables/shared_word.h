// Words that the board poll thread and the application threads both read
// and write without a common lock: each is read and written whole (relaxed;
// every such word is an independent setting, sample or count).
#pragma once

#include <atomic>

namespace vxq {

template <typename T>
inline T LoadShared(const T& word) {
  return std::atomic_ref<T>(const_cast<T&>(word)).load(std::memory_order_relaxed);
}
template <typename T>
inline void StoreShared(T& word, T value) {
  std::atomic_ref<T>(word).store(value, std::memory_order_relaxed);
}

// Words that hand a buffer's bytes from one side to the other (a play or
// record offset): the store releases what was written before it, the load
// acquires it.
template <typename T>
inline T LoadAcquire(const T& word) {
  return std::atomic_ref<T>(const_cast<T&>(word)).load(std::memory_order_acquire);
}
template <typename T>
inline void StoreRelease(T& word, T value) {
  std::atomic_ref<T>(word).store(value, std::memory_order_release);
}

}  // namespace vxq
