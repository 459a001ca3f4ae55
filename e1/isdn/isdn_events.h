// What the ISDN module reports through its callback: circuit states and
// dialling states of the channels on ISDN links.
#pragma once

#include <cstdint>

namespace vxq {

// The callback DSS1VarInit0 receives. Event 24: the circuit's new state
// (param; -1 nothing), data the pending reason of a state 7; event 25: the
// new dialling state (param; -1 nothing), data points to the u16 cause of
// a failure (11). -1 for an unknown link, a timeslot of 32 or more or one
// without a B channel, and nothing changes; else 0.
int32_t Dss1EvtHandler(int32_t link, int32_t ts, int32_t event, int32_t param, void* data);

}  // namespace vxq
