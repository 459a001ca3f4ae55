// The board messages: every report of a board (tick, digits, tone reports,
// end of play, link status, signalling frames, tapped-station data) reaches
// the driver through DispatchBoardMsg, which the hardware layer calls on the
// thread inside HwIsr. The dispatcher looks the type up in a table of 66
// handlers filled once before any board is opened. Handlers are thin: they
// find the channel the message names and hand the data to its engine.
//
// Messages come from outside the driver: a message whose type, channel, PCM
// link or data length does not fit what its handler reads is dropped before
// any handler or table is touched.
#pragma once

#include <cstdint>

#include "frame/tables/board_table.h"
#include "frame/tables/channel_record.h"
#include "modules/contract/hw_contract.h"

namespace vxq {

inline constexpr uint32_t kBoardMsgTypes = 66;
inline constexpr uint16_t kBoardPcmLinks = 16;

using BoardMsgHandler = void (*)(BoardRecord& board, BoardMsg& msg);
// Index = message type; null entries are types no board sends.
extern BoardMsgHandler BoardMsgHandlerTable[kBoardMsgTypes];

// Fills the table; the very first step of start-up.
void InitBoardMsgTable();

// The hardware layer's callback. 1 when the message's type, read after its
// handler, is 0 (a tick), else 0.
int32_t DispatchBoardMsg(uint32_t board, BoardMsg* msg);

// Index of a record of BoardTable.
inline int32_t BoardIndexOf(const BoardRecord& board) { return int32_t(&board - BoardTable); }

// The handlers kept here (the others belong to the engines they feed).
void OnLineVoltageMsg(BoardRecord& board, BoardMsg& msg);
void OnBoardDisconnectMsg(BoardRecord& board, BoardMsg& msg);
// Message 61: the E&M channel status word, kept and reported as E_CHG_CbChStatus.
void OnCbChStatusMsg(ChannelRecord* ch, uint32_t type, uint16_t word);

// Events of the message handlers and the tick: posted with the channel's
// application channel while event output is on.
void PostChEvent(const ChannelRecord& ch, uint16_t code, uint32_t param);

}  // namespace vxq
