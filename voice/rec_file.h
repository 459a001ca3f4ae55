// Record to file: the start (new file or an existing one continued from a
// position), the board's start, pause, restart and stop with the flush of
// what the board recorded since the last full half, the tail cut and the
// final header; the recorded-time and byte getters; and the settings an
// application makes on a channel's recording.
//
// Locks: StopRecToFile runs with RecFileLock held by its caller (the
// exports, the engine, the stops); the start, the restart and the setters
// take none.
#pragma once

#include <cstdint>

#include "frame/tables/channel_record.h"

namespace vxq {

// The limit modes of a start.
enum RecLimitMode : uint32_t { REC_LIMIT_BYTES = 0, REC_LIMIT_TIME = 1 };

uint32_t StartRecToFile(ChannelRecord* ch, const char* name, int32_t format, uint32_t startPos, uint32_t byteLimit,
                        uint32_t timeLimit, uint32_t limitMode, RecDataCallback plain, RecDataCallbackUser withUser,
                        uintptr_t user);
uint32_t StartBoardRecToFile(ChannelRecord* ch);
// 0 while bytes are still allowed, 1 when the channel does not record to a
// file or none are left.
uint32_t StopRecToFile(ChannelRecord* ch, uint32_t close);
uint32_t PauseRecToFile(ChannelRecord* ch);
uint32_t RestartRecToFile(ChannelRecord* ch);
uint32_t GetRecToFileTime(ChannelRecord* ch);
uint32_t GetRecByteCount(ChannelRecord* ch);
uint32_t ChkRecToFile(ChannelRecord* ch);
// The start-on-voice step's write of the audio from before the voice: 1,
// or 0 when the write failed.
uint32_t WriteRecFileData(ChannelRecord* ch, const uint8_t* data, uint32_t length);

// The callback block size of the recording from its block time.
uint32_t RecCbBlockSizeOf(const RecordBlock& r);

// Record control.
uint32_t CheckRecordCap(const ChannelRecord* ch);
uint32_t CheckRecMixerCap(const ChannelRecord* ch);
uint32_t CheckRecAgcCap(const ChannelRecord* ch);
uint32_t SetChRecVolume(ChannelRecord* ch, int32_t volume);
void SetChRecMixer(ChannelRecord* ch, uint32_t enable, int32_t volume);
void GetChRecMixer(const ChannelRecord* ch, uint32_t* enable, int32_t* volume);
uint32_t GetRecType(const ChannelRecord* ch);
void SetChRecAGC(ChannelRecord* ch, uint32_t on);
uint32_t GetChRecAGCSwitch(ChannelRecord* ch);
uint32_t SetTruncateTail(ChannelRecord* ch, uint32_t ms);
uint32_t GetTruncateTail(const ChannelRecord* ch);
// 1, or 0 with the last error set: one direction of a monitored circuit
// does not record while the other does.
uint32_t CheckMonitoredPairRecord(ChannelRecord* ch, uint32_t codec);
// TqmQueryRecFormat's answer: 1 the board records it, 2 the library makes
// it, 0 not supported.
uint32_t QueryRecFormat(const ChannelRecord* ch, int32_t format);

// The listening path of which the channel is the talker, undone around a
// change of its recording when it runs by record and play.
void UndoRecListenPath(ChannelRecord* ch);
void RedoRecListenPath(ChannelRecord* ch);

}  // namespace vxq
