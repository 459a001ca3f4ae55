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


}  // namespace vxq
