#include "tap/wqn_channels.h"

#include <initializer_list>
#include <vector>

#include "board/hw_wrappers.h"
#include "frame/api/last_error.h"
#include "frame/config/system_config.h"
#include "frame/tables/board_table.h"
#include "frame/tables/channel_record.h"
#include "frame/tables/shared_word.h"
#include "signal/dtmf_rx.h"
#include "signal/tone_control.h"
#include "tap/station_decode.h"
#include "tap/module_station_state.h"
#include "tap/wqn_decoder_module.h"

namespace vxq {

namespace {

constexpr uint8_t kOfflineState = 8;  // S_CALL_OFFLINE

// The PBX types of a row of the choice table, one bit each (0..37).
constexpr uint64_t Types(std::initializer_list<int> types) {
  uint64_t mask = 0;
  for (int t : types) mask |= uint64_t(1) << t;
  return mask;
}

struct PhoneMode {
  int16_t phone = -1;  // -1: no entry
  uint8_t mode = 0;
};

// The decoding paths of the phone types of some PBX types; a phone type
// the row does not name takes anyOther.
struct ModeRow {
  uint64_t pbxTypes;
  PhoneMode phones[7];
  uint8_t anyOther;
};

constexpr uint16_t kLastTabledPbx = 37;
constexpr uint8_t kModeAbove37 = 5;

constexpr ModeRow kModeRows[] = {
    {Types({0}), {{0, 11}, {2, 11}, {1, 5}, {3, 5}, {5, 10}, {7, 10}, {8, 10}}, 0},
    {Types({1}), {{0, 11}, {1, 11}}, 5},
    {Types({2, 21, 23, 28, 37}), {}, 10},
    {Types({3, 4, 16}), {}, 11},
    {Types({5}), {{0, 11}, {2, 11}, {1, 7}, {3, 10}, {9, 10}}, 0},
    {Types({6}), {{0, 11}, {1, 11}}, 0},
    {Types({7}), {{0, 11}, {1, 11}, {2, 5}, {3, 10}, {5, 2}}, 0},
    {Types({8, 9, 22, 31, 32, 35}), {}, 10},
    {Types({10}), {{0, 11}, {1, 5}, {2, 5}, {3, 5}, {8, 2}}, 0},
    {Types({11}), {{0, 10}}, 5},
    {Types({12, 18}), {{0, 11}, {1, 7}}, 5},
    {Types({13}), {{0, 11}, {1, 5}, {2, 5}, {8, 10}}, 0},
    {Types({14}), {{0, 7}}, 5},
    {Types({19}), {}, 7},
    {Types({24, 25, 26, 27, 29, 30, 33, 34, 36}), {}, 2},
    {Types({15, 17, 20}), {}, 5},
};

// The decoder module's channel table, built while the boards are walked.
struct ModuleTable {
  std::vector<WqnDecodeChEntry> entries;
  std::vector<ChannelRecord*> channels;  // the record of each entry
};

// Walks every usable board's channels in board and channel order.
template <class Fn>
void ForUsableChannels(Fn fn) {
  for (int32_t b = 0; b < TotalBoards && b < kMaxBoards; ++b) {
    BoardRecord& board = BoardTable[b];
    if (board.BoardState.load(std::memory_order_acquire) != BOARD_USABLE || board.ChArray == nullptr) continue;
    for (uint32_t c = 0; c < board.ChCount; ++c) fn(uint32_t(b), c, board.ChArray[c]);
  }
}

}  // namespace

uint8_t WqnDecoderModeFor(uint16_t pbxType, uint8_t phoneType) {
  if (pbxType > kLastTabledPbx) return kModeAbove37;
  for (const ModeRow& row : kModeRows) {
    if ((row.pbxTypes & (uint64_t(1) << pbxType)) == 0) continue;
    for (const PhoneMode& p : row.phones) {
      if (p.phone == phoneType) return p.mode;
    }
    return row.anyOther;
  }
  return 0;
}

uint32_t InitWqnChannels() {
  ModuleTable table;
  bool tooMany = false;
  ForUsableChannels([&](uint32_t board, uint32_t c, ChannelRecord& ch) {
    if (tooMany) return;
    WqnTapFields& tap = ch.WqnTap;
    tap.WqnTapCapability = uint32_t(GetHwWqnTapType(board, int32_t(c)));
    tap.WqnDecoderMode = 0;
    tap.StationTimeoutTicks = -1;
    if (tap.WqnTapCapability == 0) return;
    tap.WqnDecoderMode = WqnDecoderModeFor(ch.PBXType, ch.PhoneType);
    if ((tap.WqnDecoderMode & kModeModule) == 0) return;
    if (table.entries.size() >= WQN_MAX_CHANNELS) {
      tooMany = true;
      return;
    }
    const uint16_t index = uint16_t(table.entries.size());
    // The handle is the entry's index + 1, mapped back to the channel in
    // the module's callback (a record address does not fit 32 bits).
    table.entries.push_back(WqnDecodeChEntry{ch.PBXType, ch.PhoneType, uint16_t(ch.BoardCh), ch.ChannelSet,
                                             uint32_t(index) + 1});
    table.channels.push_back(&ch);
    tap.WqnTableIndex = index;
  });
  if (tooMany) {
    SetLastErrMsg("Wqn Channels must less than or equal to %u", WQN_MAX_CHANNELS);
    return 0;
  }
  if (!table.entries.empty() && LoadWqnDecoder(table.entries.data(), uint16_t(table.entries.size()), table.channels.data()) == 0) {
    return 0;
  }
  for (int32_t b = 0; b < TotalBoards && b < kMaxBoards; ++b) {
    if (BoardTable[b].BoardState.load(std::memory_order_acquire) != BOARD_USABLE) continue;
    ResetWqnDecodeState(uint32_t(b));
    InitWqnChannelFields(uint32_t(b));
  }
  return 1;
}

uint32_t InitWqnChannelFields(uint32_t board) {
  BoardRecord& rec = BoardTable[board];
  if (rec.ChArray == nullptr) return 1;
  for (uint32_t c = 0; c < rec.ChCount; ++c) {
    ChannelRecord& ch = rec.ChArray[c];
    InitModuleFilterState(ch);
    if ((ch.WqnTap.WqnDecoderMode & kModeModuleState) != 0) InitModuleBlock(ch);
  }
  return 1;
}

void InitWqnCh(ChannelRecord* ch, uint32_t /*startUp*/) {
  EnableRxDtmf(ch, 1);
  ClearRxDtmfBuf(ch);
  CloseToneAnalyze(ch, 0);
  ClearToneAnalyzeResult(ch);
  StartToneAnalyze(ch, 0);
  // Offline until the line's status says otherwise; written directly, so
  // that no state event is posted and the state's ticks run on.
  StoreShared<uint16_t>(ch->CallData->ChState, kOfflineState);
}

}  // namespace vxq
