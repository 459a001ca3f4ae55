#include "signal/signal_seams.h"

#include <map>
#include <memory>
#include <mutex>

#include "board/board_commands.h"
#include "board/ch_operation_lock.h"
#include "board/hw_wrappers.h"
#include "callctl/callctl_seams.h"
#include "frame/channel_record.h"
#include "frame/last_error.h"
#include "frame/signal_config.h"
#include "frame/system_config.h"
#include "signal/signal_tick_seams.h"

namespace vxq {

void InitAmd(uint32_t) {}
void InitVoiceDetect(uint32_t board) {
  if (board >= uint32_t(kMaxBoards)) return;
  BoardRecord& b = BoardTable[board];
  for (uint32_t c = 0; b.ChArray != nullptr && c < b.ChCount; ++c) {
    VoiceDetectBlock& vd = b.ChArray[c].VoiceDetect;
    vd.RelativeEngyHookDetect = RelativeEngyHookDetect;
    // The pick-up analysis the tone analyser's reports and ticks feed.
    vd.HookEngyConfigMulti = HookEngyConfigMulti;
    vd.HookValidEngyTicks = HookValidEngyCnt;
    vd.PickupState = 0;
    vd.PickupWindowCount = 0;
    vd.PickupEnergySum = 0;
    vd.PickupEnergyMin = 0xFFFFFFFF;
  }
}
void InitEchoCanceller(uint32_t) {}

}  // namespace vxq

// ---- The engines' words for call control, while the engines are absent ----

namespace vxq {

namespace {

std::mutex signalStatesLock;
std::map<const ChannelRecord*, std::unique_ptr<SignalChState>> signalStates;

}  // namespace

SignalChState& SignalState(const ChannelRecord* ch) {
  std::lock_guard<std::mutex> hold(signalStatesLock);
  std::unique_ptr<SignalChState>& slot = signalStates[ch];
  if (!slot) slot = std::make_unique<SignalChState>();
  return *slot;
}

void ResetSignalState(const ChannelRecord* ch) { SignalState(ch) = SignalChState{}; }

void SetFskEchoCancDelay(ChannelRecord* ch, int32_t value) {
  HwSetFskEchoCancDelay(ch->Board, int32_t(ch->BoardCh), value);
}
int32_t GetFskEchoCancDelay(const ChannelRecord* ch) { return HwGetFskEchoCancDelay(ch->Board, int32_t(ch->BoardCh)); }

void StartPickupAnalyze(ChannelRecord* ch) {
  VoiceDetectBlock& vd = ch->VoiceDetect;
  if (vd.RelativeEngyHookDetect == 0 || vd.VoiceCap == 0) return;
  vd.PickupState = 1;
  vd.PickupWindowCount = 0;
  vd.PickupEnergySum = 0;
  vd.PickupEnergyMin = 0xFFFFFFFF;
}
void ClearAmdResult(ChannelRecord*) {}
void StartAmd(ChannelRecord* ch) { ch->Amd.Running = 1; }

int32_t SetBargeInSens(ChannelRecord* ch, uint16_t sens) {
  const uint8_t data[2] = {uint8_t(sens & 0xFF), uint8_t(sens >> 8)};
  const int32_t result = SendBoardCmd(ch->Board, uint16_t(ch->BoardCh), BCMD_BARGE_IN_SENS, data, sizeof data);
  if (result != 0) SignalState(ch).BargeInSens = uint8_t(sens & 0xFF);
  return result;
}

uint16_t GetBargeInSens(const ChannelRecord* ch) { return SignalState(ch).BargeInSens; }

}  // namespace vxq
