// The settings on a channel's recording, its capability checks, the record
// formats it supports and the monitored-pair rule of monitoring boards.
#include <algorithm>

#include "board/board_play_record.h"
#include "board/hw_wrappers.h"
#include "frame/api/last_error.h"
#include "frame/config/system_config.h"
#include "frame/logs/api_log.h"
#include "frame/logs/log_mode.h"
#include "frame/tables/board_table.h"
#include "monitor/monitor_seams.h"
#include "monitor/spy_frame_path.h"
#include "switching/bus_link.h"
#include "voice/codec.h"
#include "voice/rec_file.h"
#include "voice/record_engine.h"

namespace vxq {

namespace {

constexpr char kNotOnChannel[] = "Operation not supported by specified channel!";

bool MaskBitOn(int bit) { return (GsmCodecEnable & (1 << bit)) != 0; }

uint32_t CapOrError(uint32_t cap, bool log) {
  if (cap != 0) return cap;
  SetLastError(ERR_NOT_SUPPORTED, kNotOnChannel);
  if (log && ApiLogOn()) LogLineChReturnError();
  return 0;
}

}  // namespace

uint32_t CheckRecordCap(const ChannelRecord* ch) { return CapOrError(ch->Record.RecCap, true); }
uint32_t CheckRecMixerCap(const ChannelRecord* ch) { return CapOrError(ch->Record.RecMixerCap, false); }
uint32_t CheckRecAgcCap(const ChannelRecord* ch) { return CapOrError(ch->Record.RecAgcCap, true); }

uint32_t SetChRecVolume(ChannelRecord* ch, int32_t volume) {
  if (volume < -7 || volume > 6) {
    SetLastError(ERR_PARAM, "Parameter out of range! RecordVolume=%d", volume);
    return 0;
  }
  SetBoardRecVolume(ch->Board, int32_t(ch->BoardCh), volume);
  return 1;
}

void SetChRecMixer(ChannelRecord* ch, uint32_t enable, int32_t volume) {
  HwSetRecMixer(ch->Board, int32_t(ch->BoardCh), int32_t(enable), volume);
  ch->Record.EnRecMixer = enable;
  ch->Record.MixerVlm = volume;
}

void GetChRecMixer(const ChannelRecord* ch, uint32_t* enable, int32_t* volume) {
  if (enable != nullptr) *enable = ch->Record.EnRecMixer;
  if (volume != nullptr) *volume = ch->Record.MixerVlm;
}

uint32_t GetRecType(const ChannelRecord* ch) { return LoadRecType(ch->Record) & 0xffff; }

void SetChRecAGC(ChannelRecord* ch, uint32_t on) {
  ch->Record.RecAgcSwitch = on;
  SetBoardRecAGC(ch->Board, int32_t(ch->BoardCh), int32_t(on));
}

uint32_t GetChRecAGCSwitch(ChannelRecord* ch) { return uint32_t(GetBoardRecAGCSwitch(ch->Board, int32_t(ch->BoardCh))); }

uint32_t SetTruncateTail(ChannelRecord* ch, uint32_t ms) {
  ch->Record.RecTruncateTail = ms;
  return 0;
}

uint32_t GetTruncateTail(const ChannelRecord* ch) { return ch->Record.RecTruncateTail; }

uint32_t CheckMonitoredPairRecord(ChannelRecord* ch, uint32_t codec) {
  // Every monitoring board of ours records both directions of a circuit
  // apart, so each is held to the rule for the codecs the rule names.
  const BoardRecord& board = BoardTable[ch->Board];
  if (board.SpyFlag == 0) return 1;
  if (codec != uint32_t(CODEC_GSM610) && codec != uint32_t(CODEC_G729A) && codec != uint32_t(CODEC_MP3)) return 1;
  int32_t forward = -1;
  int32_t backward = -1;
  const int32_t cic = MonitoredCircuitOf(ch, &forward, &backward);
  if (cic < 0) {
    SetLastError(ERR_FILE, "It is not support. The channel is not on a monitored link! ch=%d", ch->AppCh);
    return 0;
  }
  if (CheckSpyCic(cic) == 0) return 0;
  const int32_t partnerCh = forward == ch->AppCh ? backward : forward;
  ChannelRecord* partner = partnerCh >= 0 ? AppChannel(partnerCh) : nullptr;
  if (partner != nullptr && LoadRecType(partner->Record) != REC_NONE) {
    SetLastError(ERR_PARAM, "It is not support. This Cic is busy recording!.");
    return 0;
  }
  const RecordBlock& r = ch->Record;
  if (r.EnRecMixer != 0 && r.MixerVlm >= -6 && partnerCh >= 0 && HearsChannel(ch, partnerCh)) {
    SetChRecMixer(ch, 1, r.MixerVlm);
  }
  return 1;
}

uint32_t QueryRecFormat(const ChannelRecord* ch, int32_t format) {
  const RecordBlock& r = ch->Record;
  switch (format) {
    case CODEC_ALAW:
    case CODEC_ULAW:
      return 1;
    case CODEC_IMA_ADPCM:
      return r.ImaHwRecord != 0 ? 1 : 0;
    case CODEC_OKI_ADPCM:
      return r.OkiHwRecord != 0 ? 1 : 0;
    case CODEC_G729A:
    case kCodecG729ATag16:
      return r.G729HwRecord != 0 ? 1 : 0;
    case CODEC_GSM610:
      return r.GsmHwRecord != 0 ? 1 : MaskBitOn(0) ? 2 : 0;
    case CODEC_MP3:
      return r.Mp3HwKind != 0 ? 1 : MaskBitOn(1) ? 2 : 0;
    case CODEC_PCM8:
    case CODEC_PCM16:
      return 2;
    default:
      return 0;
  }
}

}  // namespace vxq
