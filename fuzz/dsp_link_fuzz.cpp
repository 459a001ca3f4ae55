// Feeds bytes from the input to the IP board's DSP link, in reads of sizes
// taken from the input, and cuts frames out of them with ReceiveMessage;
// then lets the rest of the input stand for a hot-plug pipe queue that the
// monitor's process wrote. Checks: a frame never exceeds the caller's buffer
// or 5120 bytes and always stood whole in the bytes given; the queue never
// holds more than its size; a pipe queue hands out at most 99 messages and
// keeps its indexes in range.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <vector>

#include "board/dsp_link.h"
#include "board/scm_pipe.h"
#include "fuzz/fuzz_check.h"
#include "platform/board_device.h"

namespace {

struct Link {
  std::deque<uint8_t> bytes;
  std::deque<uint32_t> reads;  // size of each read; 0 read error
};
Link g_link;

plat::DeviceHandle Open(void*, const char*) { return 0; }
bool Io(void*, plat::DeviceHandle, uint32_t code, const void*, uint32_t, void* out, uint32_t outSize,
        uint32_t* returned) {
  if (code != vxq::kDspIoRead) return true;
  uint32_t n = 0;
  if (!g_link.reads.empty()) {
    n = g_link.reads.front();
    g_link.reads.pop_front();
    if (n == 0) return false;
  }
  n = std::min<uint32_t>({n, outSize, uint32_t(g_link.bytes.size())});
  for (uint32_t i = 0; i < n; ++i) {
    static_cast<uint8_t*>(out)[i] = g_link.bytes.front();
    g_link.bytes.pop_front();
  }
  *returned = n;
  return true;
}
void Close(void*, plat::DeviceHandle) {}

bool Contains(const std::vector<uint8_t>& all, const std::vector<uint8_t>& frame) {
  return std::search(all.begin(), all.end(), frame.begin(), frame.end()) != all.end();
}

void FuzzLink(FuzzedDataProvider& in) {
  const uint32_t bufferSize = in.ConsumeIntegralInRange<uint32_t>(0, 6000);
  g_link = Link{};
  for (int i = in.ConsumeIntegralInRange<int>(0, 40); i > 0; --i)
    g_link.reads.push_back(in.ConsumeIntegralInRange<uint32_t>(0, 6000));
  const std::vector<uint8_t> raw = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 30000));
  g_link.bytes.assign(raw.begin(), raw.end());
  static const plat::BoardDeviceProvider provider{&Open, &Io, &Close, nullptr};
  plat::SetBoardDeviceProvider(&provider);
  FUZZ_CHECK(vxq::CreateDspRecvQueue());
  std::vector<uint8_t> buffer(bufferSize + 1);
  for (int round = 0; round < 200; ++round) {
    const int32_t n = vxq::ReceiveMessage(0, 0, false, buffer.data(), bufferSize, false);
    FUZZ_CHECK(n >= -3 && n <= int32_t(bufferSize) && n <= int32_t(vxq::kDspMaxPayload));
    FUZZ_CHECK(vxq::RingBufUsedBytes(vxq::DspRecvQueue) < vxq::kDspRecvQueueSize);
    if (n > 0) {
      std::vector<uint8_t> frame = {0xFF, 0x00, uint8_t(n), uint8_t(n >> 8)};
      frame.insert(frame.end(), buffer.begin(), buffer.begin() + n);
      for (int i = 0; i < 4; ++i) frame.push_back(uint8_t(vxq::kDspEndMark >> (8 * i)));
      FUZZ_CHECK(Contains(raw, frame));
    }
    if (n == 0 && g_link.bytes.empty()) break;
  }
  vxq::FreeDspRecvQueue();
  plat::SetBoardDeviceProvider(nullptr);
}

void FuzzPipeQueue(FuzzedDataProvider& in) {
  vxq::ScmQueue q;
  std::vector<uint8_t> bytes = in.ConsumeBytes<uint8_t>(sizeof q);
  bytes.resize(sizeof q);
  std::memcpy(&q, bytes.data(), sizeof q);
  int taken = 0;
  for (;;) {
    vxq::ScmMessage m;
    const int32_t r = vxq::ScmQueueTake(&q, &m);
    FUZZ_CHECK(r >= -1 && r <= 1);
    FUZZ_CHECK(q.ReadIndex < vxq::kScmQueueSlots && q.WriteIndex < vxq::kScmQueueSlots);
    if (r != 1) break;
    FUZZ_CHECK(++taken <= 99);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  if (in.ConsumeBool()) {
    FuzzPipeQueue(in);
  } else {
    std::FILE* quiet = std::freopen("/dev/null", "w", stdout);  // the link's texts
    (void)quiet;
    FuzzLink(in);
  }
  return 0;
}
