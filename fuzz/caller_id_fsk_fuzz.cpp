// Caller-ID frames and FSK reception framing, both outside input. First a
// caller-ID frame of any length and content, allocated with exactly its
// bytes, is checked and parsed: every field ends within its size. Then a
// reception in a mode and with limits of the input's choosing gets board
// messages of any bytes, ticks, the board's end and stops: the fill and
// the limit never pass the buffer, and a read
// copies no more than the buffer holds from the message's start.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "board/hw_binding.h"
#include "frame/tables/board_table.h"
#include "frame/tables/channel_record.h"
#include "fuzz/fuzz_check.h"
#include "platform/debug_output.h"
#include "signal/fsk_rx.h"
#include "signal/ring_detect.h"

namespace {

void Discard(const char*, void*) {}

int32_t TakeCommand(uint8_t, uint32_t, uint16_t, uint16_t, const void*, void*) { return 1; }

void ParseFrame(FuzzedDataProvider& in) {
  const size_t length = in.ConsumeIntegralInRange<size_t>(0, 300);
  const std::vector<uint8_t> bytes = in.ConsumeBytes<uint8_t>(length);
  std::unique_ptr<uint8_t[]> frame(new uint8_t[bytes.size() + 1]);
  if (!bytes.empty()) std::memcpy(frame.get(), bytes.data(), bytes.size());
  const uint32_t len = uint32_t(bytes.size());
  char number[vxq::kCallerIdFieldSize] = {};
  char dateTime[vxq::kCidParseDateTimeSize] = {};
  char name[vxq::kCidParseNameSize] = {};
  const uint32_t right = vxq::CheckCallerIdChecksum(frame.get(), len);
  const int32_t r = vxq::ParseCallerId(frame.get(), len, number, dateTime, name);
  FUZZ_CHECK(r == 1 || r == -1);
  FUZZ_CHECK(right == 0 || r == 1 || (len > 0 && frame[0] == 0x80) || len > 1);
  FUZZ_CHECK(strnlen(number, sizeof number) < sizeof number);
  FUZZ_CHECK(strnlen(dateTime, sizeof dateTime) < sizeof dateTime);
  FUZZ_CHECK(strnlen(name, sizeof name) < sizeof name);
}

// A message's length may pull the limit below what is already in; the
// fill then stops, it never runs past the buffer.
bool Within(const vxq::RcvFskBlock& f) {
  return f.Cursor <= f.BufAlloc && f.Limit <= f.BufAlloc && f.BytesReceived == f.Cursor;
}

void Receive(FuzzedDataProvider& in, vxq::ChannelRecord& ch) {
  vxq::RcvFskBlock& f = ch.RcvFsk;
  const uint8_t mode = in.ConsumeIntegralInRange<uint8_t>(1, 3);
  f.TimeLimit = in.ConsumeIntegralInRange<uint32_t>(0, 2000);
  f.Length = in.ConsumeIntegralInRange<uint16_t>(0, mode == 2 ? vxq::kRcvFskModeIIMax : vxq::kRcvFskModeIMax);
  f.EndCode = in.ConsumeIntegral<uint8_t>();
  f.EndCodeCount = in.ConsumeIntegralInRange<uint16_t>(0, 10);
  f.MarkCodeCount = in.ConsumeIntegralInRange<uint8_t>(0, vxq::kRcvFskMarkCodesMax);
  for (uint32_t i = 0; i < f.MarkCodeCount; ++i) f.MarkCodes[i] = in.ConsumeIntegral<uint8_t>();
  f.TwoByteLength = mode == 3 ? 1 : 0;
  vxq::RcvFskService(&ch, mode == 1 ? vxq::RCVFSK_OP_START_END_CODE : vxq::RCVFSK_OP_START_MARK, nullptr);
  FUZZ_CHECK(Within(f));
  for (int n = 0; n < 200 && in.remaining_bytes() > 0; ++n) {
    switch (in.ConsumeIntegralInRange<int>(0, 5)) {
      case 0:
      case 1: {
        const std::vector<uint8_t> bytes = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 80));
        vxq::AppendRcvFsk(&ch, bytes.data(), uint32_t(bytes.size()));
        break;
      }
      case 2:
        vxq::BoardTable[0].TickCount.fetch_add(in.ConsumeIntegralInRange<uint32_t>(1, 50));
        vxq::RcvFskService(&ch, vxq::RCVFSK_OP_TICK, nullptr);
        break;
      case 3:
        vxq::RcvFskService(&ch, vxq::RCVFSK_OP_BOARD_END, nullptr);
        break;
      case 4:
        vxq::RcvFskService(&ch, vxq::RCVFSK_OP_STOP, nullptr);
        break;
      default:
        vxq::RcvFskService(&ch, vxq::RCVFSK_OP_CLEAR, nullptr);
        break;
    }
    FUZZ_CHECK(Within(f));
    // A read goes into exactly the bytes the buffer could give.
    const uint32_t room = f.BufAlloc - std::min<uint32_t>(f.StartIndex, f.BufAlloc);
    std::unique_ptr<uint8_t[]> out(new uint8_t[room + 1]);
    FUZZ_CHECK(vxq::RcvFskService(&ch, vxq::RCVFSK_OP_READ, out.get()) <= room);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  plat::SetDebugSink(Discard, nullptr);
  vxq::HwBindingTable[0].Entry[HWF_HwSendMsgToSys] = reinterpret_cast<vxq::HwEntry>(TakeCommand);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  ParseFrame(in);
  auto ch = std::make_unique<vxq::ChannelRecord>();
  ch->CallData = &ch->OwnCallData;
  ch->RcvFskCap = 1;
  Receive(in, *ch);
  return 0;
}
