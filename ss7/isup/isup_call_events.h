// What the ISUP circuit machine, the circuit supervision and the channel
// operations give each other: the machine's events with their origins, the
// machine's entries and state setters, and the supervision's procedures the
// machine starts (circuit reset, re-sending a block) or that it reports to.
#pragma once

#include <cstdint>

#include "ss7/isup/isup_tables.h"

namespace vxq {

// Events of the circuit machine above the message types 1..45.
enum IsupEventCode : uint16_t {
  E_ISUP_Tick = 256,
  E_ISUP_AppPickup = 257,
  E_ISUP_AppHangup = 258,
  E_ISUP_AppAppendNum = 259,
  E_ISUP_AppDial = 260,
  E_ISUP_AppSetKb = 261,
  E_ISUP_MaintBlock = 262,
  E_ISUP_Unblock = 263,
  E_ISUP_Reset = 264,
  E_ISUP_HwBlock = 265,
  E_ISUP_Mtp3Unavailable = 266,
  E_ISUP_Mtp3Available = 267,
  E_ISUP_SyncLost = 268,
  E_ISUP_SyncRegained = 269,
  E_ISUP_Ss7Lost = 270,
  E_ISUP_Reserve = 271,
  E_ISUP_CallerIdSet = 272,
  E_ISUP_AppRelease = 273,
};

// Where an event comes from.
enum IsupOrigin : uint16_t {
  ISUP_ORIGIN_TICK = 0,
  ISUP_ORIGIN_APP = 1,
  ISUP_ORIGIN_SUPERVISION = 2,
  ISUP_ORIGIN_LOCAL_BLOCK = 3,
  ISUP_ORIGIN_GRS_ACKED = 4,
  ISUP_ORIGIN_GRS_RECEIVED = 5,
  ISUP_ORIGIN_MACHINE = 6,
  ISUP_ORIGIN_RSC_RECEIVED = 7,
  ISUP_ORIGIN_RESET_CLEARING = 8,
  ISUP_ORIGIN_REMOTE_MAINT_GROUP = 9,
  ISUP_ORIGIN_REMOTE_HW_GROUP = 10,
  ISUP_ORIGIN_LOCAL_MAINT_GROUP = 11,
  ISUP_ORIGIN_LOCAL_HW_GROUP = 12,
  ISUP_ORIGIN_MESSAGE = 13,
};

// The state of an incoming call whose called number is not complete yet.
inline constexpr uint16_t S_ISUP_WaitSam = 120;

// Timer numbers of the circuit's timer table.
enum IsupTimerNo : uint8_t {
  ISUP_T1 = 1,
  ISUP_T5 = 5,
  ISUP_T6 = 6,
  ISUP_T12 = 12,
  ISUP_T13 = 13,
  ISUP_T14 = 14,
  ISUP_T15 = 15,
  ISUP_T16 = 16,
  ISUP_T17 = 17,
};

// Blocking words of a circuit (1 means not blocked).
enum IsupBlockWord : uint16_t {
  ISUP_BLK_IDLE = 1,
  ISUP_BLK_BLOCKING = 2,  // BLO sent
  ISUP_BLK_LOCAL = 3,
  ISUP_BLK_REMOTE = 4,
  ISUP_BLK_UNBLOCKING = 5,  // UBL sent
  ISUP_RESET_SENT = 8,
};

// The circuit machine: 1 handled, 0 not in this state. All entries run
// under Ss7Lock.
uint32_t IsupOnCicEvnt(uint16_t event, IsupCicRecord* cic, const uint8_t* data, uint16_t length, uint16_t origin);
void SetIsupCicState(IsupCicRecord* cic, uint16_t state);
void SetIsupAutoDialState(IsupCicRecord* cic, uint16_t value);
// The end of a call: back to idle or into the blocked state the blocking words say.
void IsupCheckCicIdle(IsupCicRecord* cic);
// The circuit's timers (T1, T5, ...), counted in ticks.
void IsupStartTimer(IsupCicRecord* cic, uint8_t timer, uint32_t ticks);
void IsupStopTimer(IsupCicRecord* cic, uint8_t timer);
// Counts a running timer down: true on the tick it reaches 0.
bool IsupTimerExpired(IsupCicRecord* cic, uint8_t timer);

// The supervision of one circuit: RLC, RSC, BLO, UBL, BLA, UBA.
void IsupOnCicSupervisionMsg(uint8_t type, IsupCicRecord* cic, const uint8_t* msu, uint16_t length);
// The blocking this side asked for (BLO/UBL) and the far end's.
void IsupLocalBlockProc(uint16_t event, IsupCicRecord* cic, uint16_t origin);
void IsupRemoteBlockProc(uint16_t event, IsupCicRecord* cic, uint16_t origin);
// The circuit reset with RSC: started by event 264 or origin 6, then RLC
// and the tick.
void IsupCircuitResetProc(uint16_t event, IsupCicRecord* cic, uint16_t origin, bool withT16);
// The PCM's group machine: IsupOnPcmEvnt (isup_supervision.h).

}  // namespace vxq
