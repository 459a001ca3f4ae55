// The hook-switch line: the driver takes and releases the line with the
// board's off-hook and on-hook commands, and reports the hook of the
// telephone set attached to it whenever it changes.
#pragma once

#include <cstdint>

namespace vxq {

struct ChannelRecord;

// One call event on the channel; always 1. Every call first reads the
// set's hook flag.
uint32_t HookSwitchChCallProc(ChannelRecord* ch, uint32_t event);
// SetChCallState on the channel's call block.
void SetHookSwitchChState(ChannelRecord* ch, uint32_t state);
// 1 done; 0 with error 6 "Channel already pickuped!" while the line is held.
int32_t HookSwitchPickup(ChannelRecord* ch);
// 1 done; 0 with error 6 "Channel already hanguped!" while the line is free.
int32_t HookSwitchHangup(ChannelRecord* ch);
// Set-up by InitCallControl: standby, no hook reported yet.
void InitHookSwitchCh(ChannelRecord* ch);

}  // namespace vxq
