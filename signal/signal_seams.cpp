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

void InitRingDetect(uint32_t) {}

}  // namespace vxq

// ---- The engines' words for call control, while the engines are absent ----

namespace vxq {

namespace {

std::mutex signalStatesLock;
std::map<const ChannelRecord*, std::unique_ptr<SignalChState>> signalStates;

constexpr uint32_t kTickEvent = 34;
// Ticks without ring after which a ringing counts as ended (6 s).
constexpr uint16_t kRingEndTicks = 750;

}  // namespace

SignalChState& SignalState(const ChannelRecord* ch) {
  std::lock_guard<std::mutex> hold(signalStatesLock);
  std::unique_ptr<SignalChState>& slot = signalStates[ch];
  if (!slot) slot = std::make_unique<SignalChState>();
  return *slot;
}

void ResetSignalState(const ChannelRecord* ch) {
  SignalChState& s = SignalState(ch);
  s = SignalChState{};
  s.RingsToRinging = AlwaysToRingingOnRingCntX != 0 ? AlwaysToRingingOnRingCntX : 2;
  // The ring block's capability and service flag, which the board tick
  // tests before it runs the ring detector.
  ChannelRecord* rec = const_cast<ChannelRecord*>(ch);
  rec->Ring.RingCap = HasCap(ch, HWCAP_RING_DETECT) ? 1 : 0;
  rec->Ring.ServiceOn = rec->Ring.RingCap;
}

void RingDetectOnTimer(ChannelRecord* ch, uint32_t event) {
  if (event != kTickEvent) return;
  // The call machines read and clear these words under the same lock.
  plat::CriticalSectionGuard hold(ChOperationLock);
  SignalChState& s = SignalState(ch);
  // A recording line only listens: its ring is the swing of the line voltage.
  const bool ringSignal = ch->ChType == REC_CH ? ch->LineVoltage.RingSwing != 0
                                               : HwGetRingFlag(ch->Board, int32_t(ch->BoardCh)) != 0;
  const uint32_t ringOn = ch->Ring.RingCap != 0 && ringSignal ? 1 : 0;
  const uint16_t filter = RingDetectFilterPara[0] != 0 ? RingDetectFilterPara[0] : 6;
  if (ringOn != 0) {
    if (s.RingOnTicks < 0xFFFF) ++s.RingOnTicks;
    s.RingQuietTicks = 0;
  } else {
    if (s.RingOn != 0 && s.RingOnTicks >= filter) {  // a burst ended: one ring
      ++s.RingCount;
      ++s.TotalRingCount;
    }
    s.RingOnTicks = 0;
    if (s.RingCount != 0 && ++s.RingQuietTicks >= kRingEndTicks) s.RingCount = 0;
  }
  s.RingOn = ringOn;
  // The line is taken at the first moment without ring after a pick-up.
  if (s.PickupPending != 0 && s.RingOn == 0) {
    s.PickupPending = 0;
    BoardPickup(ch->Board, uint16_t(ch->BoardCh));
    s.ActualPickup = 1;
    if (EventOutputOn()) PostEvent(28, ch->AppCh, 0);  // E_SYS_ActualPickup
    s.RingCount = s.CallBackRingCount = s.TotalRingCount = 0;
    s.RingOnTicks = s.RingQuietTicks = 0;
    PolarRvrsOnEvent(ch, 6);
  }
}

void StartChRingDetect(ChannelRecord* ch) {
  SignalChState& s = SignalState(ch);
  s.RingOn = 0;
  s.RingOnTicks = s.RingQuietTicks = 0;
  s.RingCount = s.CallBackRingCount = s.TotalRingCount = 0;
  if (ch->Ring.ServiceOn != ch->Ring.RingCap) ch->Ring.ServiceOn = ch->Ring.RingCap;  // the tick reads it
  ClearCallerId(ch);
  ClearCallerIdEx(ch);
}

void StopChRingDetect(ChannelRecord* ch) {
  SignalChState& s = SignalState(ch);
  s.RingOn = 0;
  s.RingOnTicks = 0;
  ch->Ring.ServiceOn = 0;
}

void ClearCallerId(ChannelRecord* ch) {
  ch->CallData->CallerIdLen = 0;
  ch->CallData->CallerNameLen = 0;
}
void ClearCallerIdEx(ChannelRecord* ch) { ch->CallData->RawCallerIdLen = 0; }

void SetFskEchoCancDelay(ChannelRecord* ch, int32_t value) {
  HwSetFskEchoCancDelay(ch->Board, int32_t(ch->BoardCh), value);
}
int32_t GetFskEchoCancDelay(const ChannelRecord* ch) { return HwGetFskEchoCancDelay(ch->Board, int32_t(ch->BoardCh)); }


}  // namespace vxq
