// The file-play and play-control exports. Each runs the export frame, then
// the play capability check, then its operation; starts, stops, pauses and
// seeks hold the channel's ChLock around their back end.
#include "vxq_j8/play_api.h"

#include <cstring>

#include "board/board_commands.h"
#include "frame/api/api_call.h"
#include "frame/api/last_error.h"
#include "frame/config/debug_config.h"
#include "frame/events/event_features.h"
#include "frame/tables/channel_record.h"
#include "signal/fsk_tx.h"
#include "voice/codec.h"
#include "voice/file_play.h"
#include "voice/index_play.h"
#include "voice/list_play.h"
#include "voice/mem_blocks.h"
#include "voice/play_control.h"
#include "voice/play_engine.h"

namespace vxq {

namespace {

constexpr uint32_t kNameSize = 260;

// CheckPlayCap through the export's call: its error line only while
// [DebugView] Mask_TqmGetPlayedTime is set.
bool PlayCapOk(ApiCall& call, const ChannelRecord* r, bool alwaysLog = false) {
  if (r->Play.PlayCap != 0) return true;
  SetLastError(ERR_NOT_SUPPORTED, "Play operation not supported!");
  if (alwaysLog || Mask_TqmGetPlayedTime != 0) call.ReturnError();
  return false;
}

// The frame and the capability check; the channel's record, or null.
ChannelRecord* PlayChannel(ApiCall& call, int32_t ch) {
  if (!call.CheckOpen() || !call.CheckCh(ch)) return nullptr;
  ChannelRecord* r = AppChannel(ch);
  return PlayCapOk(call, r) ? r : nullptr;
}

bool BargeInOp(int32_t ch, uint32_t report) { return CheckChEventFeature(ch, EventFeature::kBargeIn, report) != 0; }

// The stop-play flags go to the board again before a play or control operation.
void ReapplyFlags(ChannelRecord* r) {
  SetDtmfStopPlay(r, r->Play.DtmfStopPlay);
  if (BargeInOp(r->AppCh, 0)) SetBargeInStopPlay(r, r->Play.BargeInStopPlay);
}

// The file-control exports: the flags again, then the operation under ChLock.
int32_t ControlExport(ApiCall& call, int32_t ch, uint32_t op, uint32_t value) {
  ChannelRecord* r = PlayChannel(call, ch);
  if (r == nullptr) return -1;
  ReapplyFlags(r);
  uint32_t done;
  {
    plat::CriticalSectionGuard guard(r->Play.ChLock);
    done = ControlFilePlay(r, op, value);
  }
  return done != 0 ? call.Ok() : call.ReturnError();
}

// A value a quiet getter logged, kept per export and channel.
void KeepLogged(uint32_t& slot, uint32_t value) { slot = value; }

}  // namespace

}  // namespace vxq

using namespace vxq;

extern "C" VXQ_API int32_t TqmSetPlayVolume(int32_t ch, int32_t volume) {
  ApiCall call(ChLine(ch), "<API> TqmSetPlayVolume(%d, %d): ", ch, volume);
  ChannelRecord* r = PlayChannel(call, ch);
  if (r == nullptr) return -1;
  return SetChPlayVolume(r, volume) != 0 ? call.Ok() : call.ReturnError();
}

extern "C" VXQ_API int32_t TqmSetPlayGain(int32_t ch, uint16_t gain) {
  ApiCall call(ChLine(ch), "<API> TqmSetPlayGain(%d, %u): ", ch, unsigned(gain));
  ChannelRecord* r = PlayChannel(call, ch);
  if (r == nullptr) return -1;
  const uint8_t data = uint8_t(gain & 0xff);
  if (SendBoardCmd(r->Board, uint16_t(r->BoardCh), BCMD_PLAY_GAIN, &data, 1) == 0) {
    return call.Fail(ERR_HARDWARE, "Setting the play gain failed! gain=%u", unsigned(gain));
  }
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmSetDtmfStopPlay(int32_t ch, uint32_t flag) {
  ApiCall call(ChLine(ch), "<API> TqmSetDtmfStopPlay(%d, %u): ", ch, flag);
  ChannelRecord* r = PlayChannel(call, ch);
  if (r == nullptr) return -1;
  r->Play.DtmfStopPlay = flag;
  SetDtmfStopPlay(r, flag);
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmGetDtmfStopPlayFlag(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmGetDtmfStopPlayFlag(%d): ", ch);
  ChannelRecord* r = PlayChannel(call, ch);
  if (r == nullptr) return -1;
  return call.ReturnInt(int32_t(r->Play.DtmfStopPlay));
}

extern "C" VXQ_API int32_t TqmSetBargeinStopPlay(int32_t ch, uint32_t flag) {
  ApiCall call(ChLine(ch), "<API> TqmSetBargeinStopPlay(%d, %u): ", ch, flag);
  ChannelRecord* r = PlayChannel(call, ch);
  if (r == nullptr || !BargeInOp(ch, 1)) return -1;  // the check writes its own line
  r->Play.BargeInStopPlay = flag;
  SetBargeInStopPlay(r, flag);
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmGetBargeinStopPlayFlag(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmGetBargeinStopPlayFlag(%d): ", ch);
  ChannelRecord* r = PlayChannel(call, ch);
  if (r == nullptr || !BargeInOp(ch, 1)) return -1;
  return call.ReturnInt(int32_t(r->Play.BargeInStopPlay));
}

extern "C" VXQ_API int32_t TqmSetDTMFStopPlayCharSet(int32_t ch, const char* charSet) {
  ApiCall call(ChLine(ch), "<API> TqmSetDTMFStopPlayCharSet(%d, %s): ", ch, charSet != nullptr ? charSet : "NULL");
  ChannelRecord* r = PlayChannel(call, ch);
  if (r == nullptr) return -1;
  if (charSet == nullptr) return call.FailText("Invalid parameter: DtmfCharSet is NULL!");
  if (std::strlen(charSet) >= kDtmfStopSetSize) {
    return call.Fail(ERR_PARAM, "Invalid Parameter ch %d, lpstrDtmfCharSet %s", ch, charSet);
  }
  const int32_t result = SetDTMFStopPlayCharSet(r, charSet);
  if (result == -1) return call.ReturnError();
  return call.ReturnInt(result);
}

extern "C" VXQ_API int32_t TqmGetDTMFStopPlayCharSet(int32_t ch, char* charSet) {
  ApiCall call(ChLine(ch), "<API> TqmGetDTMFStopPlayCharSet(%d): ", ch);
  ChannelRecord* r = PlayChannel(call, ch);
  if (r == nullptr) return -1;
  if (charSet == nullptr) return call.Fail(ERR_PARAM, "Invalid parameter: DtmfCharSet is NULL!");
  const int32_t n = GetDTMFStopPlayCharSet(r, charSet);
  if (call.Logging()) {
    if (n < 0) {
      call.Finish("return=ERROR ");
    } else {
      call.Finish("return=%d: CharSet=%s", n, charSet);
    }
  }
  return n;
}

extern "C" VXQ_API int32_t TqmPlayFile(int32_t ch, const char* fileName, int32_t format, uint32_t start,
                                       int32_t length) {
  if (fileName != nullptr && std::strlen(fileName) >= kNameSize) {
    SetLastError(ERR_PARAM, "Length of pszFileName must less than %d", int(kNameSize));
    return -1;
  }
  ApiCall call(ChLine(ch), "<API> TqmPlayFile(%d, %s, %d, %ld, %ld): ", ch,
               fileName != nullptr ? fileName : "NULL", format, long(start), long(length));
  ChannelRecord* r = PlayChannel(call, ch);
  if (r == nullptr) return -1;
  if (fileName == nullptr) return call.Fail(ERR_PARAM, "parameter pszFileName invalid!");
  // The output is taken: no line, as the check sets only the text.
  if (r->ExclusiveOutputCap != 0 && CheckChOutputIdle(r, OUTPUT_FOR_PLAY) == 0) return -1;
  ReapplyFlags(r);
  if (format == kCodecG729ATag16) format = CODEC_G729A;
  uint32_t started;
  {
    plat::CriticalSectionGuard guard(r->Play.ChLock);
    started = StartFilePlay(r, fileName, format, start, length);
  }
  return started != 0 ? call.Ok() : call.ReturnError();
}

extern "C" VXQ_API int32_t TqmStopPlay(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmStopPlay(%d): ", ch);
  ChannelRecord* r = PlayChannel(call, ch);
  if (r == nullptr) return -1;
  uint32_t done = 1;
  {
    plat::CriticalSectionGuard guard(r->Play.ChLock);
    switch (r->Play.PlayType) {
      case PLAY_FILE:
      case PLAY_FILE_PAUSED:
        done = StopFilePlay(r, CHKPLAY_APPLICATION_END, 1);
        break;
      case PLAY_FILE_LIST:
        done = StopFileListPlay(r, CHKPLAY_APPLICATION_END);
        break;
      case PLAY_INDEX:
        done = StopPlayIndex(r, CHKPLAY_APPLICATION_END);
        break;
      case PLAY_MEMORY:
        done = StopMemPlay(r, CHKPLAY_APPLICATION_END, 1);
        break;
      case PLAY_MEMORY_LIST:
        done = StopMemListPlay(r, CHKPLAY_APPLICATION_END);
        break;
      case PLAY_MEMORY_BLOCKS:
        done = EndMemBlockPlay(r, CHKPLAY_APPLICATION_END);
        break;
      case PLAY_FSK:
        StopSendFsk(r);
        break;
      default:
        return call.Fail(ERR_STATE, "Channel is not in playing state!");
    }
  }
  return done != 0 ? call.Ok() : call.ReturnError();
}

namespace {

int32_t StopFileExport(ApiCall& call, int32_t ch, uint32_t post) {
  ChannelRecord* r = PlayChannel(call, ch);
  if (r == nullptr) return -1;
  uint32_t done;
  {
    plat::CriticalSectionGuard guard(r->Play.ChLock);
    done = StopFilePlay(r, CHKPLAY_APPLICATION_END, post);
  }
  return done != 0 ? call.Ok() : call.ReturnError();
}

}  // namespace

extern "C" VXQ_API int32_t TqmStopPlayFile(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmStopPlayFile(%d): ", ch);
  return StopFileExport(call, ch, 1);
}

extern "C" VXQ_API int32_t TqmStopPlayFileEx(int32_t ch, uint32_t flags) {
  ApiCall call(ChLine(ch), "<API> TqmStopPlayFileEx(%d, 0x%x): ", ch, flags);
  return StopFileExport(call, ch, 0);
}

extern "C" VXQ_API int32_t TqmPausePlay(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmPausePlay(%d): ", ch);
  ChannelRecord* r = PlayChannel(call, ch);
  if (r == nullptr) return -1;
  uint32_t done;
  {
    plat::CriticalSectionGuard guard(r->Play.ChLock);
    done = PauseFilePlay(r);
  }
  return done != 0 ? call.Ok() : call.ReturnError();
}

extern "C" VXQ_API int32_t TqmRestartPlay(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmRestartPlay(%d): ", ch);
  return ControlExport(call, ch, FILE_RESUME, 0);
}
extern "C" VXQ_API int32_t TqmFastFwdPlay(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmFastFwdPlay(%d): ", ch);
  return ControlExport(call, ch, FILE_FAST_FWD, 0);
}
extern "C" VXQ_API int32_t TqmFastBwdPlay(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmFastBwdPlay(%d): ", ch);
  return ControlExport(call, ch, FILE_FAST_BWD, 0);
}
extern "C" VXQ_API int32_t TqmSetPlayTime(int32_t ch, uint32_t ms) {
  ApiCall call(ChLine(ch), "<API> TqmSetPlayTime(%d, %u): ", ch, ms);
  return ControlExport(call, ch, FILE_SET_TIME, ms);
}
extern "C" VXQ_API int32_t TqmSetPlayPrct(int32_t ch, uint32_t percent) {
  ApiCall call(ChLine(ch), "<API> TqmSetPlayPrct(%d, %u): ", ch, percent);
  return ControlExport(call, ch, FILE_SET_PRCT, percent);
}

namespace {

// The played-time getters: the line only with [DebugView] Mask_TqmGetPlayedTime.
uint32_t PlayedTimeExport(ApiCall& call, int32_t ch, uint32_t mode) {
  ChannelRecord* r = PlayChannel(call, ch);
  if (r == nullptr) return uint32_t(-1);
  const uint32_t ms = GetPlayedTime(r, mode);
  if (Mask_TqmGetPlayedTime != 0 && call.Logging()) {
    KeepLogged(mode == 0 ? r->Play.LoggedPlayedTime : r->Play.LoggedPlayedTimeEx, ms);
    call.ReturnUInt(ms);
  }
  return ms;
}

}  // namespace

extern "C" VXQ_API uint32_t TqmGetPlayedTime(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmGetPlayedTime(%d): ", ch);
  return PlayedTimeExport(call, ch, 0);
}

extern "C" VXQ_API uint32_t TqmGetPlayedTimeEx(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmGetPlayedTimeEx(%d): ", ch);
  return PlayedTimeExport(call, ch, 1);
}

extern "C" VXQ_API int32_t TqmGetPlayedPercentage(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmGetPlayedPercentage(%d): ", ch);
  ChannelRecord* r = PlayChannel(call, ch);
  if (r == nullptr) return -1;
  const uint32_t percent = GetPlayedPercentage(r);
  if (Mask_TqmGetPlayedPercentage != 0 && call.Logging()) {
    KeepLogged(r->Play.LoggedPercentage, percent);
    call.ReturnInt(int32_t(percent));
  }
  return int32_t(percent);
}

extern "C" VXQ_API uint32_t TqmGetDataBytesToPlay(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmGetDataBytesToPlay(%d): ", ch);
  ChannelRecord* r = PlayChannel(call, ch);
  if (r == nullptr) return uint32_t(-1);
  return call.ReturnUInt(GetPlayBytesLeft(r));
}

extern "C" VXQ_API int32_t TqmGetPlayingFileInfo(int32_t ch, uint32_t* codec, uint32_t* ms) {
  ApiCall call(ChLine(ch), "<API> TqmGetPlayingFileInfo(%d): ", ch);
  ChannelRecord* r = PlayChannel(call, ch);
  if (r == nullptr) return -1;
  return int32_t(call.ReturnUInt(GetPlayingFileInfo(r, codec, ms)));
}

extern "C" VXQ_API int32_t TqmCheckPlay(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmCheckPlay(%d): ", ch);
  ChannelRecord* r = PlayChannel(call, ch);
  if (r == nullptr) return -1;
  const uint32_t outcome = CheckPlayOutcome(r);
  // Polled: the line only when the outcome changed since it was last written.
  if (call.Logging() && r->Play.LoggedCheckPlay != outcome) {
    KeepLogged(r->Play.LoggedCheckPlay, outcome);
    call.Finish("R=(%d)%s", int32_t(outcome), PlayEndReasonName(outcome));
  }
  return int32_t(outcome);
}

extern "C" VXQ_API int32_t TqmGetPlayType(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmGetPlayType(%d): ", ch);
  ChannelRecord* r = PlayChannel(call, ch);
  if (r == nullptr) return -1;
  return call.ReturnInt(int32_t(GetPlayType(r)));
}

extern "C" VXQ_API int32_t TqmSetHangupStopPlayFlag(int32_t ch, uint32_t flag) {
  ApiCall call(ChLine(ch), "<API> TqmSetHangupStopPlayFlag(%d, %u): ", ch, flag);
  ChannelRecord* r = PlayChannel(call, ch);
  if (r == nullptr) return -1;
  {
    plat::CriticalSectionGuard guard(r->Play.ChLock);  // StopChannelMedia reads it
    r->Play.HangupStopPlay = flag;
  }
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmQueryPlayFormat(int32_t ch, int32_t format) {
  ApiCall call(ChLine(ch), "<API> TqmQueryPlayFormat(%d, %d): ", ch, format);
  // Asked before the API is open too: only the channel and its play capability are checked.
  if (!call.CheckCh(ch)) return 0;
  ChannelRecord* r = AppChannel(ch);
  if (!PlayCapOk(call, r, true)) return 0;
  return call.ReturnInt(QueryPlayFormat(r, format));
}
