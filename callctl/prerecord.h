// Pre-recording on a recording line: while the line is off hook the board
// records into the channel's record buffer, and a recording to file
// started later begins with the last PrerecordInsertTime milliseconds of it.
// The per-tick step runs on the board poll thread, the insert inside the
// application's StartRecToFile, the later writes of the inserted span on
// the record/play timer; file writes are under RecFileLock.
#pragma once

#include <cstdint>

namespace vxq {

struct ChannelRecord;

// Set-up from InitRecCh; allBoards: every board is being set up (not a hot plug).
void SetUpPrerecord(ChannelRecord* ch, uint32_t allBoards);
// The step of S_CALL_PICKUPED (every tick) and the stop when the line is released.
void PrerecordStep(ChannelRecord* ch);
void StopPrerecordOnRelease(ChannelRecord* ch);

// The insert bytes and insert time of codec and time on the channel.
void ComputePrerecordInsert(ChannelRecord* ch, uint32_t codec, uint32_t ms);
void StartPrerecord(ChannelRecord* ch);
// 1, or 0 when the recording ended inside the inserted audio.
uint32_t InsertPrerecord(ChannelRecord* ch);
// Writes the buffer from the insert start to the half (toHalf 1) or to the
// ring's end (0): 1 while the recording goes on, 0 when it ended.
uint32_t WritePrerecordData(ChannelRecord* ch, uint32_t toHalf);
// TqmSetPrerecord's work: 0, or -1 with the last error set.
int32_t SetPrerecord(ChannelRecord* ch, uint32_t enable, uint32_t mode, uint16_t insertTime, int32_t codec);

}  // namespace vxq
