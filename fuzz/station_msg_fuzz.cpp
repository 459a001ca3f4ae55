// Raw station messages of tapped lines into OnWqnStationMsg over a board
// built by hand: four channels whose PBX type (0..40), phone type (0..12)
// and decoding paths come from the input, even and odd channels and one
// the board lacks, the four message types and others, 0 to 512 data bytes.
// Each message is allocated with exactly the bytes it claims, so a rule
// reading past them is an overrun AddressSanitizer reports. After each one
// the decoded state keeps its bounds: a display of at most 499 characters
// and its terminator, at most 254 keys, a call state of those the
// decoding paths use.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "frame/config/debug_config.h"
#include "frame/tables/board_table.h"
#include "frame/tables/channel_record.h"
#include "fuzz/fuzz_check.h"
#include "platform/debug_output.h"
#include "tap/station_msg_route.h"
#include "tap/wqn_channels.h"

namespace {

constexpr uint32_t kChannels = 4;

void Discard(const char*, void*) {}

// The built-in decoding's four states; the module path also reports the link's errors.
bool KnownState(uint16_t state) { return state == 0 || state == 2 || state == 8 || state == 128; }
bool KnownCallState(uint16_t state) { return KnownState(state) || state == 139 || state == 140; }

void CheckBounds(const vxq::ChannelRecord& r) {
  const vxq::WqnDecodedState& s = r.WqnDecoded;
  FUZZ_CHECK(s.DisplayLen <= vxq::kDisplayBytes);
  FUZZ_CHECK(s.DKeyLen <= vxq::kDKeyMax);
  FUZZ_CHECK(s.DKeyStr[s.DKeyLen] == '\0');
  FUZZ_CHECK(s.WorkLen <= vxq::kWorkBufBytes);
  FUZZ_CHECK(KnownState(s.DecoderState));
  FUZZ_CHECK(KnownCallState(r.CallData->ChState));
  FUZZ_CHECK(r.CallData->CallerIdLen < sizeof r.CallData->CallerId);
  FUZZ_CHECK(r.CallData->RxPhoNumLen >= 0 && size_t(r.CallData->RxPhoNumLen) < sizeof r.CallData->RxPhoNum);
  for (const vxq::WqnDisplayLine& line : s.DisplayLines) FUZZ_CHECK(line.End < vxq::kDisplayLineBytes);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  plat::SetDebugSink(Discard, nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  vxq::ClearBoardTable();
  auto records = std::make_unique<vxq::ChannelRecord[]>(kChannels);
  const uint16_t pbx = in.ConsumeIntegralInRange<uint16_t>(0, 40);
  for (uint32_t c = 0; c < kChannels; ++c) {
    vxq::ChannelRecord& r = records[c];
    r.Board = 0;
    r.BoardCh = c;
    r.AppCh = int32_t(c);
    r.ChType = vxq::WQN_CH;
    r.CallData = &r.OwnCallData;
    r.CallData->ChState = 8;
    r.ChTickPtr = &vxq::BoardTable[0].TickCount;
    r.PBXType = in.ConsumeBool() ? pbx : in.ConsumeIntegralInRange<uint16_t>(0, 40);
    r.PhoneType = in.ConsumeIntegralInRange<uint8_t>(0, 12);
    r.WqnTap.WqnTapCapability = 1;
    // The table's paths without the module's (it is not loaded here), or any mix.
    r.WqnTap.WqnDecoderMode = in.ConsumeBool() ? uint8_t(vxq::WqnDecoderModeFor(r.PBXType, r.PhoneType) & ~0x02)
                                               : in.ConsumeIntegralInRange<uint8_t>(0, 15);
  }
  vxq::BoardRecord& board = vxq::BoardTable[0];
  board.ChCount = kChannels;
  board.ChArray = records.get();
  board.BoardState.store(vxq::BOARD_USABLE);
  board.WqnChState = 1;
  board.IdentityWordValid = 1;
  board.IdentityWord = uint32_t(in.ConsumeBool() ? 105 : 7) << 10;  // PBX type 8's leading byte, or none
  vxq::OutputZADRawData = in.ConsumeBool() ? vxq::kZadRawDataOn : 0;

  for (int n = 0; n < 48 && in.remaining_bytes() >= 3; ++n) {
    const uint8_t type = in.ConsumeBool() ? in.ConsumeIntegralInRange<uint8_t>(46, 49) : in.ConsumeIntegral<uint8_t>();
    const uint16_t channel = in.ConsumeIntegralInRange<uint16_t>(0, kChannels);
    const uint16_t length = in.ConsumeIntegralInRange<uint16_t>(0, HW_BOARD_MSG_DATA_MAX);
    std::vector<uint8_t> bytes = in.ConsumeBytes<uint8_t>(length);
    bytes.resize(length);
    std::unique_ptr<uint8_t[]> raw(new uint8_t[HW_BOARD_MSG_HEAD_SIZE + length]());
    auto* msg = reinterpret_cast<BoardMsg*>(raw.get());
    msg->type = type;
    msg->channel = channel;
    msg->length = length;
    if (length > 0) std::memcpy(msg->data, bytes.data(), length);
    vxq::OnWqnStationMsg(board, *msg);
    for (uint32_t c = 0; c < kChannels; ++c) CheckBounds(records[c]);
  }
  vxq::OutputZADRawData = 0;
  vxq::ClearBoardTable();
  return 0;
}
