// One record per configured board, filled by start-up, the board
// configuration reader and the board services.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace vxq {

inline constexpr int kMaxBoards = 20;

// BoardState values: only 1 counts as usable.
enum BoardStateCode : uint32_t {
  BOARD_NOT_USABLE = 0,
  BOARD_USABLE = 1,
  BOARD_START_PENDING = 2,
  BOARD_STOP_PENDING = 3,
  BOARD_STOPPED = 4,
};
const char* BoardStateName(uint32_t state);

struct ChannelRecord;  // the per-channel record, built with the channel resources

struct BoardRecord {
  uint32_t BoardType = 0;          // board type code of the hardware layer
  uint32_t ChCount = 0;            // channels on the board
  uint32_t IdentityWordValid = 0;  // non-zero when the board reported an identity word
  uint32_t IdentityWord = 0;       // bits 10..17: board model code
  int32_t BusSlot = 0;             // -1 when the board has none
  // Advanced by the board tick on the poll thread, read by every channel.
  std::atomic<uint32_t> TickCount{0};
  uint32_t MasterFlag = 0;    // this board's tick runs the driver-wide periodic work
  uint8_t PcmIndex[16] = {};  // driver-wide PCM link number per PCM, 0xFF none
  // Written by board start, stop and hot-plug while API threads read it.
  std::atomic<uint32_t> BoardState{BOARD_NOT_USABLE};
  ChannelRecord* ChArray = nullptr;  // first channel record; the others follow
  uint32_t RingingChCount = 0;       // station channels generating ring now
  uint32_t UserChGenerateRingMode = 0;
  uint32_t AutoRecAgcSwitch = 0;  // 65535: record AGC left alone
  uint8_t BusNumber = 0;          // hot-plug location
  uint8_t DeviceNumber = 0;
  std::thread* ReinitThread = nullptr;  // re-initialisation after a plug-in
  uint8_t HotPlugState = 0;
  uint32_t AliveTestFailed = 0;
  uint32_t SpyFlag = 0;  // passive monitoring board
  uint32_t FskToneAnalyze = 0;
  uint32_t FskToneAnalyzeInfo = 0;
  uint32_t ClockOpen = 0;  // clock argument the board was opened with
  uint32_t ChToRingingOnRingCnt[20] = {};
  uint8_t CCIREnableDetector = 0;
  uint32_t CardType = 0;  // non-zero: T1 links (23 voice timeslots), else E1 (30)
  uint8_t ToneDetectorBin = 0;
  uint32_t AMDSilentEnergy = 0;
  uint32_t AMDPeakAllScaleX100 = 0;
  uint32_t WqnRecRawData = 0;  // raw-data recording board
  uint32_t WqnChState = 0;
  uint32_t WatchTick = 0;   // TickCount last seen by the lost-interrupt watchdog
  uint32_t WatchCount = 0;  // polls since TickCount last moved
};

extern BoardRecord BoardTable[kMaxBoards];

// Every record back to its zero state, as start-up needs it before anything
// else is written.
void ClearBoardTable();
void ClearBoardRecord(BoardRecord& board);

// Channels on the boards in state 1, for `boards` configured boards.
uint32_t CountUsableChannels(int32_t boards);

}  // namespace vxq
