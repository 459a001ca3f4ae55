// Drives the message FIFO with pushes and pops of sizes taken from the input
// and checks every answer against a plain queue: messages come out whole (or
// cut to the reader's buffer), in order, with their types; the FIFO takes a
// message while it has room for it and never claims more room than it has.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "frame/queues/msg_fifo.h"
#include "fuzz/fuzz_check.h"
#include "platform/debug_output.h"

namespace {

struct Message {
  uint8_t type;
  std::vector<uint8_t> bytes;
};

// Exactly n bytes on the heap, so AddressSanitizer sees a copy past the end.
std::unique_ptr<uint8_t[]> Exact(size_t n) { return std::unique_ptr<uint8_t[]>(new uint8_t[n > 0 ? n : 1]); }

void Discard(const char*, void*) {}

struct Fifo {
  vxq::MsgFifo fifo;
  uint32_t entries = 0;
  uint32_t dataBytes = 0;
  std::deque<Message> model;
  uint64_t queued = 0;  // bytes of the queued messages

  bool Create(FuzzedDataProvider& in) {
    entries = in.ConsumeIntegralInRange<uint16_t>(0, 40);
    dataBytes = in.ConsumeBool() ? in.ConsumeIntegralInRange<uint16_t>(0, 600) : in.ConsumeIntegral<uint16_t>();
    const int made =
        vxq::FifoCreate(&fifo, static_cast<uint16_t>(entries), static_cast<uint16_t>(dataBytes), 64, "FUZZ");
    FUZZ_CHECK(made == (entries >= 2 && dataBytes > 0 ? 1 : 0));
    // Refused sizes leave a FIFO made earlier in the record as it was.
    if (made == 0) vxq::FifoFree(&fifo);
    model.clear();
    queued = 0;
    return made == 1;
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  plat::SetDebugSink(Discard, nullptr);  // "full" and "cut" reports are expected here
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  Fifo f;
  bool live = f.Create(in);
  uint8_t fill = 1;

  for (int steps = 0; steps < 512 && in.remaining_bytes() > 0; ++steps) {
    switch (in.ConsumeIntegralInRange<int>(0, 5)) {
      case 0:
      case 1:
      case 2: {  // push
        const uint8_t type = in.ConsumeIntegral<uint8_t>();
        const uint16_t length =
            in.ConsumeBool() ? in.ConsumeIntegralInRange<uint16_t>(0, 300) : in.ConsumeIntegral<uint16_t>();
        const bool noData = length > 0 && in.ConsumeIntegralInRange<int>(0, 31) == 0;
        Message m{type, std::vector<uint8_t>(length)};
        for (uint8_t& b : m.bytes) b = fill++;
        auto exact = Exact(length);
        if (length > 0) std::memcpy(exact.get(), m.bytes.data(), length);
        const int pushed = vxq::FIFOPush(&f.fifo, type, length, noData ? nullptr : exact.get());
        if (!live || noData) {
          FUZZ_CHECK(pushed == 0);
          break;
        }
        const bool entriesFull = f.model.size() + 1 >= f.entries;
        // One data byte always stays unused, so equal offsets mean no bytes queued.
        if (entriesFull || f.queued + length + 1 > f.dataBytes) FUZZ_CHECK(pushed == 0);
        if (!entriesFull && length == 0) FUZZ_CHECK(pushed == 1);
        // An empty FIFO takes any message of less than half its data area.
        if (!entriesFull && f.model.empty() && 2u * length + 2 <= f.dataBytes) FUZZ_CHECK(pushed == 1);
        if (pushed == 1) {
          f.queued += length;
          f.model.push_back(std::move(m));
        }
        break;
      }
      case 3:
      case 4: {  // pop into a buffer that may be too short
        const size_t room =
            in.ConsumeBool() ? in.ConsumeIntegralInRange<size_t>(0, 300) : in.ConsumeIntegralInRange<size_t>(0, 65536);
        auto dst = Exact(room);
        uint8_t type = 0xEE;
        const uint16_t got = vxq::FifoPop(&f.fifo, &type, dst.get(), room);
        if (f.model.empty()) {
          FUZZ_CHECK(got == 0 && type == 0xEE);
          break;
        }
        const Message& want = f.model.front();
        FUZZ_CHECK(type == want.type);
        FUZZ_CHECK(got == std::min(room, want.bytes.size()));
        FUZZ_CHECK(got == 0 || std::memcmp(dst.get(), want.bytes.data(), got) == 0);
        f.queued -= want.bytes.size();
        f.model.pop_front();
        break;
      }
      case 5:  // a new FIFO in the same record
        live = f.Create(in);
        break;
    }
    if (live) FUZZ_CHECK(f.queued + vxq::FifoFreeDataBytes(&f.fifo) <= f.dataBytes);
  }
  // Whatever is left comes out in order.
  std::vector<uint8_t> buf(65535);
  while (live && !f.model.empty()) {
    uint8_t type = 0;
    const uint16_t got = vxq::FifoPop(&f.fifo, &type, buf.data(), buf.size());
    FUZZ_CHECK(type == f.model.front().type && got == f.model.front().bytes.size());
    FUZZ_CHECK(got == 0 || std::memcmp(buf.data(), f.model.front().bytes.data(), got) == 0);
    f.model.pop_front();
  }
  vxq::FifoFree(&f.fifo);
  vxq::FifoFree(&f.fifo);
  return 0;
}
