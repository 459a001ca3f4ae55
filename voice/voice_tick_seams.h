// What the board messages, the board tick and the poll thread need of voice
// play and record beyond its start-up seams. The play side is the play
// engine's (voice/play_engine.cpp, voice/play_progress.cpp); without the
// record engine nothing records, so its counters read 0 and a file write
// fails (those stand-ins are weak: the record engine's files replace them).
#pragma once

#include <cstdint>

#include "frame/channel_record.h"
#include "modules/contract/hw_contract.h"

namespace vxq {

void OnPlayEnd(BoardRecord& board, BoardMsg& msg);
void ServiceBoardRecord(uint32_t board);
uint32_t GetPlayedPercentage(ChannelRecord* ch);
uint32_t GetPlayedTime(ChannelRecord* ch, uint32_t mode);
uint32_t GetPlayedBytes(ChannelRecord* ch);
uint32_t GetPlayBytesLeft(ChannelRecord* ch);
uint32_t GetRecToFileTime(ChannelRecord* ch);
uint32_t GetRecByteCount(ChannelRecord* ch);
uint32_t StopRecToFile(ChannelRecord* ch, uint32_t close);
uint32_t WriteRecFileData(ChannelRecord* ch, const uint8_t* data, uint32_t length);

}  // namespace vxq
