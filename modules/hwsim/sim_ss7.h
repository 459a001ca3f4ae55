// The E1 board's SS7 signalling links (sim_ss7.cpp): what commands 30..34 do.
#pragma once

#include <cstdint>

namespace sim {

struct Board;

void ApplySs7CommandEffect(Board& b, uint8_t cmd, uint16_t link, const uint8_t* data, uint16_t length);

}  // namespace sim
