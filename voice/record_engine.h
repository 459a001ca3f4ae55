// The record engine under every kind of recording: the record block's
// start-up, the working size of the record ring per codec, the flush of a
// full half into the record file (GSM 6.10 and MP3 encoded by the codec
// module from the µ-law the board records), the 5-ms poll service with the
// data callbacks and the end of a recording, and the record parts of the
// hang-up and board stops.
//
// Locks: RecFileLock (recursive) guards the record file and the half state;
// the timer's half service, the stops and the exports that flush hold it.
// The poll service takes RecMemBlockLock first and RecFileLock inside it.
// Data callbacks run under RecFileLock; an application may stop the
// recording from its own callback.
#pragma once

#include <cstdint>

#include "frame/tables/channel_record.h"
#include "frame/tables/shared_word.h"

namespace vxq {

// RecType.
enum RecTypeCode : uint32_t {
  REC_NONE = 0,
  REC_FILE = 1,
  REC_FILE_PAUSED = 2,
  REC_MEMORY = 3,
  REC_MEM_BLOCKS = 4,
  REC_RECOGNISER = 5,
};
const char* RecTypeName(uint32_t type);

// RecHalfState.
enum RecHalfStateCode : uint32_t {
  REC_HALF_IDLE = 6,
  REC_HALF_FIRST = 7,
  REC_HALF_SECOND = 8,
  REC_HALF_PRE_TO_END = 9,    // pre-recorded audio up to the ring's end, then the first half
  REC_HALF_PRE_TO_HALF = 10,  // pre-recorded audio up to the half, then the second half
};
const char* RecHalfStateName(uint32_t state);

// RecEndReason (TqmCheckRecord, E_PROC_RecordEnd).
enum RecEndReasonCode : uint32_t {
  RECEND_RUNNING = 0,
  RECEND_APPLICATION = 1,
  RECEND_BOARD = 2,
  RECEND_HANGUP = 3,
  RECEND_LIMIT = 4,
  RECEND_PAUSED_BOARD = 5,
  RECEND_WRITE_ERROR = 6,
};
const char* RecEndReasonName(uint32_t reason);

inline uint32_t LoadRecType(const RecordBlock& r) { return LoadShared(r.RecType); }
// RecType, with the record wrappers' copy of the type and codec.
void SetRecType(RecordBlock& r, uint32_t type);

// GSM or MP3 that the codec module encodes from the board's µ-law.
bool GsmBySoftware(const RecordBlock& r);
bool Mp3BySoftware(const RecordBlock& r);

void InitBoardRecord(uint32_t board);
void SetRecBlockSize(RecordBlock& r);
// The most input bytes a flush of span bytes may take under the limit.
uint32_t RecFlushLimit(const RecordBlock& r, uint32_t span);

// The bytes of a piece of the ring that go to the file: encoded for GSM and
// MP3 by the module (flush: the MP3 encoder gives out all it holds), the
// MP3 stream begun at its first frame header, and at most the bytes still
// allowed. *out points at them (the piece itself or RecEncodeBuf).
uint32_t PrepareRecData(ChannelRecord& ch, const uint8_t* data, uint32_t length, bool flush, const uint8_t** out);
// Writes prepared bytes to the record file: 1, or 0 when the write failed.
uint32_t WriteRecBytes(RecordBlock& r, const uint8_t* data, uint32_t length);
// The end of a recording at its limit: header finished, file closed and the
// board's recording stopped; RecType 0, reason 4.
void EndRecAtLimit(ChannelRecord& ch);
// Header finished, file closed (read-only for an MP3 name when
// Mp3IsOnlyRead), handle -1 and pre-recording free to start again.
void CloseRecFile(ChannelRecord& ch);
// Stops the board's recording and marks it stopped.
void StopChBoardRecord(ChannelRecord& ch);

// The bytes of a full half to flush (from RecStartOffset when it is set,
// which it then clears).
const uint8_t* RecHalfSource(RecordBlock& r, uint32_t first, uint32_t* length);
uint32_t WriteRecHalf(ChannelRecord* ch, uint32_t first);
void ServiceRecordHalf(ChannelRecord* ch);
void ServiceBoardRecord(uint32_t board);
void ServiceRecDataCallback(ChannelRecord* ch);
void CallRecDataCallback(ChannelRecord* ch, const uint8_t* data, uint32_t length);

// The first end reason wins until the next start.
inline void SetRecEndReason(RecordBlock& r, uint32_t reason) {
  if (r.RecEndReason == RECEND_RUNNING) r.RecEndReason = reason;
}

struct ChannelRecord;
void StopChannelRecording(ChannelRecord* ch);
void StopBoardRecording(ChannelRecord* ch);

}  // namespace vxq
