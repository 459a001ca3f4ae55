// What TUP's tables and codec hand to the circuit machine and the PCM
// (circuit-group) machine, which are not built yet: weak stand-ins that note
// each call in the seam-call log and act on nothing; the machines' own
// files take their place.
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

// The circuit machine: 1 handled, 0 refused (the stand-in refuses).
// Noted as (local PCM, timeslot, event).
uint32_t OnCicEvnt(uint16_t event, TupCicRecord* cic, const uint8_t* data, uint16_t param);
// The PCM machine, OnTupPcmEvnt (declared with the SS7 client's seams),
// always answers 1; noted as (local PCM, -1, event).
// The circuit's call control set up at start (1) or after hot-plug (0).
// Noted as (local PCM, timeslot, startUp).
void TupInitCallControl(TupCicRecord* cic, uint32_t startUp);

}  // namespace vxq
