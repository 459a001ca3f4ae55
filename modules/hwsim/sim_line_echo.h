// The line's echo and the board's echo canceller. A test can make the far
// end return what the channel plays, attenuated and delayed (a hybrid's
// echo); while the driver has the channel's adaptive filter on
// (HwSwitchAdaptiveFilter), spandsp's line echo canceller (its LMS one,
// the modem canceller: the speech canceller of the packaged library writes
// debugging lines on standard output for every sample) takes it out
// again before the DSP, the recording and the line-in capture see the
// received samples.
//
// What the board plays in one tick goes out on the wire during the next
// tick, so the canceller sees each received sample with the sample that was
// on the wire at that moment.
#pragma once

#include <cstdint>
#include <vector>

namespace sim {

struct Board;
struct MediaState;

// Mixes the echo into this tick's received samples, cancels it when the
// filter is on, and keeps the line-in capture.
void ApplyLineEcho(Board& b, uint16_t ch, MediaState& m);
// Whether the channel needs this tick's played samples (NotePlayedTick).
bool WantsPlayedTick(Board& b, uint16_t ch);
void NotePlayedTick(Board& b, uint16_t ch, const std::vector<int16_t>& tick);

}  // namespace sim
