// The circuit machine and the circuit's call-control set-up as the tables,
// the dispatcher and start-up reach them (tup_machine.cpp builds them).
//
// For a received message the event is its heading code, the data the MSU
// (its CIC holding the local PCM) and the parameter / length the MSU's
// length, which TupDispatch has checked to hold every field the message
// announces (TupMsuWellFormed); the readers of tup_codec.h take it too.
#pragma once

#include <cstdint>

#include "ss7/ss7_user_part_seams.h"

namespace vxq {

struct TupCicRecord;
struct TupPcmRecord;

// The circuit machine: 1 handled, 0 refused.
uint32_t OnCicEvnt(uint16_t event, TupCicRecord* cic, const uint8_t* data, uint16_t param);
// The PCM machine, OnTupPcmEvnt, is declared with the SS7 client's seams
// and always answers 1.
// The circuit's call control set up at start (1) or after hot-plug (0).
void TupInitCallControl(TupCicRecord* cic, uint32_t startUp);

}  // namespace vxq
