// File play: a WAV, MP3 or raw voice file through the channel's double play
// buffer, with pause, resume, seek, fast forward and back; and the progress
// getters every kind of play shares. Every operation here that changes a
// play runs with the channel's ChLock held by its caller; the getters take
// it themselves.
//
// Position units (PlayPos, the board's played length and play offset):
// one 8-kHz board sample for data the library converts or decodes (8- and
// 16-bit PCM, OKI on channels that decode it, GSM, MP3, G.729A); one stored
// byte for what the board plays as stored (A-law, u-law, IMA, native OKI).
#pragma once

#include <cstdint>

#include "frame/tables/channel_record.h"

namespace vxq {

// What a refill reports.
enum RefillResult : uint32_t {
  REFILL_MORE = 0,    // more data follows
  REFILL_END = 1,     // the end of the data is in this half (or the play was stopped)
  REFILL_FAILED = 2,  // a first fill could not read the file: the start fails
};

// Reads up to n bytes at the file position: the count read (short at the
// end of the file or on an error).
uint32_t ReadFileBytes(int fd, uint8_t* to, uint32_t n);

// The decoder block of a channel for a play buffer size: room for what one
// MP3 read of a refill can decode, whatever the play buffer's size.
uint32_t DecompressBufSizeFor(uint32_t playBufSize);

// Body of TqmPlayFile: 1 playing, 0 with the last error set.
uint32_t StartFilePlay(ChannelRecord* ch, const char* name, int32_t format, uint32_t start, int32_t length);
// Reads the WAV header or takes the format (-1: the default codec) into
// f.Codec and checks that the channel can play it; 1 or 0.
uint32_t ResolvePlayCodec(ChannelRecord* ch, int32_t defaultCodec, PlayFileFields& f, const char* name,
                          int32_t format);
// Opens the file and sets its handle, size, start position, data length
// and name; 1, or 0 with the file closed.
uint32_t OpenPlayFile(PlayFileFields& f, const char* name, uint32_t start, int32_t length);
// Seeks to PlayPos, fills the first half and starts the board; 1, or 0 with
// the file closed.
uint32_t StartPlayAtPosition(ChannelRecord* ch);
// The file refill of one half (1 the first, 0 the second).
RefillResult RefillFileHalf(ChannelRecord* ch, uint32_t half, uint32_t first);
// Rebuilds the OKI decoder state from the saved one up to PlayPos; 1 or 0.
uint32_t AdvanceAdpcmState(uint32_t offset, PlayBlock& p);

// Ends a file play (playing or paused) with the reason, posting
// E_PROC_PlayEnd when post is set; 1, or 0 with error 6.
uint32_t StopFilePlay(ChannelRecord* ch, uint32_t reason, uint32_t post);
uint32_t PauseFilePlay(ChannelRecord* ch);
// 0 resume, 1 fast forward, 2 fast backward, 3 set time (ms), 4 set percentage.
enum FilePlayOp : uint32_t { FILE_RESUME = 0, FILE_FAST_FWD = 1, FILE_FAST_BWD = 2, FILE_SET_TIME = 3, FILE_SET_PRCT = 4 };
uint32_t ControlFilePlay(ChannelRecord* ch, uint32_t op, uint32_t value);
// The play ended by the board or by a failed read: file closed, idle, and
// E_PROC_PlayEnd with the end reason.
void FinishFilePlay(ChannelRecord* ch);

// Progress getters.
uint32_t GetPlayedTime(ChannelRecord* ch, uint32_t mode);
uint32_t GetPlayedPercentage(ChannelRecord* ch);
uint32_t GetPlayedBytes(ChannelRecord* ch);
uint32_t GetPlayBytesLeft(ChannelRecord* ch);
uint32_t GetPlayingFileInfo(ChannelRecord* ch, uint32_t* codec, uint32_t* ms);

}  // namespace vxq
