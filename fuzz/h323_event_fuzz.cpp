// The H.323 module's events into the library's callback: any sequence of
// call events (those that stay off the board) and unknown codes for a few tokens, with parameter
// blocks of any bytes (texts without terminators included), interleaved
// with the application's pick-ups and hang-ups, on four H.323 channels
// with no module bound (so every request to it fails). Each block is
// allocated alone, so a read past its 968 bytes is an overrun that
// AddressSanitizer reports; the channel's texts stay within their fields
// and every channel's state stays one an H.323 channel can be in.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "callctl/call_model.h"
#include "frame/config/board_config.h"
#include "frame/config/system_config.h"
#include "frame/tables/app_channel_map.h"
#include "frame/tables/board_table.h"
#include "frame/tables/channel_record.h"
#include "fuzz/fuzz_check.h"
#include "ip/h323/h323_module.h"
#include "ip/ip_call_seams.h"

namespace {

constexpr uint32_t kChannels = 4;

vxq::ChannelRecord* Channels() {
  static std::unique_ptr<vxq::ChannelRecord[]> records = [] {
    auto r = std::make_unique<vxq::ChannelRecord[]>(kChannels);
    vxq::TotalBoards = 1;
    vxq::IpProtocolTypeTable[0] = 0;
    vxq::BoardTable[0].ChCount = kChannels;
    vxq::BoardTable[0].ChArray = r.get();
    vxq::BoardTable[0].BoardState.store(vxq::BOARD_USABLE);
    vxq::TotalAppCh = int32_t(kChannels);
    vxq::AllocAppChTable();
    for (uint32_t i = 0; i < kChannels; ++i) {
      r[i].ChType = H323_CH;
      r[i].AppCh = int32_t(i);
      r[i].CallData = &r[i].OwnCallData;
      vxq::AppChTable[i] = vxq::AppChRecord{0, int32_t(i), vxq::APPCH_USABLE, -1, -1, -1};
    }
    return r;
  }();
  return records.get();
}

bool H323State(uint32_t s) {
  switch (s) {
    case S_CALL_STANDBY: case S_CALL_RINGING: case S_CALL_TALKING: case S_CALL_PENDING:
    case S_CALL_WAIT_REMOTE_PICKUP: case S_CALL_UNAVAILABLE: case S_CALL_LOCKED: case S_CALL_VOIP_DIALING:
    case S_CALL_VOIP_WAIT_CONNECTED:
      return true;
    default:
      return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vxq::ChannelRecord* chs = Channels();
  FuzzedDataProvider in(data, size);
  const std::string tokens[] = {"t0", "t1", "t2", "ip$127.0.0.1:1720/9", ""};
  while (in.remaining_bytes() > 0) {
    const uint8_t op = in.ConsumeIntegral<uint8_t>();
    if (op >= 240) {
      vxq::ChannelRecord* ch = &chs[op % kChannels];
      if (op & 4) {
        vxq::H323Hangup(ch, 0);
      } else {
        vxq::H323Pickup(ch);
      }
      continue;
    }
    // The call events, 0..8 and 10..12, and codes past 18 (9 and 13..18 reach the board).
    static constexpr int32_t kEvents[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 19, 25};
    const int32_t event = kEvents[op % (sizeof kEvents / sizeof kEvents[0])];
    const std::string& token = tokens[in.ConsumeIntegralInRange<size_t>(0, 4)];
    auto block = std::make_unique<H323EventBlock>();
    const std::string bytes = in.ConsumeBytesAsString(sizeof(H323EventBlock));
    std::memcpy(block.get(), bytes.data(), bytes.size());
    vxq::H323CallbackOnEvent(event, token.c_str(), block.get());
  }
  for (uint32_t i = 0; i < kChannels; ++i) {
    const vxq::CallDataBlock& b = *chs[i].CallData;
    FUZZ_CHECK(b.RemoteNameLen >= 0 && b.RemoteNameLen < int32_t(sizeof b.RemoteName));
    FUZZ_CHECK(b.RemoteName[sizeof b.RemoteName - 1] == '\0');
    FUZZ_CHECK(b.CallerIdLen < sizeof b.CallerId);
    FUZZ_CHECK(b.RxPhoNumLen >= 0 && b.RxPhoNumLen < int32_t(sizeof b.RxPhoNum));
    FUZZ_CHECK(std::memchr(chs[i].Ip.H323Token, '\0', sizeof chs[i].Ip.H323Token) != nullptr);
    FUZZ_CHECK(H323State(vxq::ReadChState(b)));
  }
  return 0;
}
