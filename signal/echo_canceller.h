// The board's adaptive echo canceller per channel: set up from the hardware
// layer, switched with its training on the application's request and, on
// the board models that want it, with the call state.
#pragma once

#include <cstdint>

namespace vxq {

struct ChannelRecord;

void InitEchoCanceller(uint32_t board);
// Whether the board model switches the canceller with the call state.
bool EchoAutoSwitchModel(uint32_t modelCode);
// EchoCap; when 0 and report is 1: code 3 "operation not supported! Ch=%d!"
// and, with API logging on, the channel's error line.
uint32_t CheckEchoCancellerOp(ChannelRecord* ch, uint32_t report);
// The hardware is called only when the state changes.
void SetEchoCanceller(ChannelRecord* ch, uint32_t on);
void SetEchoCancellerStudy(ChannelRecord* ch, uint32_t on);
uint32_t GetEchoCancellerState(const ChannelRecord* ch);
uint32_t GetEchoCancellerStudyState(const ChannelRecord* ch);
uint32_t GetEchoCancellerRatio(const ChannelRecord* ch);
int32_t SaveEchoCancellerPara(ChannelRecord* ch);
// The call modules' rule after a call-state change: talking switches the
// canceller on (when the hardware had it on and no fax talk holds it off),
// standby switches it off.
void SwitchEchoCancellerByState(ChannelRecord* ch, uint32_t oldState, uint32_t newState);
// The call-state setter of the trunk call modules (ISDN, SS1, ISUP, TUP):
// the state and its event, then the canceller's rule.
void SetTrunkChCallState(ChannelRecord* ch, uint32_t state);

// FSK echo cancelling, kept by the hardware layer: it takes only whether
// the value is above 0.
void SetFskEchoCancDelay(ChannelRecord* ch, int32_t value);
int32_t GetFskEchoCancDelay(const ChannelRecord* ch);
// The channel's FSK echo-cancel capability; when it has none: error 3, the
// error line on the log line's channel while API logging is on, and 0.
uint32_t CheckFskEchoCancelCap(const ChannelRecord* ch);

}  // namespace vxq
