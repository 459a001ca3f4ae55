// The older interface's voice exports: the voice index, recording to a
// file and file and index play, all in u-law. Each is the frame, the
// family's capability check and one operation of the voice engine; play
// starts and controls hand the board the stop-play flags first.
#include <cstring>

#include "frame/api/api_call.h"
#include "frame/api/last_error.h"
#include "frame/config/debug_config.h"
#include "frame/logs/api_log.h"
#include "frame/logs/log_mode.h"
#include "frame/tables/shared_word.h"
#include "legacy/legacy_frame.h"
#include "signal/voice_detect.h"
#include "voice/codec.h"
#include "voice/file_play.h"
#include "voice/index_play.h"
#include "voice/play_control.h"
#include "voice/play_engine.h"
#include "voice/rec_file.h"
#include "voice/record_engine.h"
#include "vxq_j8/legacy_api.h"

namespace vxq {

namespace {

constexpr int32_t kLegacyCodec = CODEC_ULAW;
constexpr uint32_t kNoLimit = 0xFFFFFFFFu;

// The board's stop-play flags before a play: a received digit stops it as
// dtmfStop says, barge-in never (where the channel detects it).
void StopPlayFlags(ChannelRecord* r, uint32_t dtmfStop) {
  SetDtmfStopPlay(r, dtmfStop);
  if (CheckBargeInOp(r, 0) != 0) SetBargeInStopPlay(r, 0);
}

// A channel whose single output is taken by DTMF or a tone cannot play.
bool OutputFree(ApiCall& call, const ChannelRecord* r) {
  if (r->ExclusiveOutputCap == 0 || CheckChOutputIdle(r, OUTPUT_FOR_PLAY) != 0) return true;
  call.ReturnError();
  return false;
}

// The file-control exports: the flags, then the operation under ChLock;
// their outcome is not reported.
void ControlPlay(ApiCall& call, int32_t ch, uint32_t op, uint32_t value) {
  ChannelRecord* r = PlayChannel(call, ch);
  if (r == nullptr) return;
  StopPlayFlags(r, 0);
  {
    plat::CriticalSectionGuard guard(r->Play.ChLock);
    ControlFilePlay(r, op, value);
  }
  call.Ok();
}

// One operation on the channel's play under ChLock, and its outcome.
template <typename Op>
void LockedPlayOp(ApiCall& call, int32_t ch, Op op) {
  ChannelRecord* r = PlayChannel(call, ch);
  if (r == nullptr) return;
  uint32_t ok;
  {
    plat::CriticalSectionGuard guard(r->Play.ChLock);
    ok = op(r);
  }
  Outcome(call, ok != 0);
}

bool NameGiven(ApiCall& call, const char* name) {
  if (name != nullptr) return true;
  call.Fail(ERR_PARAM, "parameter pszFileName invalid!");
  return false;
}

}  // namespace

}  // namespace vxq

using namespace vxq;

// ---- Voice index ----

extern "C" VXQ_API int32_t SetMaxSeg(int32_t count) {
  ApiCall call(PlainLine(), "<API> SetMaxSeg(%ld): ", long(count));
  const uint32_t ok = ResizeIndexSegTable(uint16_t(count));
  Outcome(call, ok != 0);
  return ok != 0 ? 1 : 0;
}

extern "C" VXQ_API void FreeIndexMem(int32_t seg) {
  ApiCall call(PlainLine(), "<API> FreeIndexMem(%ld): ", long(seg));
  if (CheckIndexReady() == 0) {  // code 4 with its text
    call.ReturnError();
    return;
  }
  Outcome(call, FreeIndexSeg(uint16_t(seg)) != 0);
}

extern "C" VXQ_API int32_t LoadIndexFile(int32_t seg, const char* fileName, int32_t offset, int32_t length) {
  ApiCall call(PlainLine(), "<API> LoadIndexFile(%ld,%s,%ld,%ld): ", long(seg), Shown(fileName), long(offset),
               long(length));
  if (CheckIndexReady() == 0) {
    call.ReturnError();
    return 0;
  }
  if (fileName == nullptr) {
    call.Fail(ERR_PARAM, "parameter szFileName invalid!");
    return 0;
  }
  const uint32_t ok =
      LoadIndexSeg(uint16_t(seg), "", kLegacyCodec, fileName, uint32_t(offset), length == 0 ? -1 : length);
  Outcome(call, ok != 0);
  return ok != 0 ? 1 : 0;
}

// ---- Record ----

extern "C" VXQ_API void SetRecVolume(int32_t ch, int32_t volume) {
  ApiCall call(ChLine(ch), "<API> SetRecVolume(%ld,%ld): ", long(ch), long(volume));
  ChannelRecord* r = RecordChannel(call, ch);
  if (r != nullptr) Outcome(call, SetChRecVolume(r, volume) != 0);
}

extern "C" VXQ_API int32_t StartRecordFile(int32_t ch, const char* fileName) {
  ApiCall call(ChLine(ch), "<API> StartRecordFile(%ld,%s): ", long(ch), Shown(fileName));
  ChannelRecord* r = RecordChannel(call, ch);
  if (r == nullptr || !NameGiven(call, fileName)) return 0;
  StoreShared(r->Record.RecOnVoice, 0u);  // records at once
  const uint32_t ok = StartRecToFile(r, fileName, kLegacyCodec, 0, kNoLimit, 0, REC_LIMIT_BYTES, nullptr, nullptr, 0);
  Outcome(call, ok != 0);
  return ok != 0 ? 1 : 0;
}

extern "C" VXQ_API void StopRecordFile(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> StopRecordFile(%ld): ", long(ch));
  ChannelRecord* r = RecordChannel(call, ch);
  if (r == nullptr) return;
  RecordBlock& rec = r->Record;
  {
    plat::CriticalSectionGuard guard(rec.RecFileLock);
    // A recording to memory keeps its own end reason.
    const uint32_t type = LoadRecType(rec);
    if (type == REC_FILE || type == REC_FILE_PAUSED) {
      rec.RecEndReason = RECEND_APPLICATION;
      StopRecToFile(r, 1);
    }
  }
  call.Ok();
}

extern "C" VXQ_API void PauseRecord(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> PauseRecord(%ld): ", long(ch));
  ChannelRecord* r = RecordChannel(call, ch);
  if (r != nullptr) Outcome(call, PauseRecToFile(r) != 0);
}

extern "C" VXQ_API void RestartRecord(int32_t ch) {
  if (ApiLogOn() && FormApiHead("<API> RestartRecord(%ld): ------>", long(ch))) {
    WriteChApiLog(ch, ThreadApiLogBuffers().line);
  }
  ApiCall call(ChLine(ch), "<API> RestartRecord(%ld): ", long(ch));
  ChannelRecord* r = RecordChannel(call, ch);
  if (r != nullptr) Outcome(call, RestartRecToFile(r) != 0);
}

extern "C" VXQ_API uint32_t GetRecordTime(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> GetRecordTime(%ld): ", long(ch));
  ChannelRecord* r = RecordChannel(call, ch);
  if (r == nullptr) return 0;
  const uint32_t ms = GetRecToFileTime(r);
  if (Mask_TqmGetRecTime != 0 && ms != r->LegacyLoggedRecTime) {
    r->LegacyLoggedRecTime = ms;
    call.ReturnUInt(ms);
  }
  return ms;
}

// ---- Play ----

extern "C" VXQ_API void SetPlayVolume(int32_t ch, int32_t volume) {
  ApiCall call(ChLine(ch), "<API> SetPlayVolume(%ld,%ld): ", long(ch), long(volume));
  ChannelRecord* r = PlayChannel(call, ch);
  if (r != nullptr) Outcome(call, SetChPlayVolume(r, volume) != 0);
}

extern "C" VXQ_API void DTMFStop(int32_t ch, int32_t flag) {
  ApiCall call(ChLine(ch), "<API> DTMFStop(%ld, %ld): ", long(ch), long(flag));
  ChannelRecord* r = PlayChannel(call, ch);
  if (r == nullptr) return;
  r->Play.IndexDtmfStopPlay = uint32_t(flag);
  SetDtmfStopPlay(r, uint32_t(flag));
  call.Ok();
}

extern "C" VXQ_API uint32_t CheckPlayingEnd(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> CheckPlayingEnd(%ld): ", long(ch));
  ChannelRecord* r = PlayChannel(call, ch);
  if (r == nullptr) return 1;
  uint32_t result = 0;
  {
    // The end of a play is written under the channel's lock.
    plat::CriticalSectionGuard guard(r->Play.ChLock);
    if (r->Play.PlayType == PLAY_IDLE) {
      const uint32_t reason = r->Play.PlayEndReason;
      result = reason == CHKPLAY_PLAYING ? 0 : reason == CHKPLAY_DTMF_END ? 2 : 1;
    }
  }
  return call.ReturnUInt(result);
}

extern "C" VXQ_API uint32_t GetPlayPercent(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> GetPlayPercent(%ld): ", long(ch));
  ChannelRecord* r = PlayChannel(call, ch);
  if (r == nullptr) return 0;
  const uint32_t percentage = GetPlayedPercentage(r);
  return Mask_TqmGetPlayedPercentage != 0 ? call.ReturnUInt(percentage) : percentage;
}

extern "C" VXQ_API uint32_t GetPlayTime(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> GetPlayTime(%ld): ", long(ch));
  ChannelRecord* r = PlayChannel(call, ch);
  if (r == nullptr) return 0;
  const uint32_t ms = GetPlayedTime(r, 0);
  return Mask_TqmGetPlayedTime != 0 ? call.ReturnUInt(ms) : ms;
}

extern "C" VXQ_API uint32_t StartPlayFile(int32_t ch, const char* fileName) {
  ApiCall call(ChLine(ch), "<API> StartPlayFile(%ld, %s): ", long(ch), Shown(fileName));
  ChannelRecord* r = PlayChannel(call, ch);
  if (r == nullptr || !NameGiven(call, fileName) || !OutputFree(call, r)) return 0;
  StopPlayFlags(r, 0);
  uint32_t started;
  {
    plat::CriticalSectionGuard guard(r->Play.ChLock);
    started = StartFilePlay(r, fileName, kLegacyCodec, 0, -1);
  }
  return call.ReturnUInt(started != 0 ? 1 : 0);
}

extern "C" VXQ_API void StopPlayFile(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> StopPlayFile(%ld): ", long(ch));
  LockedPlayOp(call, ch, [](ChannelRecord* r) { return StopFilePlay(r, CHKPLAY_APPLICATION_END, 1); });
}

extern "C" VXQ_API void PausePlay(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> PausePlay(%ld): ", long(ch));
  LockedPlayOp(call, ch, [](ChannelRecord* r) { return PauseFilePlay(r); });
}

extern "C" VXQ_API void RestartPlay(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> RestartPlay(%ld): ", long(ch));
  ControlPlay(call, ch, FILE_RESUME, 0);
}

extern "C" VXQ_API void FastPlay(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> FastPlay(%ld): ", long(ch));
  ControlPlay(call, ch, FILE_FAST_FWD, 0);
}

extern "C" VXQ_API void BackPlay(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> BackPlay(%ld): ", long(ch));
  ControlPlay(call, ch, FILE_FAST_BWD, 0);
}

extern "C" VXQ_API void SetPlayPercent(int32_t ch, int32_t percentage) {
  ApiCall call(ChLine(ch), "<API> SetPlayPercent(%ld, %ld): ", long(ch), long(percentage));
  ControlPlay(call, ch, FILE_SET_PRCT, uint32_t(percentage));
}

extern "C" VXQ_API void SetPlayTime(int32_t ch, int32_t ms) {
  ApiCall call(ChLine(ch), "<API> SetPlayTime(%ld, %ld): ", long(ch), long(ms));
  ControlPlay(call, ch, FILE_SET_TIME, uint32_t(ms));
}

extern "C" VXQ_API void PlayIndex(int32_t ch, const char* indexString) {
  ApiCall call(ChLine(ch), "<API> PlayIndex(%ld, %s) ", long(ch), Shown(indexString));
  ChannelRecord* r = PlayChannel(call, ch);
  if (r == nullptr || !OutputFree(call, r)) return;
  if (indexString == nullptr) {
    call.Fail(ERR_PARAM, "Invalid parameter: index string is NULL!");
    return;
  }
  StopPlayFlags(r, r->Play.IndexDtmfStopPlay);
  {
    plat::CriticalSectionGuard guard(r->Play.ChLock);
    StartPlayIndexString(r, indexString);
  }
  call.Ok();
}

extern "C" VXQ_API void StopIndex(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> StopIndex(%ld): ", long(ch));
  LockedPlayOp(call, ch, [](ChannelRecord* r) { return StopPlayIndex(r, CHKPLAY_APPLICATION_END); });
}
