// Voice detection: the set-up of every channel's block, the DSP switches
// and settings, and the pick-up analysis start.
#include "signal/voice_detect.h"

#include "board/board_commands.h"
#include "board/hw_binding.h"
#include "board/hw_wrappers.h"
#include "frame/api/last_error.h"
#include "frame/config/board_config.h"
#include "frame/config/signal_config.h"
#include "frame/logs/api_log.h"
#include "frame/logs/log_mode.h"
#include "frame/tables/board_table.h"
#include "frame/tables/channel_record.h"
#include "frame/tables/shared_word.h"

namespace vxq {

namespace {

// Boards of these types keep voice detection on while a channel is idle,
// as the hardware layer says per channel.
bool DetectsOnIdleBoard(uint32_t board) {
  const int32_t type = HwGetBoardType(board);
  return type == 5 || type == 13;
}

// The hardware layer's detect-on-idle state; 0 from a module without the
// barge-in functions.
uint8_t DetectOnIdleOf(uint32_t board, int32_t ch) {
  return HwBound(board, HWF_HwGetIsDetectBIOnIdle) ? uint8_t(HwGetIsDetectBIOnIdle(board, ch)) : 0;
}

int32_t SendVoiceCmd(ChannelRecord* ch, uint8_t code, const void* data, uint16_t length) {
  return SendBoardCmd(ch->Board, uint16_t(ch->BoardCh), code, data, length);
}

}  // namespace

void InitVoiceDetect(uint32_t board) {
  if (board >= uint32_t(kMaxBoards)) return;
  BoardRecord& b = BoardTable[board];
  for (uint32_t c = 0; b.ChArray != nullptr && c < b.ChCount; ++c) {
    ChannelRecord& ch = b.ChArray[c];
    VoiceDetectBlock& vd = ch.VoiceDetect;
    const int32_t i = int32_t(c);
    vd.VoiceDetectCap = uint32_t(HwQuery(board, i, HWCAP_BARGE_IN));
    // A board set up again keeps what the application gave.
    if (vd.VoiceDetectCap != 0 && vd.BargeInDtrmTime == 0 && vd.BargeInSens == 0) {
      vd.BargeInDtrmTime = uint16_t(HwGetIsBargeInDtrmTime(board, i));
      vd.BargeInSens = uint8_t(HwGetBargeInSens(board, i));
    }
    vd.NoSoundDtrmTicks = IsNoSoundDtrmTime;
    vd.NoSoundTicks = 0;
    StoreShared(vd.BargeInFlag, 0u);
    vd.NoSoundFlag = 1;
    vd.VoiceDetectSwitch = -1;
    vd.VoiceEnergyMinValue = VoiceEnergyMinValue[board];
    vd.PickupWindowCount = 0;
    vd.RelativeEngyHookDetect = RelativeEngyHookDetect;
    vd.HookEngyConfigMulti = HookEngyConfigMulti;
    vd.HookValidEngyTicks = HookValidEngyCnt;
    vd.PickupState = 0;
    vd.PickupEnergySum = 0;
    vd.PickupEnergyMin = 0xFFFFFFFF;
    vd.DetectOnIdle = 0;
    if (ch.ChType != FAX_CH && ch.ChType != SOFTFAX_CH && DetectsOnIdleBoard(board)) {
      vd.DetectOnIdle = DetectOnIdleOf(board, i);
      SwitchVoiceDetect(&ch, vd.DetectOnIdle);
    }
  }
}

uint32_t CheckBargeInOp(ChannelRecord* ch, uint32_t report) {
  const uint32_t cap = ch->VoiceDetect.VoiceDetectCap;
  if (cap == 0 && report != 0) {
    SetLastError(ERR_NOT_SUPPORTED, "Operation not supported!");
    if (ApiLogOn()) LogChReturnError(ch->AppCh);
  }
  return cap;
}

void SwitchVoiceDetect(ChannelRecord* ch, uint32_t on) {
  VoiceDetectBlock& vd = ch->VoiceDetect;
  if (vd.VoiceDetectSwitch == int32_t(on)) return;
  if (on == 0) StoreShared(vd.BargeInFlag, 0u);
  const uint8_t byte = uint8_t(on);
  SendVoiceCmd(ch, BCMD_VOICE_DETECT, &byte, 1);  // the wanted state is kept either way
  vd.VoiceDetectSwitch = int32_t(on);
}

int32_t SetIsBargeInDtrmTime(ChannelRecord* ch, uint16_t time) {
  const uint8_t data[2] = {uint8_t(time), uint8_t(time >> 8)};
  const int32_t result = SendVoiceCmd(ch, BCMD_BARGE_IN_DTRM_TIME, data, sizeof data);
  if (result != 0) ch->VoiceDetect.BargeInDtrmTime = time;
  return result;
}

int32_t SetBargeInSens(ChannelRecord* ch, uint16_t sens) {
  const uint8_t data[2] = {uint8_t(sens), uint8_t(sens >> 8)};
  const int32_t result = SendVoiceCmd(ch, BCMD_BARGE_IN_SENS, data, sizeof data);
  if (result != 0) ch->VoiceDetect.BargeInSens = uint8_t(sens & 0xFF);
  return result;
}

int32_t SetVoiceEnergyMinValue(ChannelRecord* ch, uint32_t energy) {
  const uint8_t data[4] = {uint8_t(energy), uint8_t(energy >> 8), uint8_t(energy >> 16), uint8_t(energy >> 24)};
  const int32_t result = SendVoiceCmd(ch, BCMD_MIN_VOICE_ENERGY, data, sizeof data);
  if (result != 0) ch->VoiceDetect.VoiceEnergyMinValue = energy;
  return result;
}

uint16_t GetBargeInSens(const ChannelRecord* ch) { return ch->VoiceDetect.BargeInSens; }
uint32_t GetNoSoundFlag(const ChannelRecord* ch) { return ch->VoiceDetect.NoSoundFlag; }

int32_t SetNoModuleChBusRec(ChannelRecord* ch, int32_t value) {
  const uint8_t flag = value >= 1 ? 1 : 0;
  ch->Record.NoModuleBusRec = flag;
  if (HwBound(ch->Board, HWF_HwSetNoModuleChBusRec)) HwSetNoModuleChBusRec(ch->Board, int32_t(ch->BoardCh), flag);
  if (DetectsOnIdleBoard(ch->Board)) {
    ch->VoiceDetect.DetectOnIdle = DetectOnIdleOf(ch->Board, int32_t(ch->BoardCh));
    SwitchVoiceDetect(ch, ch->VoiceDetect.DetectOnIdle);
  }
  return 0;
}

void ResetPickupAnalysis(ChannelRecord* ch) {
  VoiceDetectBlock& vd = ch->VoiceDetect;
  vd.PickupCounter = 0;
  vd.PickupWindowCount = 0;
  vd.PickupEnergySum = 0;
  vd.PickupEnergyMin = 0xFFFFFFFF;
  vd.PickupState = 1;
}

void StartPickupAnalyze(ChannelRecord* ch) {
  const VoiceDetectBlock& vd = ch->VoiceDetect;
  if (vd.RelativeEngyHookDetect == 0 || vd.VoiceDetectCap == 0) return;
  ResetPickupAnalysis(ch);
}

void ReapplyVoiceDetect(ChannelRecord* ch) {
  const VoiceDetectBlock& vd = ch->VoiceDetect;
  if (vd.VoiceDetectCap == 0 || (vd.BargeInSens == 0 && vd.BargeInDtrmTime == 0)) return;
  SetBargeInSens(ch, vd.BargeInSens);
  SetIsBargeInDtrmTime(ch, vd.BargeInDtrmTime);
}

}  // namespace vxq
