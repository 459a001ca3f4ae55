// The channel records and every per-channel buffer, allocated once at
// start-up from the configured sizes and the channels' capabilities, and
// freed at close. Each buffer kind is one block cut into equal slices, one
// per channel that needs it, in board and channel order; channels without
// the capability get no slice. Nothing is resized while the driver runs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/tables/channel_record.h"

namespace vxq {

// Bytes of one entry of a play-capable channel's three list arrays.
inline constexpr size_t kPlayFileEntrySize = 304;
inline constexpr size_t kPlayIndexEntrySize = sizeof(IndexListEntry);
inline constexpr size_t kPlayMemEntrySize = sizeof(MemListEntry);
// The largest single block the driver asks for: a configuration that needs
// more is refused rather than allowed to exhaust the machine.
inline constexpr uint64_t kMaxResourceBlockBytes = uint64_t(4) << 30;

// The blocks, for the close path and tests. Each pointer is null while its
// block does not exist.
struct ChannelResourceBlocks {
  ChannelRecord* Records = nullptr;
  uint32_t RecordCount = 0;
  ToneDetectorList* ToneLists = nullptr;
  uint32_t ToneListCount = 0;
  uint8_t* PlayBufs = nullptr;
  uint8_t* SecondPlayBufs = nullptr;
  uint8_t* Decompress = nullptr;
  uint32_t PlayChannels = 0;  // P
  uint8_t* RecordBufs = nullptr;
  uint8_t* CompressBufs = nullptr;
  uint8_t* EncoderBufs = nullptr;
  uint32_t RecordChannels = 0;  // R
  uint8_t* TxDtmfRings = nullptr;
  uint8_t* RxDtmfRings = nullptr;
  uint8_t* RxMfRings = nullptr;
  uint8_t* DigitStrings = nullptr;
  uint32_t RxDtmfChannels = 0;  // D
};
extern ChannelResourceBlocks ChannelBlocks;

// The pool of free virtual channels: capacity V + 1 (0 without VIRTUAL_CH).
struct VChQueueWords {
  uint16_t* Entries = nullptr;
  uint16_t Capacity = 0;
  uint16_t WriteIndex = 0;
  uint16_t ReadIndex = 0;
};
extern VChQueueWords VChQueue;

// Runs the steps in order; on the first failure releases what was done and
// returns 0 with LastErrCode 10 and the step's text.
uint32_t AllocChannelResources();
// Releases everything; safe on parts that were never allocated.
void FreeChannelResources();

// The steps and their releases. Each release frees only what exists and
// clears the pointers it frees.
uint32_t AllocChannelRecords();
void FreeChannelRecords();
uint32_t AllocPlayBuffers();
void FreePlayBuffers();
uint32_t AllocRecordBuffers();
void FreeRecordBuffers();
uint32_t AllocTxDtmfBuffers();
void FreeTxDtmfBuffers();
uint32_t AllocRxDtmfBuffers();
void FreeRxDtmfBuffers();
uint32_t AllocVChQueue();
void FreeVChQueue();
void FreeDtmfStopPlaySets();

// unit x count in 64 bits; false when it passes kMaxResourceBlockBytes.
bool ResourceBlockSize(uint64_t unit, uint64_t count, size_t* bytes);

// Calls fn(record) for every channel of every board that has records,
// whatever the board's state.
template <typename Fn>
void ForEachBuiltChannel(Fn fn) {
  for (BoardRecord& board : BoardTable) {
    if (board.ChArray == nullptr) continue;
    for (uint32_t c = 0; c < board.ChCount; ++c) fn(board.ChArray[c]);
  }
}

}  // namespace vxq
