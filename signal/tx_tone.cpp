#include "signal/tx_tone.h"

#include <cstring>

#include "board/board_commands.h"
#include "board/ch_operation_lock.h"
#include "board/hw_wrappers.h"
#include "frame/api/last_error.h"
#include "frame/config/system_config.h"

namespace vxq {

const uint8_t ToneGainTable[14] = {0, 2, 3, 4, 5, 7, 10, 16, 23, 32, 45, 63, 88, 128};

namespace {

constexpr int32_t kVolumeMin = -7;
constexpr int32_t kVolumeMax = 6;
constexpr uint32_t kContinuousMs = 0xFFFFFFFFu;

uint8_t Gain(int32_t volume) {
  if (volume < kVolumeMin) volume = kVolumeMin;
  if (volume > kVolumeMax) volume = kVolumeMax;
  return ToneGainTable[volume - kVolumeMin];
}

void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

uint32_t SendToneLocked(ChannelRecord* ch, uint32_t type, uint32_t onMs, uint32_t offMs) {
  TxToneBlock& tone = ch->TxTone;
  if (LoadShared(tone.State) != kToneIdle) {
    SetLastError(ERR_STATE, "ch=%d is sending tone, stop it first!", ch->AppCh);
    return 0;
  }
  if (type > 4) {
    SetLastError(ERR_PARAM, "unsupported tone-type!");
    return 0;
  }
  uint32_t onTicks, offTicks;
  ToneTicks(type, onMs, offMs, &onTicks, &offTicks);
  uint8_t payload[24];
  BuildTonePayload(tone, onTicks, offTicks, payload);
  // The state goes first: message 39 of a quick board may follow at once.
  StoreShared(tone.State, type);
  const int32_t result = SendBoardCmd(ch->Board, uint16_t(ch->BoardCh), BCMD_START_TONE, payload, sizeof payload);
  // A board that refused is sending nothing: the channel stays usable.
  if (result == 0) StoreShared(tone.State, kToneIdle);
  return uint32_t(result);
}

uint32_t StopTxToneLocked(ChannelRecord* ch) {
  TxToneBlock& tone = ch->TxTone;
  if (LoadShared(tone.State) == kToneIdle) return 0;
  const int32_t result = SendBoardCmd(ch->Board, uint16_t(ch->BoardCh), BCMD_STOP_TONE, nullptr, 0);
  StoreShared(tone.State, kToneIdle);
  return uint32_t(result);
}

}  // namespace

void ToneTicks(uint32_t type, uint32_t onMs, uint32_t offMs, uint32_t* onTicks, uint32_t* offTicks) {
  const uint32_t tick = TickMs();
  switch (type) {
    case 0:
      onMs = kContinuousMs;
      offMs = 0;
      break;
    case 1:
    case 3:
      onMs = offMs = 350;
      break;
    case 2:
      onMs = 1000;
      offMs = 4000;
      break;
    default:
      break;  // the caller's
  }
  *onTicks = onMs / tick;
  *offTicks = offMs / tick;
}

void BuildTonePayload(const TxToneBlock& tone, uint32_t onTicks, uint32_t offTicks, uint8_t out[24]) {
  PutU32(out, Gain(tone.Volume1));
  PutU32(out + 4, uint32_t(tone.F1));
  PutU32(out + 8, Gain(tone.Volume2));
  PutU32(out + 12, uint32_t(tone.F2));
  PutU32(out + 16, onTicks);
  PutU32(out + 20, offTicks);
}

void InitTxTone(uint32_t board) {
  if (board >= uint32_t(kMaxBoards)) return;
  BoardRecord& b = BoardTable[board];
  for (uint32_t c = 0; b.ChArray != nullptr && c < b.ChCount; ++c) {
    TxToneBlock& tone = b.ChArray[c].TxTone;
    StoreShared(tone.State, kToneIdle);
    tone.ToneCap = uint32_t(HwQuery(board, int32_t(c), HWCAP_TX_TONE));
    tone.SettableCap = uint32_t(HwQuery(board, int32_t(c), HWCAP_TX_TONE_PARA));
    if (tone.SettableCap == 0) {
      tone.F1 = 450;
      tone.Volume1 = 0;
      tone.F2 = 0;
      tone.Volume2 = -7;
    } else if (tone.F1 == 0 && tone.Volume1 == 0 && tone.F2 == 0 && tone.Volume2 == 0) {
      HwGetTxTonePara(board, int32_t(c), &tone.F1, &tone.Volume1, &tone.F2, &tone.Volume2);
    }
  }
}

uint32_t SendTone(ChannelRecord* ch, uint32_t type, uint32_t onMs, uint32_t offMs, uint32_t lock) {
  if (lock == 0) return SendToneLocked(ch, type, onMs, offMs);
  plat::CriticalSectionGuard hold(ChOperationLock);
  return SendToneLocked(ch, type, onMs, offMs);
}

uint32_t StopTxTone(ChannelRecord* ch, uint32_t lock) {
  if (lock == 0) return StopTxToneLocked(ch);
  plat::CriticalSectionGuard hold(ChOperationLock);
  return StopTxToneLocked(ch);
}

uint32_t SetTxTonePara(ChannelRecord* ch, int32_t f1, int32_t volume1, int32_t f2, int32_t volume2) {
  TxToneBlock& tone = ch->TxTone;
  if (tone.SettableCap == 0) {
    SetLastError(ERR_NOT_SUPPORTED, "Operation not supported on Ch=%d!", ch->AppCh);
    return 0;
  }
  const auto freqOk = [](int32_t f) { return f >= 0 && f <= kToneFreqMax; };
  const auto volumeOk = [](int32_t v) { return v >= kVolumeMin && v <= kVolumeMax; };
  if (!freqOk(f1) || !freqOk(f2) || !volumeOk(volume1) || !volumeOk(volume2)) {
    SetLastError(ERR_PARAM, "Parameter(s) out of range! Ch=%d", ch->AppCh);
    return 0;
  }
  tone.F1 = f1;
  tone.Volume1 = volume1;
  tone.F2 = f2;
  tone.Volume2 = volume2;
  return 1;
}

uint32_t GetTxTonePara(const ChannelRecord* ch, int32_t* f1, int32_t* volume1, int32_t* f2, int32_t* volume2) {
  const TxToneBlock& tone = ch->TxTone;
  *f1 = tone.F1;
  *volume1 = tone.Volume1;
  *f2 = tone.F2;
  *volume2 = tone.Volume2;
  return 1;
}

uint32_t CheckSendToneOp(const ChannelRecord* ch) {
  if (ch->TxTone.ToneCap == 0) SetLastError(ERR_NOT_SUPPORTED, "Operation not supported");
  return ch->TxTone.ToneCap;
}

void OnToneEnded(ChannelRecord* ch) { StoreShared(ch->TxTone.State, kToneIdle); }

}  // namespace vxq
