// Received ISUP MSUs: IsupOnMsu finds the circuit by PCM and CIC, drops a
// malformed message with a trace, and routes the rest to the circuit
// machine, the circuit supervision, the PCM's group machine or the queue of
// received user-to-user information, which the application reads.
#pragma once

#include <cstdint>

#include "ss7/isup/isup_tables.h"

namespace vxq {

inline constexpr uint32_t kIsupUsrQueueLimit = 1000;  // more waiting: the next one is dropped
inline constexpr uint32_t kIsupUsrData = 284;

struct IsupUsrRecord {
  uint32_t AppCh;
  uint32_t Length;
  uint8_t Data[kIsupUsrData];
};
static_assert(sizeof(IsupUsrRecord) == 292);

// The MSU's CIC (bytes 8..9) is the server's less the PCM's offset.
void IsupOnMsu(uint16_t length, uint8_t* msu, uint32_t pcm);

uint32_t IsupUsrQueueCreate();
void IsupUsrQueueFree();
// Appends the USR's user-to-user information for the circuit's channel and
// posts E_RCV_Ss7IsupUtuinf; a circuit without channel, a full queue or a
// bad parameter drops it. 1 kept.
uint32_t IsupPushUsr(IsupCicRecord* cic, const uint8_t* msu, uint16_t length);
// The oldest record, copied; taken when take is set. 0 when empty. Takes
// Ss7Lock itself (the application's threads read the queue).
uint32_t IsupPeekUsr(IsupUsrRecord* out, bool take);
uint32_t IsupUsrWaiting();

}  // namespace vxq
