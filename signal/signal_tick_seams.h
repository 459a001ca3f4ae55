// What the board messages and the board tick hand to tones, DTMF and
// signal detection, whose engines are not built yet. Each stand-in only
// notes its call; the engines' own files take their place (the stand-ins
// are weak, so a real definition wins).
#pragma once

#include <cstdint>

#include "frame/channel_record.h"
#include "modules/contract/hw_contract.h"

namespace vxq {

void RcvFskService(ChannelRecord* ch, uint32_t op, uint32_t arg);
void OnRxDtmf(ChannelRecord* ch, char digit);
void OnRxMf(ChannelRecord* ch, uint8_t digit);
// The tone analyser's entries (tone_classic.cpp, tone_items.cpp): a report
// (40, 46) or the analyser tick (34); the CCIR decoder reads report 40.
void OnToneAnalyzeMsg(ChannelRecord* ch, uint32_t report, const uint8_t* data, uint32_t length);
void OnToneDetectorItem(ChannelRecord* ch, uint32_t report, const uint8_t* data, uint32_t length);
void OnCcirToneMsg(ChannelRecord* ch, uint32_t report, const uint8_t* data, uint32_t length);
void OnCallerIdMsg(BoardRecord& board, BoardMsg& msg);
void AmdOnTimer(ChannelRecord* ch);
void WaitDtmfProc(ChannelRecord* ch, uint32_t event, uint32_t arg);
uint32_t StartPreparedFskSend(ChannelRecord* ch);

}  // namespace vxq
