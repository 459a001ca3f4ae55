// The PCM machine's helpers the channel operations and tests use (the
// machine itself, OnTupPcmEvnt, and TupOnTimer are declared with the SS7
// client's and the tick's seams). Under Ss7Lock.
#pragma once

#include <cstdint>

#include "ss7/tup/tup_tables.h"

namespace vxq {

// The event to every circuit of timeslots first .. first + range (range 0:
// to 31) that is in the PCM's circuit map.
void TupRangeToCics(uint16_t event, TupPcmRecord* pcm, uint32_t first, uint32_t range);
// The event to every circuit a received group message flags in its status
// (every one from its first timeslot on for range 0).
void TupRangeStatusToCics(uint16_t event, TupPcmRecord* pcm, const uint8_t* msu, uint16_t length);
// Stores a remote group-block status (mode 1..3) and posts E_CHG_RemotePCMBlock.
void SetTupRemotePcmBlockStatus(TupPcmRecord* pcm, uint32_t mode, uint32_t value);
// MGB, HGB, SGB, MGU, HGU or SGU (or GRS) sent twice per run and resent
// every 10 s until acknowledged.
void StartTupGroupBlock(uint8_t heading, TupPcmRecord* pcm);
void StartTupGroupReset(TupPcmRecord* pcm);
// Pair counters, timers and resends cleared; status words and masks stay.
void ClearTupPcmGroupState(TupPcmRecord* pcm);

struct TupPcmRecord;
void TupOnTimer();
// The PCM machine; a received group message comes with its length.
uint32_t OnTupPcmEvnt(uint16_t event, TupPcmRecord* pcm, const uint8_t* msu, uint16_t length = 0);

}  // namespace vxq
