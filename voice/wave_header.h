// Voice-file headers: reading the WAVE header of a file to play, writing the
// provisional header when a recording to file starts and the final one when
// it ends (RIFF for every codec that has one, RIFF-wrapped MP3, or a plain
// MP3 stream with an ID3v2 head and an ID3v1 trailer). Every header written
// describes 8000 samples a second, one channel, little-endian.
#pragma once

#include <cstdint>

namespace vxq {

struct ChannelRecord;
struct RecordBlock;

inline constexpr uint32_t kWaveReadSize = 5200;  // bytes searched for the "data" tag
inline constexpr uint32_t kId3v2HeadSize = 21;
inline constexpr uint32_t kId3v1Size = 128;

// 1: a WAVE file, outputs filled (length may be null); 0: no WAVE file, the
// caller plays it raw; -1: the file cannot be opened or read (error 9).
// A header that claims more data than the file holds gives the file's real
// length after the data offset.
int32_t ReadWaveHeader(const char* fileName, int32_t* format, uint32_t* dataOffset, uint32_t* dataLength);

// The provisional header of the channel's record codec at the start of its
// record file: 1 written (or the codec has none), 0 the write failed.
uint32_t WriteWaveHeader(ChannelRecord& ch);
// The final header (and the ID3v1 trailer of a plain MP3 stream). A failed
// rewrite ends the recording with reason 6, by StopRecToFile unless the
// caller is that stop itself (inStop non-zero).
void FinishWaveHeader(ChannelRecord& ch, uint32_t inStop);
uint32_t WaveHeaderSize(int32_t codec);
// Header bytes at the start of a record file of this block (21 for a plain
// MP3 stream's ID3v2 head).
uint32_t RecHeaderSize(const RecordBlock& rec);

// The RIFF header image of the record block's codec with dataLength bytes (final) or the provisional
// one (final false), written into image (at least 70 bytes); its size, 0
// for a codec without a RIFF header. Used by the two writers above.
uint32_t BuildWaveHeader(const RecordBlock& rec, bool final, uint64_t dataLength, uint8_t* image);

}  // namespace vxq
