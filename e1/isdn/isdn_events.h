// What the ISDN module reports through its callback: circuit states and
// dialling states of the channels on ISDN links.
#pragma once

#include <cstdint>

namespace vxq {

// The callback DSS1VarInit0 receives (event 24 circuit state, 25 dialling
// state); -1 for a circuit the driver does not know, else 0. Until the
// ISDN channels' call state is built, it only notes each call in the seam
// call log (board = link, channel = timeslot, value = the parameter).
int32_t Dss1EvtHandler(int32_t link, int32_t ts, int32_t event, int32_t param, void* data);

}  // namespace vxq
