// What the SS7 client hands to TUP: received MSUs, MTP3 states and board starts and stops.
#pragma once

#include <cstdint>

namespace vxq {

void TupOnBoardStart(uint32_t board);
// Every received TUP MSU (the PCM bits of its CIC hold the local PCM).
void TupDispatch(uint16_t length, uint8_t* msu, uint32_t pcm);
void TupOnMtp3State(uint32_t dpcIndex, uint32_t usable);
// A board stops: its TUP circuits learn it (hot-plug).
void TupOnBoardStop(uint32_t board);

}  // namespace vxq
