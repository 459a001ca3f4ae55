// The class-1 fax modem of FAX_CH and SOFTFAX_CH channels, on the line's
// audio, over spandsp (its commands, replies and states: hwsim.h, "Serial
// channels and the class-1 fax modem").
//
// The modem reads commands and data from the channel's transmit ring and
// writes replies and received data into its receive ring (sim_serial.h).
// Each tick StepFaxModem takes the tick's commands and listens to the far
// end's samples, and ModemTransmit adds what the modem sends to the tick's
// generated audio, which the media model mixes onto the line in the
// channel's law.
//
// Everything here runs under g_sim.mu.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "include/vxq_j8/hwsim.h"

namespace sim {

struct Board;
struct FaxModem;  // sim_fax_modem.cpp

// The channel carries a modem (ChType 5 or 9).
bool HasFaxModem(const Board& b, uint16_t ch);
// One tick of the modem's receive side and command processing.
void StepFaxModem(Board& b, uint16_t ch, const std::vector<int16_t>& line_in);
// Adds the tick's modem output to out (n samples; made silent first when
// nothing else generated this tick); true when the modem sent anything.
bool ModemTransmit(Board& b, uint16_t ch, std::vector<int16_t>& out, size_t n, bool generating);
// Command 90 with its data.
void FaxModemResetCommand(Board& b, uint16_t ch, const uint8_t* data, uint16_t length);
// What the line functions read.
bool ModemOffHook(Board& b, uint16_t ch);
bool ModemCarrier(Board& b, uint16_t ch);
bool ModemXoff(Board& b, uint16_t ch);

}  // namespace sim
