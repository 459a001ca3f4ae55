// The API and event log file writer (log kind 0): filters by the channel
// range, rotates the files and adds the time, the alignment and the line end.
#pragma once

#include <cstdint>

namespace vxq {

// Writes one API or event text naming chCount (0..3) channels ch1..ch3; with
// flush 1 it only makes the rotation check. Returns 1 when the line went to a
// file, 0 when it was filtered out or no file is configured.
int WriteLogFile(int32_t ch1, int32_t ch2, int32_t ch3, int32_t chCount, const char* text, int32_t flush);

}  // namespace vxq
