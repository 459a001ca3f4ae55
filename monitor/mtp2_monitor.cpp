#include "monitor/mtp2_monitor.h"

#include <cstring>

#include "frame/queues/ring_buffer.h"
#include "monitor/spy_tables.h"

namespace vxq {

namespace {

constexpr uint32_t kStampBytes = 4;
// Item lengths, stamp included: a FISU has 3 octets, an LSSU 4 or 5.
constexpr uint16_t kFisuItem = kStampBytes + 3;
constexpr uint16_t kLssuItemMax = kStampBytes + 5;
constexpr uint16_t kMtp2Octets = 3;  // BSN/BIB, FSN/FIB, LI

void PushItem(RingBuffer* ring, uint8_t kind, const uint8_t* a, uint16_t aLength, const uint8_t* b, uint16_t bLength) {
  if (ring == nullptr) return;
  const uint16_t length = uint16_t(aLength + bLength);
  uint8_t* at = RingBufReserveRecord(ring, kRecordHeadSize + length);
  if (at == nullptr) return;  // a full ring drops the item, as the board drops frames
  RingBufMakeRecordHead(at, kind, 0, length);
  std::memcpy(at + kRecordHeadSize, a, aLength);
  if (bLength != 0) std::memcpy(at + kRecordHeadSize + aLength, b, bLength);
  RingBufCommitRecord(ring, kRecordHeadSize + length);
}

// The signal unit of one item.
void TakeItem(SpyMtp2LinkRecord& r, const uint8_t* item) {
  const uint16_t length = RingBufRecordBodyLength(item);
  const uint8_t* body = item + kRecordHeadSize;
  r.LastItem = item;
  r.ItemTaken = 1;
  if (length < kFisuItem) return;  // no signal unit
  if (length == kFisuItem) {
    ++r.FisuCount;
    r.SuWord = 0;
    r.LinkState = kMtp2StateInService;
    return;
  }
  if (length <= kLssuItemMax) {
    ++r.LssuCount;
    return;
  }
  r.SuWord = 0;
  r.LinkState = kMtp2StateInService;
  ++r.MsuCount;
  PushItem(r.OutRing, kMtp2ItemMsu, body, uint16_t(kStampBytes), body + kStampBytes + kMtp2Octets,
           uint16_t(length - kStampBytes - kMtp2Octets));
}

void ReportMtp2SpyState(SpyMtp2LinkRecord& r) {
  if (r.LinkState == r.ReportedState) return;
  PushItem(r.OutRing, kMtp2ItemLinkState, &r.LinkState, 1, nullptr, 0);
  r.ReportedState = r.LinkState;
}

}  // namespace

SpyMtp2LinkRecord* Mtp2SpyLinkAt(uint32_t index) {
  return SpyMtp2LinkTable != nullptr && index < 2 * SpyLinkPcmTotal ? &SpyMtp2LinkTable[index] : nullptr;
}

uint32_t RegisterMtp2SpyDirection(uint32_t index, RingBuffer* inRing, RingBuffer* spareRing, RingBuffer* outRing) {
  SpyMtp2LinkRecord* r = Mtp2SpyLinkAt(index);
  if (r == nullptr) return 0;
  *r = SpyMtp2LinkRecord{};
  r->LinkState = kMtp2StateNone;
  r->ReportedState = kMtp2StateNone;
  r->InRing = inRing;
  r->SpareRing = spareRing;
  r->OutRing = outRing;
  return 1;
}

void Mtp2SpyLinkWorker(uint32_t event, uint32_t index) {
  if (event != 0) return;
  SpyMtp2LinkRecord* r = Mtp2SpyLinkAt(index);
  if (r == nullptr || r->InRing == nullptr) return;
  while (const uint8_t* item = RingBufGetRecord(r->InRing)) TakeItem(*r, item);
  ReportMtp2SpyState(*r);
}

}  // namespace vxq
