// What the ISUP tables and codec hand to the circuit machine and to the
// circuit supervision: the machine's events with their origins, and the
// entries of both. The machine and the supervision are not built yet; their
// weak stand-ins note each call in the seam-call log and handle nothing, so
// a request that needs them is refused. Their own files replace them.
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

// The circuit machine: 1 handled, 0 not in this state. Noted as (local
// PCM, timeslot, event).
uint32_t IsupOnCicEvnt(uint16_t event, IsupCicRecord* cic, const uint8_t* data, uint16_t length, uint16_t origin);
// The supervision of one circuit: RLC, RSC, BLO, UBL, BLA, UBA. Noted as
// (local PCM, timeslot, message type).
void IsupOnCicSupervisionMsg(uint8_t type, IsupCicRecord* cic, const uint8_t* msu, uint16_t length);
// The PCM's group machine (ss7_user_part_seams.h): IsupOnPcmEvnt, noted as
// (local PCM, -1, event).

}  // namespace vxq
