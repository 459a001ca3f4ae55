// What the frame path and the start call of the protocol monitors: the
// SS7 monitors' entries and the SS1 monitor's blocks and logs.
#pragma once

#include <cstdint>

#include "monitor/isup_monitor.h"
#include "monitor/mtp2_monitor.h"
#include "monitor/q931_monitor.h"
#include "monitor/tup_monitor.h"

namespace vxq {

struct ChannelRecord;
struct RingBuffer;

// ---- SS1 monitor ----
void InitBoardSs1SpyBlocks(uint32_t board);
void InitSs1SpyCh(ChannelRecord* ch);
uint32_t AllocSs1SpyLogs();
void FreeSs1SpyLogs();

}  // namespace vxq
