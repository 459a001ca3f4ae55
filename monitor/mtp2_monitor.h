// The MTP2 monitor: each direction of a monitored signalling link counts
// its signal units, reports the link in service at its first FISU or MSU
// and hands the MSUs on without their MTP2 octets. Board poll thread only.
#pragma once

#include <cstdint>

namespace vxq {

struct RingBuffer;
struct SpyMtp2LinkRecord;

// Item kinds of a direction's OutRing (the merge's message and link-state kinds).
inline constexpr uint8_t kMtp2ItemMsu = 1;
inline constexpr uint8_t kMtp2ItemLinkState = 2;
inline constexpr uint8_t kMtp2StateNone = 255;
inline constexpr uint8_t kMtp2StateInService = 1;

// 1, or 0 when index is not below 2 x SpyLinkPcmTotal.
uint32_t RegisterMtp2SpyDirection(uint32_t index, RingBuffer* inRing, RingBuffer* spareRing, RingBuffer* outRing);
// Event 0 works through the direction's InRing; other events do nothing.
void Mtp2SpyLinkWorker(uint32_t event, uint32_t index);
// The record of a direction, null outside the table.
SpyMtp2LinkRecord* Mtp2SpyLinkAt(uint32_t index);

}  // namespace vxq
