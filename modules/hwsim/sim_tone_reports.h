// The board DSP's tone-analyser reports: every 16 ms while a channel's
// analysis (commands 11 / 12) or voice detection (command 81) is on, the
// DSP measures the last 16 ms of the line source with spandsp's Goertzel
// filters and power meters and sends report 40 (board message 9) and
// report 46 (board message 37).
//
// Report 40 has two layouts. Once command 10 has told the DSP its four
// band centres the classic one: exponent, overall energy, the four band
// energies, the energy and frequency of the strongest peak. Before that
// (boards whose driver matches detector items never send command 10) the
// item one: exponent, overall energy, then frequency and energy of the two
// strongest peaks. The value key "ToneReportLayout" (1 classic, 2 items)
// fixes it. Energies are mean squares of 16-bit samples; each is its
// mantissa shifted left by (exponent + 6) mod 32. Report 46 carries the
// power of what the channel played and of what it receives, as two u32.
#pragma once

#include <cstdint>

namespace sim {

struct Board;
struct MediaState;

// A tone-analysis command (9, 10, 11, 12, 81) reaching the channel's DSP.
void ApplyToneCommand(Board& b, uint8_t cmd, uint16_t ch, const uint8_t* data, uint16_t length);
// One tick of the channel's DSP, after its media moved.
void StepToneReports(Board& b, uint16_t ch, MediaState& m);

}  // namespace sim
