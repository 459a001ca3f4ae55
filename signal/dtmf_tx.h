// DTMF and flash dialling: the characters of a dial string wait in the
// channel's transmit ring and the engine takes one per tick, asks the board
// to send it (digit: command 19, flash: command 61) or pauses, and waits
// for the board's report (messages 3, 28, 40) before the next one.
//
// The ring's writers (the exports, the call machines, the trunk senders)
// and the engine (the board tick and messages) meet under ChOperationLock;
// an idle channel's tick takes no lock.
#pragma once

#include <cstdint>

#include "frame/tables/channel_record.h"

namespace vxq {

// Per-board set-up of the transmit blocks (start-up, plug-in).
void InitTxDtmf(uint32_t board);
// Board command 19 with the character's table id.
int32_t SendDtmf(ChannelRecord* ch, char digit);
// The engine: 34 tick, 37 stop, 38 digit sent, 41 flash done, 49 sending
// ended by the board.
void TxDtmfProc(ChannelRecord* ch, uint32_t event);
// The capabilities; without one error 3 with its text.
uint32_t CheckTxDtmfOp(const ChannelRecord* ch);
uint32_t CheckTxFlashOp(const ChannelRecord* ch);
// 1 when the first n characters can be sent; a flash character on a
// channel without flash gives error 3 and 0.
uint32_t CheckTxFlashChars(ChannelRecord* ch, const char* text, uint32_t count);
uint32_t GetTxDtmfBufFree(const ChannelRecord* ch);
uint32_t IsDtmfChar(char c);
// Queue the string or the character. Nothing is overwritten: a string
// longer than the free room, or a character into a full ring, is refused
// whole with error 8 "Error length of DTMF string!" and 0.
uint32_t AppendTxDtmf(ChannelRecord* ch, const char* text);
uint32_t AppendTxDtmfChar(ChannelRecord* ch, char c);
// The in-band digits of a trunk: each character into the ring, DTMF as it
// is and any other as a pause (','); 0 with error 8 when the ring is full.
uint32_t AppendTrunkDtmf(ChannelRecord* ch, const char* text, uint32_t length);
uint32_t IsTxDtmfDone(const ChannelRecord* ch);
// A flash of time ms ('?' in the ring); 0 with error 8 when the ring is full.
uint32_t TxFlash(ChannelRecord* ch, uint16_t ms);
// The board's present times.
void GetTxDtmfPara(const ChannelRecord* ch, uint16_t* onMs, uint16_t* offMs);
// Command 20; the times are kept when the board takes them, else error 8.
uint32_t SetTxDtmfPara(ChannelRecord* ch, uint16_t onMs, uint16_t offMs);
// SetTxDtmfPara on every DTMF-sending channel of the usable boards; 1.
uint32_t SetDialSpeedAllCh(uint16_t onMs, uint16_t offMs);
// The ring is not empty or a character is out.
uint32_t IsSendingDtmf(const ChannelRecord* ch);
// A dial string by the channel's signalling: SS1 and SS7 circuits their own
// way, every other channel in-band through the board (flash characters
// checked first). 1 queued, 0 refused with the last error set. The common
// export sends ISDN and IP channels' digits their own way before this.
uint32_t SendDtmfString(ChannelRecord* ch, const char* digits, uint32_t length);

}  // namespace vxq
