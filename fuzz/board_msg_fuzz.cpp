// Board-message streams into DispatchBoardMsg over records built by hand
// (as the board tests build them): board 0 with a few channels (the last
// an SS1 channel), board 1 with none, every handler installed. Each message is allocated with
// exactly the data bytes it claims (or, for a length over the limit, the
// bytes given), so a handler reading past them is an overrun that
// AddressSanitizer reports. A message the dispatcher must drop (no such
// type, a channel or PCM link out of range, data shorter than its handler
// reads, a length over the limit, a board out of range) changes no record.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "board/board_messages.h"
#include "frame/tables/board_table.h"
#include "frame/tables/channel_record.h"
#include "fuzz/fuzz_check.h"
#include "platform/debug_output.h"

namespace {

constexpr uint32_t kChannels = 4;

void Discard(const char*, void*) {}

// What the dispatcher lets through for a type: -1 no handler, else the
// data bytes its handler reads and what the channel field names.
enum class Names { kBoard, kChannel, kPcmLink };
struct Shape {
  int minLength;
  Names names;
};

Shape ShapeModel(uint32_t type) {
  switch (type) {
    case 7:
    case 11:
    case 29:
    case 33:
    case 34:
    case 35:
    case 52:
    case 53:
    case 54:
    case 55:
    case 56:
    case 57:
    case 58:
    case 59:
      return {-1, Names::kBoard};
    case 0:
      return {4, Names::kBoard};
    case 4:
    case 5:
    case 6:
    case 10:
    case 17:  // the SS1 channel's R2 signal and CAS value
    case 19:
    case 43:
    case 51:
    case 63:
    case 64:
      return {1, Names::kChannel};
    case 8:
    case 30:
    case 32:
    case 61:
    case 65:
      return {2, Names::kChannel};
    case 62:
      return {3, Names::kChannel};
    case 15:
      return {2, Names::kPcmLink};
    case 42:
      return {0, Names::kPcmLink};
    case 20:
    case 21:
    case 22:
    case 23:
    case 24:
    case 25:
    case 26:
    case 27:
    case 60:
      return {0, Names::kBoard};
    default:
      return {type < vxq::kBoardMsgTypes ? 0 : -1, Names::kChannel};
  }
}

bool MustDrop(uint32_t board, const BoardMsg& msg) {
  if (board >= uint32_t(vxq::kMaxBoards) || msg.type >= vxq::kBoardMsgTypes) return true;
  if (msg.length > HW_BOARD_MSG_DATA_MAX) return true;
  const Shape shape = ShapeModel(msg.type);
  if (shape.minLength < 0 || msg.length < shape.minLength) return true;
  switch (shape.names) {
    case Names::kChannel:
      return vxq::BoardTable[board].ChArray == nullptr || msg.channel >= vxq::BoardTable[board].ChCount;
    case Names::kPcmLink:
      return msg.channel >= vxq::kBoardPcmLinks;
    case Names::kBoard:
      return false;
  }
  return false;
}

struct Snapshot {
  std::vector<uint8_t> boards;
  std::vector<uint8_t> channels;

  explicit Snapshot(const std::unique_ptr<vxq::ChannelRecord[]>& records) {
    const auto* b = reinterpret_cast<const uint8_t*>(vxq::BoardTable);
    boards.assign(b, b + sizeof vxq::BoardTable);
    const auto* c = reinterpret_cast<const uint8_t*>(records.get());
    channels.assign(c, c + kChannels * sizeof(vxq::ChannelRecord));
  }
  bool operator==(const Snapshot&) const = default;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  plat::SetDebugSink(Discard, nullptr);
  vxq::InitBoardMsgTable();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  vxq::ClearBoardTable();
  auto records = std::make_unique<vxq::ChannelRecord[]>(kChannels);
  for (uint32_t c = 0; c < kChannels; ++c) {
    vxq::ChannelRecord& r = records[c];
    r.Board = 0;
    r.BoardCh = c;
    r.ChType = vxq::VIRTUAL_CH;  // no call module of its own
    r.CallData = &r.OwnCallData;
    r.ChTickPtr = &vxq::BoardTable[0].TickCount;
  }
  // The last channel runs SS1, so its register and line signals are read.
  records[kChannels - 1].ChType = vxq::SS1_CH;
  records[kChannels - 1].Ss1.Ss1Cap = 1;
  vxq::BoardRecord& board = vxq::BoardTable[0];
  board.ChCount = kChannels;
  board.ChArray = records.get();
  board.BoardState.store(vxq::BOARD_USABLE);
  board.ToneDetectorBin = in.ConsumeBool() ? 1 : 0;
  board.CCIREnableDetector = in.ConsumeBool() ? 1 : 0;
  vxq::BoardTable[1].BoardState.store(vxq::BOARD_USABLE);  // a board without channel records

  for (int n = 0; n < 64 && in.remaining_bytes() >= HW_BOARD_MSG_HEAD_SIZE; ++n) {
    const uint32_t boardNo =
        in.ConsumeBool() ? in.ConsumeIntegralInRange<uint32_t>(0, 1) : in.ConsumeIntegral<uint8_t>();
    const uint8_t type = in.ConsumeBool() ? in.ConsumeIntegralInRange<uint8_t>(0, 70) : in.ConsumeIntegral<uint8_t>();
    const uint16_t channel =
        in.ConsumeBool() ? in.ConsumeIntegralInRange<uint16_t>(0, kChannels + 1) : in.ConsumeIntegral<uint16_t>();
    const uint16_t given = in.ConsumeIntegralInRange<uint16_t>(0, HW_BOARD_MSG_DATA_MAX);
    const uint16_t length = in.ConsumeBool()   ? given
                            : in.ConsumeBool() ? in.ConsumeIntegralInRange<uint16_t>(0, HW_BOARD_MSG_DATA_MAX + 1)
                                               : in.ConsumeIntegral<uint16_t>();
    std::vector<uint8_t> bytes = in.ConsumeBytes<uint8_t>(given);
    // The bytes the message claims; a length past the limit gets only what was given.
    const size_t dataBytes = length <= HW_BOARD_MSG_DATA_MAX ? length : bytes.size();
    std::unique_ptr<uint8_t[]> raw(new uint8_t[HW_BOARD_MSG_HEAD_SIZE + dataBytes]());
    auto* msg = reinterpret_cast<BoardMsg*>(raw.get());
    msg->type = type;
    msg->channel = channel;
    msg->length = length;
    if (!bytes.empty() && dataBytes > 0) std::memcpy(msg->data, bytes.data(), std::min(bytes.size(), dataBytes));

    const bool drop = MustDrop(boardNo, *msg);
    const Snapshot before(records);
    const int32_t r = vxq::DispatchBoardMsg(boardNo, msg);
    if (drop) FUZZ_CHECK(Snapshot(records) == before);
    FUZZ_CHECK(r == (boardNo < uint32_t(vxq::kMaxBoards) && msg->type == 0 ? 1 : 0));
  }
  vxq::ClearBoardTable();
  return 0;
}
