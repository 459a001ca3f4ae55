// What the ISUP exports share with the back ends of the common call-control
// exports: the refusal of a request the circuit machine did not take, one
// event given under Ss7Lock, and the redirection reason of the last IAM.
#pragma once

#include <cstdint>

#include "ss7/isup/isup_tables.h"

namespace vxq {

// LastErrCode 6 "operation not open! pcm=%u ts=%u"; -1.
int32_t IsupRefused(const IsupCicRecord* cic);
// The machine's answer to one application event (origin 1), under Ss7Lock.
uint32_t IsupGiveEvent(IsupCicRecord* cic, uint16_t event, const uint8_t* data, uint16_t length);
// The redirecting reason of the last IAM received, 0 without one.
int32_t IsupGetRedirectionInfReason(const IsupCicRecord* cic);

}  // namespace vxq
