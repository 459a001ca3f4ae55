// What the play engine calls of the kinds of play built on it: the refills
// of index, file-list and memory-list play, their ends and stops
// (voice/index_play.h, voice/list_play.h, voice/mem_blocks.h; FSK sending:
// signal/fsk_tx.h), and the record parts of the timer pass and of the media
// stops (voice/record_engine.h). Every call is made with ChLock held unless
// said otherwise.
#pragma once

#include <cstdint>

namespace vxq {

struct ChannelRecord;

// Refills: 0 while more data follows, non-zero when the data ends in this
// half. half: 1 the first half, 0 the second.
uint32_t RefillIndexHalf(ChannelRecord* ch, uint32_t half);
uint32_t RefillFileListHalf(ChannelRecord* ch, uint32_t half);
uint32_t RefillMemListHalf(ChannelRecord* ch, uint32_t half);

// The channel's index list exists and its first entry is 16-bit PCM (the
// progress getters count its data twice).
bool IndexListStartsPcm16(const ChannelRecord* ch);

// Ends and stops of the other kinds: 1, or 0 with the last error set.
void EndIndexPlay(ChannelRecord* ch);  // the board has played an index play to its end
uint32_t StopFileListPlay(ChannelRecord* ch, uint32_t reason);
uint32_t StopPlayIndex(ChannelRecord* ch, uint32_t reason);
uint32_t StopMemPlay(ChannelRecord* ch, uint32_t reason, uint32_t post);
uint32_t StopMemListPlay(ChannelRecord* ch, uint32_t reason);
uint32_t EndMemBlockPlay(ChannelRecord* ch, uint32_t reason);

// The record engine (voice/record_engine.cpp), without ChLock: the timer's
// record-half service of a record-capable channel, and the record parts of
// the hang-up stop and of the board stop.
void ServiceRecordHalf(ChannelRecord* ch);
void StopChannelRecording(ChannelRecord* ch);
void StopBoardRecording(ChannelRecord* ch);

}  // namespace vxq
