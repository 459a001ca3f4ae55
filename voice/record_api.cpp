// The record-to-file and record-control exports. Each runs the export
// frame, then the record capability check (the AGC and mixer exports theirs),
// then its operation; the stop holds RecFileLock around its back end.
#include "vxq_j8/record_api.h"

#include <cstring>

#include "board/hw_wrappers.h"
#include "frame/api/api_call.h"
#include "frame/api/last_error.h"
#include "frame/config/debug_config.h"
#include "frame/tables/channel_record.h"
#include "platform/format.h"
#include "voice/codec.h"
#include "voice/rec_file.h"
#include "voice/record_engine.h"

namespace vxq {

namespace {

// The numbers the public header names are the ones the code uses.
static_assert(TQM_FORMAT_PCM8 == CODEC_PCM8 && TQM_FORMAT_PCM16 == CODEC_PCM16 && TQM_FORMAT_ALAW == CODEC_ALAW &&
              TQM_FORMAT_ULAW == CODEC_ULAW && TQM_FORMAT_IMA_ADPCM == CODEC_IMA_ADPCM &&
              TQM_FORMAT_OKI_ADPCM == CODEC_OKI_ADPCM && TQM_FORMAT_GSM610 == CODEC_GSM610 &&
              TQM_FORMAT_MP3 == CODEC_MP3 && TQM_FORMAT_G729A == CODEC_G729A &&
              TQM_FORMAT_G729A_TAG == kCodecG729ATag16);
static_assert(TQM_REC_LIMIT_BYTES == REC_LIMIT_BYTES && TQM_REC_LIMIT_TIME == REC_LIMIT_TIME);

constexpr uint32_t kNameSize = 260;
constexpr uint32_t kNoTimeLimit = 0x20000000;  // ms; at or above it a time limit is no limit
constexpr uint32_t kMaxStopRecChars = 18;

// The frame and the record capability check; the channel's record, or null.
ChannelRecord* CapChannel(ApiCall& call, ChannelRecord* r, uint32_t cap) {
  if (cap != 0) return r;
  call.Fail(ERR_NOT_SUPPORTED, "Operation not supported by specified channel!");
  return nullptr;
}

ChannelRecord* RecChannel(ApiCall& call, int32_t ch) {
  if (!call.CheckOpen() || !call.CheckCh(ch)) return nullptr;
  ChannelRecord* r = AppChannel(ch);
  return CapChannel(call, r, r->Record.RecCap);
}

ChannelRecord* AgcChannel(ApiCall& call, int32_t ch) {
  if (!call.CheckOpen() || !call.CheckCh(ch)) return nullptr;
  ChannelRecord* r = AppChannel(ch);
  return CapChannel(call, r, r->Record.RecAgcCap);
}

bool NameTooLong(const char* name) {
  if (name == nullptr || std::strlen(name) < kNameSize) return false;
  SetLastError(ERR_PARAM, "Length of pszFileName must less than %d", int32_t(kNameSize));
  return true;
}

uint32_t TimeLimitOf(uint32_t limitMode, uint32_t timeLimit) {
  return limitMode == REC_LIMIT_TIME && timeLimit >= kNoTimeLimit ? 0xFFFFFFFFu : timeLimit;
}

int32_t StartExport(ApiCall& call, ChannelRecord* r, const char* name, int32_t format, uint32_t start, uint32_t bytes,
                    uint32_t time, uint32_t mode, RecDataCallback plain, RecDataCallbackUser withUser,
                    uintptr_t user) {
  if (format == kCodecG729ATag16) format = CODEC_G729A;
  StoreShared(r->Record.RecOnVoice, 0u);
  const uint32_t ok =
      StartRecToFile(r, name, format, start, bytes, TimeLimitOf(mode, time), mode, plain, withUser, user);
  return ok != 0 ? call.Ok() : call.ReturnError();
}

}  // namespace

}  // namespace vxq

using namespace vxq;

extern "C" VXQ_API int32_t TqmRecToFile(int32_t ch, const char* fileName, int32_t format, uint32_t startPos,
                                        uint32_t byteLimit, uint32_t timeLimit, uint32_t limitMode) {
  if (NameTooLong(fileName)) return -1;
  ApiCall call(ChLine(ch), "<API> TqmRecToFile(%d, %s, %d, %ld, %ld, %ld, %d): ", ch,
               fileName != nullptr ? fileName : "(null)", format, long(startPos), long(byteLimit), long(timeLimit),
               int32_t(limitMode));
  ChannelRecord* r = RecChannel(call, ch);
  if (r == nullptr) return -1;
  return StartExport(call, r, fileName, format, startPos, byteLimit, timeLimit, limitMode, nullptr, nullptr, 0);
}

extern "C" VXQ_API int32_t TqmRecToFileA(int32_t ch, const char* fileName, int32_t format, uint32_t startPos,
                                         uint32_t byteLimit, uint32_t timeLimit, uint32_t limitMode,
                                         TqmRecDataCallback callback) {
  if (NameTooLong(fileName)) return -1;
  ApiCall call(ChLine(ch), "<API> TqmRecToFileA(%d, %s, %d, %ld, %ld, %ld, %d, %08x): ", ch,
               fileName != nullptr ? fileName : "(null)", format, long(startPos), long(byteLimit), long(timeLimit),
               int32_t(limitMode), unsigned(reinterpret_cast<uintptr_t>(callback)));
  ChannelRecord* r = RecChannel(call, ch);
  if (r == nullptr) return -1;
  return StartExport(call, r, fileName, format, startPos, byteLimit, timeLimit, limitMode, callback, nullptr, 0);
}

extern "C" VXQ_API int32_t TqmRecToFileB(int32_t ch, const char* fileName, int32_t format, uint32_t startPos,
                                         uint32_t byteLimit, uint32_t timeLimit, uint32_t limitMode,
                                         TqmRecDataCallbackUser callback, uintptr_t user) {
  ApiCall call(ChLine(ch), "<API> TqmRecToFileB(%d, %s, %d, %ld, %ld, %ld, %d, %08x, %08x): ", ch,
               fileName != nullptr ? fileName : "(null)", format, long(startPos), long(byteLimit), long(timeLimit),
               int32_t(limitMode), unsigned(reinterpret_cast<uintptr_t>(callback)), unsigned(user));
  ChannelRecord* r = RecChannel(call, ch);
  if (r == nullptr) return -1;
  return StartExport(call, r, fileName, format, startPos, byteLimit, timeLimit, limitMode, nullptr, callback, user);
}

extern "C" VXQ_API int32_t TqmRecToFileEx(int32_t ch, const char* fileName, int32_t format, uint32_t startPos,
                                          uint32_t byteLimit, uint32_t timeLimit, uint32_t limitMode,
                                          int32_t onVoice, int32_t preVoiceMs) {
  if (NameTooLong(fileName)) return -1;
  ApiCall call(ChLine(ch), "<API> TqmRecToFileEx(%d, %s, %d, %ld, %ld, %ld, %d, %d, %ld): ", ch,
               fileName != nullptr ? fileName : "(null)", format, long(startPos), long(byteLimit), long(timeLimit),
               int32_t(limitMode), onVoice, long(preVoiceMs));
  ChannelRecord* r = RecChannel(call, ch);
  if (r == nullptr) return -1;
  RecordBlock& rec = r->Record;
  {
    plat::CriticalSectionGuard guard(rec.RecFileLock);
    StoreShared(rec.RecVoiceSeen, 0u);
    StoreShared(rec.RecOnVoice, uint32_t(onVoice));
    if (onVoice != 0) rec.RecPreVoiceTime = uint32_t(preVoiceMs < 0 ? 0 : preVoiceMs);
  }
  const int32_t codec = format == -1 ? int32_t(rec.DefaultRecCodec) : format;
  if (codec != CODEC_ALAW && codec != CODEC_ULAW && codec != CODEC_IMA_ADPCM) {
    return call.Fail(ERR_NOT_SUPPORTED, "nFormat=%d not supported", format);
  }
  const uint32_t ok = StartRecToFile(r, fileName, format, startPos, byteLimit, TimeLimitOf(limitMode, timeLimit),
                                     limitMode, nullptr, nullptr, 0);
  return ok != 0 ? call.Ok() : call.ReturnError();
}

extern "C" VXQ_API int32_t TqmStopRecToFile(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmStopRecToFile(%d): ", ch);
  ChannelRecord* r = RecChannel(call, ch);
  if (r == nullptr) return -1;
  RecordBlock& rec = r->Record;
  plat::CriticalSectionGuard guard(rec.RecFileLock);
  const uint32_t type = LoadRecType(rec);
  if (type != REC_FILE && type != REC_FILE_PAUSED) {
    return call.Fail(ERR_STATE, "channel is not recording To File!");
  }
  rec.RecEndReason = RECEND_APPLICATION;
  StopRecToFile(r, 1);
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmPauseRecToFile(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmPauseRecToFile(%d): ", ch);
  ChannelRecord* r = RecChannel(call, ch);
  if (r == nullptr) return -1;
  return PauseRecToFile(r) != 0 ? call.Ok() : call.ReturnError();
}

extern "C" VXQ_API int32_t TqmRestartRecToFile(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmRestartRecToFile(%d): ", ch);
  ChannelRecord* r = RecChannel(call, ch);
  if (r == nullptr) return -1;
  return RestartRecToFile(r) != 0 ? call.Ok() : call.ReturnError();
}

extern "C" VXQ_API uint32_t TqmGetRecTime(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmGetRecTime(%d): ", ch);
  ChannelRecord* r = RecChannel(call, ch);
  if (r == nullptr) return uint32_t(-1);
  uint32_t ms;
  {
    plat::CriticalSectionGuard guard(r->Record.RecFileLock);
    ms = GetRecToFileTime(r);
  }
  return Mask_TqmGetRecTime != 0 ? call.ReturnUInt(ms) : ms;
}

extern "C" VXQ_API int32_t TqmGetDataBytesToRecord(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmGetDataBytesToRecord(%d): ", ch);
  ChannelRecord* r = RecChannel(call, ch);
  if (r == nullptr) return -1;
  plat::CriticalSectionGuard guard(r->Record.RecFileLock);
  return call.ReturnInt(int32_t(GetRecByteCount(r)));
}

extern "C" VXQ_API int32_t TqmChkRecToFile(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmChkRecToFile(%d): ", ch);
  ChannelRecord* r = RecChannel(call, ch);
  if (r == nullptr) return -1;
  plat::CriticalSectionGuard guard(r->Record.RecFileLock);
  return call.ReturnInt(int32_t(ChkRecToFile(r)));
}

extern "C" VXQ_API int32_t TqmCheckRecord(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmCheckRecord(%d): ", ch);
  ChannelRecord* r = RecChannel(call, ch);
  if (r == nullptr) return -1;
  plat::CriticalSectionGuard guard(r->Record.RecFileLock);
  return call.ReturnInt(int32_t(r->Record.RecEndReason));
}

extern "C" VXQ_API int32_t TqmGetRecType(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmGetRecType(%d): ", ch);
  ChannelRecord* r = RecChannel(call, ch);
  if (r == nullptr) return -1;
  return call.ReturnInt(int32_t(GetRecType(r)));
}

extern "C" VXQ_API int32_t TqmSetRecVolume(int32_t ch, int32_t volume) {
  ApiCall call(ChLine(ch), "<API> TqmSetRecVolume(%d, %d): ", ch, volume);
  ChannelRecord* r = RecChannel(call, ch);
  if (r == nullptr) return -1;
  return SetChRecVolume(r, volume) != 0 ? call.Ok() : call.ReturnError();
}

extern "C" VXQ_API int32_t TqmSetRecAGC(int32_t ch, int32_t on) {
  // The separator is the full-width comma of the GB2312 code page.
  ApiCall call(ChLine(ch), "<API> TqmSetRecAGC(%d\xA3\xAC%d): ", ch, on);
  ChannelRecord* r = AgcChannel(call, ch);
  if (r == nullptr) return -1;
  SetChRecAGC(r, uint32_t(on));
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmGetRecAGCSwitch(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmGetRecAGCSwitch(%d): ", ch);
  ChannelRecord* r = AgcChannel(call, ch);
  if (r == nullptr) return -1;
  return call.ReturnInt(int32_t(GetChRecAGCSwitch(r)));
}

extern "C" VXQ_API int32_t TqmQueryOpRecMixer(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmQueryOpRecMixer(%d): ", ch);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  return call.ReturnInt(int32_t(CheckRecMixerCap(AppChannel(ch))));
}

extern "C" VXQ_API int32_t TqmSetRecMixer(int32_t ch, uint32_t enable, int32_t volume) {
  ApiCall call(ChLine(ch), "<API> TqmSetRecMixer(%d, %d, %d): ", ch, int32_t(enable), volume);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  ChannelRecord* r = AppChannel(ch);
  if (CheckRecMixerCap(r) == 0) return -1;
  SetChRecMixer(r, enable, volume);
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmGetRecMixerState(int32_t ch, uint32_t* enable, int32_t* volume) {
  ApiCall call(ChLine(ch), "<API> TqmGetRecMixerState(%d, 0x%08lx, 0x%08lx): ", ch,
               static_cast<unsigned long>(reinterpret_cast<uintptr_t>(enable)),
               static_cast<unsigned long>(reinterpret_cast<uintptr_t>(volume)));
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  ChannelRecord* r = AppChannel(ch);
  if (CheckRecMixerCap(r) == 0) return -1;
  uint32_t e = 0;
  int32_t v = 0;
  GetChRecMixer(r, &e, &v);
  if (enable != nullptr) *enable = e;
  if (volume != nullptr) *volume = v;
  call.Finish("return=OK, EnRecMixer=%d, MixerVlm=%d", int32_t(e), v);
  return 0;
}

extern "C" VXQ_API int32_t TqmSetTruncateTail(int32_t ch, uint32_t ms) {
  ApiCall call(ChLine(ch), "<API> TqmSetTruncateTail(%d, %ld): ", ch, long(ms));
  ChannelRecord* r = RecChannel(call, ch);
  if (r == nullptr) return -1;
  plat::CriticalSectionGuard guard(r->Record.RecFileLock);
  return call.ReturnInt(int32_t(SetTruncateTail(r, ms)));
}

extern "C" VXQ_API uint32_t TqmGetTruncateTailTime(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmGetTruncateTailTime(%d): ", ch);
  ChannelRecord* r = RecChannel(call, ch);
  if (r == nullptr) return uint32_t(-1);
  return call.ReturnUInt(GetTruncateTail(r));
}

extern "C" VXQ_API int32_t TqmSetDTMFStopRecCharSet(int32_t ch, const char* chars) {
  ApiCall call(ChLine(ch), "<API> TqmSetDTMFStopRecCharSet(%d, %s): ", ch, chars != nullptr ? chars : "(null)");
  ChannelRecord* r = RecChannel(call, ch);
  if (r == nullptr) return -1;
  if (chars == nullptr) return call.FailText("Invalid parameter: DtmfCharSet is NULL!");
  if (std::strlen(chars) > kMaxStopRecChars) return call.FailText("Invalid parameter: length of CharSet must <19");
  plat::CopyText(r->Record.DtmfStopRecChars, sizeof r->Record.DtmfStopRecChars, chars);
  const int32_t done = HwSetDTMFStopRecCharSet(r->Board, int32_t(r->BoardCh), chars);
  return call.ReturnInt(done == 1 ? 0 : -1);
}

extern "C" VXQ_API int32_t TqmGetDTMFStopRecCharSet(int32_t ch, char* chars) {
  ApiCall call(ChLine(ch), "<API> TqmGetDTMFStopRecCharSet(%d, 0x%08lx): ", ch,
               static_cast<unsigned long>(reinterpret_cast<uintptr_t>(chars)));
  ChannelRecord* r = RecChannel(call, ch);
  if (r == nullptr) return -1;
  if (chars == nullptr) return call.FailText("Invalid parameter: DtmfCharSet is NULL!");
  const int32_t got = HwGetDTMFStopRecCharSet(r->Board, int32_t(r->BoardCh), chars);
  if (got < 0) {
    call.Finish("return=ERROR");
  } else {
    call.Finish("return=%d: CharSet=%s", got, chars);
  }
  return got;
}

extern "C" VXQ_API int32_t TqmSetHangupStopRecFlag(int32_t ch, uint32_t flag) {
  ApiCall call(ChLine(ch), "<API> TqmSetHangupStopRecFlag(%d, %d): ", ch, int32_t(flag));
  ChannelRecord* r = RecChannel(call, ch);
  if (r == nullptr) return -1;
  r->Record.HangupStopRecord = flag;
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmQueryRecFormat(int32_t ch, int32_t format) {
  ApiCall call(ChLine(ch), "<API> TqmQueryRecFormat(%d ,%d): ", ch, format);
  if (!call.CheckCh(ch)) return 0;
  ChannelRecord* r = CapChannel(call, AppChannel(ch), AppChannel(ch)->Record.RecCap);
  if (r == nullptr) return 0;
  return call.ReturnInt(int32_t(QueryRecFormat(r, format)));
}
