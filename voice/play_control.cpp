#include "voice/play_control.h"

#include <cstring>
#include <new>

#include "board/hw_binding.h"
#include "board/hw_wrappers.h"
#include "frame/api/last_error.h"
#include "frame/config/debug_config.h"
#include "frame/config/system_config.h"
#include "frame/logs/api_log.h"
#include "frame/logs/log_mode.h"
#include "frame/tables/shared_word.h"
#include "signal/dtmf_tx.h"
#include "signal/tx_tone.h"
#include "voice/codec.h"
#include "voice/play_engine.h"

namespace vxq {

namespace {

// A dial string still waiting in the ring counts as sending: its next digit
// would go out over the play.
bool SendingDtmf(const ChannelRecord* ch) { return IsSendingDtmf(ch) != 0; }
bool SendingTone(const ChannelRecord* ch) { return LoadTxToneState(*ch) != kToneIdle; }
bool Playing(const ChannelRecord* ch) { return LoadPlayType(ch->Play) != PLAY_IDLE; }

bool MaskBit(int bit) { return (GsmCodecEnable & (1 << bit)) != 0; }

}  // namespace

uint32_t CheckPlayCap(const ChannelRecord* ch) {
  if (ch->Play.PlayCap != 0) return ch->Play.PlayCap;
  SetLastError(ERR_NOT_SUPPORTED, "Play operation not supported!");
  if (ApiLogOn() && Mask_TqmGetPlayedTime != 0) LogLineChReturnError();
  return 0;
}

uint32_t CheckChOutputIdle(const ChannelRecord* ch, uint32_t mode) {
  const char* refusal = nullptr;
  switch (mode) {
    case OUTPUT_FOR_PLAY:
      refusal = SendingDtmf(ch) ? "Channel %d is sending DTMF!" : SendingTone(ch) ? "Channel %d is sending tone!" : nullptr;
      break;
    case OUTPUT_FOR_DTMF:
      refusal = Playing(ch) ? "Channel %d is playing!" : SendingTone(ch) ? "Channel %d is sending tone!" : nullptr;
      break;
    case OUTPUT_FOR_TONE:
      refusal = Playing(ch) ? "Channel %d is playing!" : SendingDtmf(ch) ? "Channel %d is sending DTMF!" : nullptr;
      break;
    default:
      break;
  }
  if (refusal == nullptr) return 1;
  SetLastErrMsg(refusal, ch->AppCh);
  return 0;
}

uint32_t SetChPlayVolume(ChannelRecord* ch, int32_t volume) {
  if (volume < -6 || volume > 6) {
    SetLastError(ERR_PARAM, "Parameter out of range! PlayVolume=%d", volume);
    return 0;
  }
  HwSetPlayVolume(ch->Board, int32_t(ch->BoardCh), volume);
  ch->Play.PlayVolume = volume;
  return 1;
}

int32_t SetDtmfStopPlay(ChannelRecord* ch, uint32_t flag) {
  if (!HwBound(ch->Board, HWF_HwSetDSPF)) return 0;
  return HwSetDSPF(ch->Board, int32_t(ch->BoardCh), int32_t(flag));
}

int32_t SetBargeInStopPlay(ChannelRecord* ch, uint32_t flag) {
  if (!HwBound(ch->Board, HWF_HwSetBISPF)) return 0;
  return HwSetBISPF(ch->Board, int32_t(ch->BoardCh), int32_t(flag));
}

void ReapplyStopPlayFlags(ChannelRecord* ch) {
  SetDtmfStopPlay(ch, ch->Play.DtmfStopPlay);
  if (ch->VoiceDetect.VoiceDetectCap != 0) SetBargeInStopPlay(ch, ch->Play.BargeInStopPlay);
}

void ReapplyPlaySettings(ChannelRecord* ch) {
  if (LoadShared(ch->Play.PlayCap) == 0) return;
  HwSetPlayVolume(ch->Board, int32_t(ch->BoardCh), ch->Play.PlayVolume);
  if (ch->Play.DtmfStopPlaySet != nullptr && HwBound(ch->Board, HWF_HwSetDTMFStopPlayCharSet)) {
    HwSetDTMFStopPlayCharSet(ch->Board, int32_t(ch->BoardCh), ch->Play.DtmfStopPlaySet);
  }
}

uint32_t GetPlayType(const ChannelRecord* ch) { return (LoadPlayType(ch->Play) - PLAY_IDLE) & 0xffffu; }

int32_t SetDTMFStopPlayCharSet(ChannelRecord* ch, const char* set) {
  PlayBlock& p = ch->Play;
  if (p.DtmfStopPlaySet == nullptr) {
    p.DtmfStopPlaySet = new (std::nothrow) char[kDtmfStopSetSize]();
    if (p.DtmfStopPlaySet == nullptr) {
      SetLastError(ERR_MEMORY, "Insufficent Memory ");
      return -1;
    }
  }
  const size_t n = std::strlen(set);  // the export let only sets shorter than 20 through
  std::memcpy(p.DtmfStopPlaySet, set, n + 1);
  p.DtmfStopPlaySetLen = uint8_t(n);
  if (!HwBound(ch->Board, HWF_HwSetDTMFStopPlayCharSet)) return 0;
  return HwSetDTMFStopPlayCharSet(ch->Board, int32_t(ch->BoardCh), set);
}

int32_t GetDTMFStopPlayCharSet(ChannelRecord* ch, char* out) {
  const PlayBlock& p = ch->Play;
  if (p.DtmfStopPlaySet != nullptr) {
    std::memcpy(out, p.DtmfStopPlaySet, size_t(p.DtmfStopPlaySetLen) + 1);
    return p.DtmfStopPlaySetLen;
  }
  out[0] = '\0';
  if (!HwBound(ch->Board, HWF_HwGetDTMFStopPlayCharSet)) return 0;
  // The board's set has at most the 16 DTMF characters; its buffer takes 17.
  char board[kDtmfStopSetSize + 1] = {};
  const int32_t n = HwGetDTMFStopPlayCharSet(ch->Board, int32_t(ch->BoardCh), board);
  board[kDtmfStopSetSize - 1] = '\0';
  std::memcpy(out, board, kDtmfStopSetSize);
  return n;
}

int32_t QueryPlayFormat(const ChannelRecord* ch, int32_t format) {
  const PlayBlock& p = ch->Play;
  if (format == kCodecG729ATag16) format = CODEC_G729A;
  switch (format) {
    case CODEC_ALAW:
    case CODEC_ULAW:
      return 1;
    case CODEC_PCM8:
    case CODEC_PCM16:
      return 2;
    case CODEC_IMA_ADPCM:
      return p.ImaPlay != 0 ? 1 : 0;
    case CODEC_OKI_ADPCM:
      return p.OkiConvertPlay != 0 ? 2 : p.OkiNativePlay != 0 ? 1 : 0;
    case CODEC_GSM610:
      return MaskBit(2) ? 2 : 0;
    case CODEC_MP3:
      return MaskBit(3) ? 2 : 0;
    case CODEC_G729A:
      return MaskBit(4) ? 2 : 0;
    default:
      return 0;
  }
}

uint32_t CheckPlayOutcome(ChannelRecord* ch) {
  PlayBlock& p = ch->Play;
  plat::CriticalSectionGuard guard(p.ChLock);
  switch (p.PlayType) {
    case PLAY_FILE_PAUSED:
      return CHKPLAY_PAUSED;
    case PLAY_IDLE:
      return p.PlayMemRingEmpty != 0 ? p.PlayEndReason : CHKPLAY_PLAYING;
    default:
      return CHKPLAY_PLAYING;
  }
}

}  // namespace vxq
