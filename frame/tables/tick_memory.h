// Arrays the master tick walks from end to end every 8 ms (the channel
// records, the tone detector lists). A pass over 2,400 records touches a
// few lines in every one of some 20,000 small pages, and each of those
// costs a walk of the page tables; the arrays therefore ask the kernel for
// 2-MB pages (transparent huge pages on request). Where it gives none, the
// arrays keep small pages and work as before.
#pragma once

#include <cstddef>
#include <new>

namespace vxq {

// A zero-filled block of the given size, or null: from 2 MB on aligned to
// 2 MB and in huge pages where the kernel gives them.
void* NewTickBlock(size_t bytes);
void FreeTickBlock(void* block);

// count value-initialised objects in one such block, or null.
template <typename T>
T* NewTickArray(size_t count) {
  if (count > size_t(-1) / sizeof(T)) return nullptr;
  T* items = static_cast<T*>(NewTickBlock(count * sizeof(T)));
  if (items == nullptr) return nullptr;
  for (size_t i = 0; i < count; ++i) new (&items[i]) T();
  return items;
}
template <typename T>
void DeleteTickArray(T* items, size_t count) {
  if (items == nullptr) return;
  for (size_t i = count; i > 0; --i) items[i - 1].~T();
  FreeTickBlock(items);
}

}  // namespace vxq
