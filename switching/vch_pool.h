// Virtual channels: the ring of free VIRTUAL_CH channels (its storage is
// allocated with the channel resources, frame/tables/channel_resources.h) and the
// checks of the binding and voice-effect exports (vch_api.cpp).
#pragma once

#include <cstdint>

namespace vxq {

struct ChannelRecord;
class ApiCall;

inline constexpr int32_t kNoFreeVch = -3;
inline constexpr int32_t kVoiceEffectMin = 70;
inline constexpr int32_t kVoiceEffectMax = 220;

// Empties the ring and fills it with every defined VIRTUAL_CH application
// channel in ascending order.
void BuildVChPool();
// The number at the front of the ring, or -3 when there is none.
int32_t TakeFreeVch();
// Puts the number at the back of the ring: 0, or -3 without a ring.
int32_t ReturnVch(uint16_t appCh);
// Free numbers in the ring (read without the lock).
uint32_t CountFreeVch();
// Virtual channels configured (0 without any).
uint32_t CountVch();

// The checks: 1 passes; 0 with the last error set and, where it logs, the
// call's error line written.
uint32_t CheckIsVCh(ApiCall& call, ChannelRecord* ch);
uint32_t CheckVChBindable(ApiCall& call, ChannelRecord* ch);
uint32_t CheckNoBoundVCh(ApiCall& call, ChannelRecord* ch);
uint32_t CheckVChBound(ApiCall& call, ChannelRecord* ch);
uint32_t CheckVChBoundQuiet(ChannelRecord* ch);
uint32_t CheckVoiceEffectValue(int32_t value);

// The voice effect: board command 93 with the value as a 16-bit word.
int32_t SendVoiceEffect(ChannelRecord* vch, int32_t value);
// HwGetFlag 129 of the virtual channel.
int32_t ReadVoiceEffect(ChannelRecord* vch);

// The five hardware links that route the channel's voice through the
// virtual channel and the virtual channel's output onto the channel's slot,
// and their undoing.
void BindVChLinks(ChannelRecord* ch, ChannelRecord* vch);
void UnbindVChLinks(ChannelRecord* ch, ChannelRecord* vch);

}  // namespace vxq
