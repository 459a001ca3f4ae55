// The play engine every kind of play shares: the play block's set-up, the
// record/play timer that refills the half of the play buffer the board has
// left, the board's end-of-play messages with their end reasons, the stops
// a hang-up or a board stop cause, and the play progress getters.
//
// Locks: ChLock guards the play block. The timer holds it around one
// channel's play service, OnPlayEnd around its whole work, the stops and the
// play exports around theirs. The few words the board tick reads without
// it (PlayType, PlayStartTick) are written whole (frame/tables/shared_word.h).
#pragma once

#include <atomic>
#include <cstdint>

#include "frame/tables/channel_record.h"
#include "frame/tables/shared_word.h"
#include "modules/contract/hw_contract.h"
#include "platform/timer.h"

namespace vxq {

// PlayType.
enum PlayTypeCode : uint32_t {
  PLAY_IDLE = 22,
  PLAY_FILE = 23,
  PLAY_FILE_PAUSED = 24,
  PLAY_FILE_LIST = 25,
  PLAY_INDEX = 26,
  PLAY_MEMORY = 27,
  PLAY_MEMORY_LIST = 28,
  PLAY_FSK = 29,
  PLAY_LISTEN = 30,
  PLAY_MEMORY_BLOCKS = 31,
};
const char* PlayTypeName(uint32_t type);

// PlayRefillState: 9 idle, 10 started, 11 drained, then the pairs "board in
// the first half" / "board in the second half" of each refilled kind.
enum PlayRefillStateCode : uint32_t {
  REFILL_IDLE = 9,
  REFILL_STARTED = 10,
  REFILL_DRAINED = 11,
  REFILL_FILE_1 = 12,
  REFILL_FILE_2 = 13,
  REFILL_INDEX_1 = 14,
  REFILL_INDEX_2 = 15,
  REFILL_FILE_LIST_1 = 16,
  REFILL_FILE_LIST_2 = 17,
  REFILL_MEM_LIST_1 = 18,
  REFILL_MEM_LIST_2 = 19,
  REFILL_FSK_1 = 20,
  REFILL_FSK_2 = 21,
};
const char* PlayRefillStateName(uint32_t state);

// PlayEndReason and the play outcome of TqmCheckPlay.
enum PlayEndReasonCode : uint32_t {
  CHKPLAY_PLAYING = 0,
  CHKPLAY_NORMAL_END = 1,
  CHKPLAY_DTMF_END = 2,
  CHKPLAY_BURGEIN = 3,
  CHKPLAY_REMOTEHANGUP_END = 4,
  CHKPLAY_APPLICATION_END = 5,
  CHKPLAY_PAUSED = 6,
  CHKPLAY_BOARD_END = 7,  // board message 38; it has no name of its own
  CHKPLAY_NETDISCONNECT = 8,
};
// "CHKPLAY_NORMAL_END" ...; "???" for 7 and unknown values.
const char* PlayEndReasonName(uint32_t reason);

// The board messages that end a play.
inline constexpr uint8_t kMsgPlayEnd = 12;
inline constexpr uint8_t kMsgPlayDtmfEnd = 13;
inline constexpr uint8_t kMsgPlayBargeInEnd = 14;
inline constexpr uint8_t kMsgFskSendEnd = 36;
inline constexpr uint8_t kMsgPlayBoardEnd = 38;

// Whole-word access to the words the tick reads without ChLock.
inline uint32_t LoadPlayType(const PlayBlock& p) { return LoadShared(p.PlayType); }
inline void SetPlayType(PlayBlock& p, uint32_t type) { StoreShared(p.PlayType, type); }

// Start-up of the play blocks of a usable board's play-capable channels,
// once their buffers exist; it also installs the lookup through which the
// board wrappers find a channel's HwPlayParam and record state.
void InitBoardPlay(uint32_t board);
// The board wrappers' lookup (installed by InitBoardPlay; removed at close).
bool FindChHwBlocks(uint32_t board, int32_t ch, ChHwBlocks* out);

// One pass of the record/play timer over every channel of the usable boards.
void OnRecPlayTimer(plat::TimerId id, uintptr_t user);
// The play part of the pass for one channel (ChLock taken here).
void ServiceChannelPlay(ChannelRecord& ch);
// Passes made since the library was loaded (tests wait on it).
uint64_t RecPlayTimerPasses();

void OnPlayEnd(BoardRecord& board, BoardMsg& msg);
// Hang-up: recording and playing stop as the channel's hang-up flags say; 1.
void StopChannelMedia(ChannelRecord* ch);
// Board stop and close: every recording and play of the board (-1 every
// board) ends, the plays with reason 5, without an event.
void StopBoardMedia(int32_t board);
void ClosePlayFile(ChannelRecord* ch);

// E_PROC_PlayEnd with the reason, while event output is on.
void PostPlayEnd(const ChannelRecord& ch, uint32_t reason);

// The driver's start writes a warning to the API log when a half of the
// play buffer lasts less than one timer period (the board would replay old
// audio before the refill comes); the configuration stays accepted.
void WarnShortPlayHalf();

}  // namespace vxq
