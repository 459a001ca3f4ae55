#include "e1/isdn/isdn_raw_ring.h"

#include <cstring>
#include <new>

#include "e1/pcm/pcm_link_table.h"
#include "frame/api/last_error.h"

namespace vxq {
namespace {

IsdnRawMsgRing* g_rings = nullptr;
int32_t g_count = 0;

uint32_t Next(uint32_t pos) { return (pos + 2) % kRawRingIndex; }

bool PcmOk(int32_t pcm) {
  if (pcm >= 0 && pcm < TotalPcm) return true;
  SetLastError(ERR_PARAM, "Linker Number illegal !");
  return false;
}

}  // namespace

void AllocIsdnRawRings() {
  FreeIsdnRawRings();
  if (TotalPcm <= 0) return;
  g_rings = new (std::nothrow) IsdnRawMsgRing[static_cast<size_t>(TotalPcm)]();
  g_count = g_rings != nullptr ? TotalPcm : 0;
}

void FreeIsdnRawRings() {
  delete[] g_rings;
  g_rings = nullptr;
  g_count = 0;
}

IsdnRawMsgRing* IsdnRawRingOf(int32_t pcm) { return pcm >= 0 && pcm < g_count ? &g_rings[pcm] : nullptr; }

uint32_t IsdnRawFramesQueued(const IsdnRawRingHalf& h) {
  const uint32_t w = h.IndexWritePos.load(std::memory_order_acquire);
  const uint32_t r = h.IndexReadPos.load(std::memory_order_acquire);
  return ((w + kRawRingIndex - r) % kRawRingIndex) / 2;
}

uint32_t IsdnRawFreeBytes(const IsdnRawRingHalf& h) {
  if (IsdnRawFramesQueued(h) == 0) return kRawRingData;
  const uint32_t r = h.IndexReadPos.load(std::memory_order_acquire);
  const uint32_t newest = (h.IndexWritePos.load(std::memory_order_acquire) + kRawRingIndex - 2) % kRawRingIndex;
  const uint32_t oldestStart = h.Index[r + 1];
  const uint32_t newestStart = h.Index[newest + 1];
  const uint32_t used = (newestStart + kRawRingData - oldestStart) % kRawRingData + h.Index[newest];
  return used >= kRawRingData ? 0 : kRawRingData - used;
}

bool IsdnRawHalfPut(IsdnRawRingHalf& h, const uint8_t* frame, uint32_t length) {
  if (IsdnRawFramesQueued(h) >= kRawRingFrames || length > IsdnRawFreeBytes(h)) return false;
  const uint32_t start = h.DataWritePos;
  for (uint32_t i = 0; i < length; ++i) h.Data[(start + i) % kRawRingData] = frame[i];
  h.DataWritePos = (start + length) % kRawRingData;
  const uint32_t w = h.IndexWritePos.load(std::memory_order_relaxed);
  h.Index[w] = length;
  h.Index[w + 1] = start;
  h.IndexWritePos.store(Next(w), std::memory_order_release);
  return true;
}

uint32_t IsdnRawHalfGet(IsdnRawRingHalf& h, uint8_t* buf, uint32_t size) {
  if (IsdnRawFramesQueued(h) == 0) return 0;
  const uint32_t r = h.IndexReadPos.load(std::memory_order_relaxed);
  const uint32_t length = h.Index[r];
  const uint32_t start = h.Index[r + 1];
  const uint32_t n = length < size ? length : size;
  for (uint32_t i = 0; i < n; ++i) buf[i] = h.Data[(start + i) % kRawRingData];
  h.IndexReadPos.store(Next(r), std::memory_order_release);
  return length;
}

int32_t IsdnRawRingPut(int32_t pcm, uint16_t length, const uint8_t* frame) {
  if (!PcmOk(pcm)) return -1;
  IsdnRawMsgRing* ring = IsdnRawRingOf(pcm);
  // A full half loses the frame; the board has been told it was taken.
  if (ring != nullptr && frame != nullptr) IsdnRawHalfPut(ring->Receive, frame, length);
  return 1;
}

int32_t IsdnRawRingGet(int32_t pcm, uint16_t* length, uint8_t* buf, uint32_t size) {
  if (!PcmOk(pcm)) return -1;
  IsdnRawMsgRing* ring = IsdnRawRingOf(pcm);
  *length = 0;
  if (ring == nullptr) return 0;
  const uint32_t n = IsdnRawHalfGet(ring->Send, buf, size);
  *length = static_cast<uint16_t>(n);
  return n != 0 ? 1 : 0;
}

}  // namespace vxq
