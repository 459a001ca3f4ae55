// Listening paths: a listener hears a talker over the bus, or, where the
// bus cannot join the pair (bus_link.h, UsesRecordPlayPath), through record
// and play: the talker's board records it, CopyRecDataToPlayCh writes each
// recorded piece into a ring in the listener's second play buffer, and the
// listener's board plays that ring a fixed distance behind the writer.
// Both paths end in the bus lists (AddBusListener, RemoveBusListener).
//
// Only one listener of a talker can be fed through record and play; the
// talker's ListenPathListener names it. The record-data function runs on
// the thread that polls the talker's board; it reads ListenPathListener
// and the listener's ring words, which are set before it is registered.
#pragma once

#include <cstdint>

#include "frame/tables/channel_record.h"

namespace vxq {

// The caller has checked the volume (-7..6), bus capability and the
// listening state. true linked; false with the last error set and logged,
// both channels as they were.
uint32_t ListenToCh(ChannelRecord* talker, int32_t volume, ChannelRecord* listener);
// 1 unlinked, 0 when the bus unlink failed (last error set).
uint32_t StopListenToCh(ChannelRecord* talker, ChannelRecord* listener);

// A talk between a soft-fax channel and another: the peer's echo canceller
// and board option 9 follow the fax.
void SoftFaxTalkStart(ChannelRecord* a, ChannelRecord* b);
void SoftFaxTalkEnd(ChannelRecord* a, ChannelRecord* b);

// The record-data function of the record-and-play path (HwRecListenFun).
void CopyRecDataToPlayCh(uint32_t board, int32_t ch, const uint8_t* data, uint32_t length);

// Tests stand in for the listening paths: they answer ListenToCh and see
// StopListenToCh instead of the bus. Null removes them.
using ListenToChHook = uint32_t (*)(ChannelRecord* talker, int32_t volume, ChannelRecord* listener);
using StopListenToChHook = void (*)(ChannelRecord* talker, ChannelRecord* listener);
void SetListenToChHooks(ListenToChHook listen, StopListenToChHook stop);

}  // namespace vxq
