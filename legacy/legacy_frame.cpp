#include "legacy/legacy_frame.h"

#include "frame/config/debug_config.h"
#include "signal/tone_analyser.h"
#include "signal/voice_detect.h"
#include "voice/play_control.h"
#include "voice/rec_file.h"

namespace vxq {

ChannelRecord* PlayChannel(ApiCall& call, int32_t ch) {
  ChannelRecord* r = LegacyChannel(call, ch);
  if (r == nullptr || CheckPlayCap(r) != 0) return r;
  // Without the mask the check wrote no line: every refusal here has one.
  if (Mask_TqmGetPlayedTime == 0) call.ReturnError();
  return nullptr;
}

ChannelRecord* RecordChannel(ApiCall& call, int32_t ch) {
  ChannelRecord* r = LegacyChannel(call, ch);
  return r != nullptr && CheckRecordCap(r) != 0 ? r : nullptr;
}

ChannelRecord* VoiceDetectChannel(ApiCall& call, int32_t ch) {
  ChannelRecord* r = LegacyChannel(call, ch);
  return r != nullptr && CheckBargeInOp(r, 1) != 0 ? r : nullptr;
}

ChannelRecord* ToneAnalyzeChannel(ApiCall& call, int32_t ch) {
  ChannelRecord* r = LegacyChannel(call, ch);
  return r != nullptr && CheckToneAnalyzeOp(r) != 0 ? r : nullptr;
}

}  // namespace vxq
