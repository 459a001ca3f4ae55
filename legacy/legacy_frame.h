// What the older interface's channel exports share: the frame's two checks,
// the capability checks of the families (some write their refusal line
// themselves, the others leave it to the export), and the text of an
// argument that may be NULL.
#pragma once

#include <cstdint>

#include "frame/api/api_call.h"
#include "frame/logs/api_log_buffers.h"
#include "frame/tables/channel_record.h"

namespace vxq {

// The application channel's record once the API is open and the channel
// usable; null after the check's refusal line. The thread's line channel
// is the export's from here on: the checks that write their own refusal
// line write it on that channel.
inline ChannelRecord* LegacyChannel(ApiCall& call, int32_t ch) {
  SetLogLineCh(ch);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return nullptr;
  return AppChannel(ch);
}

// The operation's outcome as the line's result: "return=OK", or the error
// the operation left.
inline void Outcome(ApiCall& call, bool ok) {
  if (ok) {
    call.Ok();
  } else {
    call.ReturnError();
  }
}

// A check that sets the last error without writing a line: the export's
// refusal line follows it.
inline bool Capable(ApiCall& call, uint32_t cap) {
  if (cap != 0) return true;
  call.ReturnError();
  return false;
}

// The channel once the frame and a check of the family passed; null after a
// refusal line.
inline ChannelRecord* CapableChannel(ApiCall& call, int32_t ch, uint32_t (*check)(const ChannelRecord*)) {
  ChannelRecord* r = LegacyChannel(call, ch);
  return r != nullptr && Capable(call, check(r)) ? r : nullptr;
}

// The play family: CheckPlayCap writes its own line only under a log mask.
ChannelRecord* PlayChannel(ApiCall& call, int32_t ch);
// The record family: CheckRecordCap writes its own line.
ChannelRecord* RecordChannel(ApiCall& call, int32_t ch);
// Voice detection (barge-in): the reporting check writes its own line.
ChannelRecord* VoiceDetectChannel(ApiCall& call, int32_t ch);
// The tone analyser: its check writes its own line.
ChannelRecord* ToneAnalyzeChannel(ApiCall& call, int32_t ch);

inline const char* Shown(const char* text) { return text != nullptr ? text : "NULL"; }

}  // namespace vxq
