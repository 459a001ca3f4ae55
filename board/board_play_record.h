// The play and record wrappers: they keep the channel's play parameter
// block and choose the record function by the channel's record state.
#pragma once

#include <cstdint>

#include "modules/contract/hw_contract.h"

namespace vxq {

inline constexpr uint32_t kCodecMp3 = 85;
inline constexpr uint32_t kCodecGsm = 49;
inline constexpr int32_t kRecVolumeAuto = -7;
inline constexpr uint32_t kRecAgcLeftAlone = 0xffff;  // AutoRecAgcSwitch: do not touch AGC
inline constexpr uint32_t kRecAgcAtStop = 4;

// The part of a channel's record state that the record wrappers read and
// write. It lives in the channel's record block (with the own bus slot of
// its bus-link block).
struct ChHwRecordState {
  uint32_t RecCodec = 0;       // CodecFormat of the record in progress
  uint8_t HwMp3Flag = 0;       // 1: MP3 is encoded by the board
  uint8_t HwGsmFlag = 0;       // non-zero: GSM is encoded by the board
  uint32_t RecType = 0;        // 0: not recording
  uint8_t BusRecNoModule = 0;  // the channel records from the bus without a record module
  int32_t RecVolume = 0;       // -7 automatic
  uint32_t RecAgc = 0;         // the record AGC setting last set
  int32_t OwnBusSlot = -1;
  uint8_t HwRecording = 0;  // board messages 8 and 45 clear it
};

// Where a channel's play block and record state are.
struct ChHwBlocks {
  HwPlayParam* play = nullptr;
  ChHwRecordState* rec = nullptr;
};

// The channel records install the lookup when they are built and remove it
// (nullptr) when they are freed. Without one the wrappers find no channel:
// starts fail (0), reads answer 0 and nothing reaches the board.
using ChHwBlockLookup = bool (*)(uint32_t board, int32_t ch, ChHwBlocks* out);
void SetChHwBlockLookup(ChHwBlockLookup lookup);

// Fills the channel's HwPlayParam (the stop offset is left as it stands) and
// starts the play with it.
int32_t StartBoardPlay(uint32_t board, int32_t ch, const void* buffer, uint32_t length, uint32_t startOffset,
                       int32_t codec);
// The offset the board has reached.
uint32_t GetBoardPlayOffset(uint32_t board, int32_t ch);
// HW_PLAY_NO_STOP_OFFSET for none.
void SetBoardStopPlayOffset(uint32_t board, int32_t ch, uint32_t offset);

void StartBoardRecord(uint32_t board, int32_t ch, void* buffer, uint32_t size, uint32_t x, uint32_t codec);
void StopBoardRecord(uint32_t board, int32_t ch);
int32_t SetBoardRecVolume(uint32_t board, int32_t ch, int32_t volume);
int32_t SetBoardRecAGC(uint32_t board, int32_t ch, int32_t value);
int32_t ChkBoardRecord(uint32_t board, int32_t ch);
uint32_t GetBoardRecOffset(uint32_t board, int32_t ch);
uint32_t GetBoardRecordedLen(uint32_t board, int32_t ch);
int32_t GetBoardRecAGCSwitch(uint32_t board, int32_t ch);

}  // namespace vxq
