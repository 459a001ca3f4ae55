// The hot-plug pipe's queue as the library's pipe thread reads it: a queue
// whose indexes, lengths and slots come from the input, then takes mixed
// with the other side's writes (a well-behaved put, or an index or length
// scribbled over). Every answer is checked against what the queue held
// before the take: a corrupt queue is reported and left reset, an empty one
// is left alone, and a taken message is the slot's bytes up to its length
// with zeros after, the read index moving by one and nothing else changing.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "board/scm_pipe.h"
#include "fuzz/fuzz_check.h"

namespace {

using vxq::kScmMessageSize;
using vxq::kScmQueueSlots;
using vxq::ScmMessage;
using vxq::ScmQueue;

bool IsReset(const ScmQueue& q) {
  if (q.ReadIndex != 0 || q.WriteIndex != 0) return false;
  for (uint16_t length : q.Length) {
    if (length != 0) return false;
  }
  return true;
}

void CheckTake(ScmQueue& q) {
  const ScmQueue before = q;
  // Alone on the heap, so AddressSanitizer sees a copy past the message.
  auto out = std::make_unique<ScmMessage>();
  std::memset(out.get(), 0xA5, sizeof *out);
  const int32_t r = vxq::ScmQueueTake(&q, out.get());
  const bool badIndex = before.ReadIndex >= kScmQueueSlots || before.WriteIndex >= kScmQueueSlots;
  if (badIndex || (before.ReadIndex != before.WriteIndex && before.Length[before.ReadIndex] > kScmMessageSize)) {
    FUZZ_CHECK(r == -1);
    FUZZ_CHECK(IsReset(q));
    FUZZ_CHECK(std::memcmp(q.Slot, before.Slot, sizeof q.Slot) == 0);
    return;
  }
  if (before.ReadIndex == before.WriteIndex) {
    FUZZ_CHECK(r == 0);
    FUZZ_CHECK(std::memcmp(&q, &before, sizeof q) == 0);
    return;
  }
  FUZZ_CHECK(r == 1);
  const uint16_t read = before.ReadIndex;
  const uint16_t length = before.Length[read];
  uint8_t want[kScmMessageSize] = {};
  std::memcpy(want, before.Slot[read], length);
  FUZZ_CHECK(std::memcmp(out.get(), want, sizeof want) == 0);
  FUZZ_CHECK(q.ReadIndex == (read + 1u) % kScmQueueSlots);
  FUZZ_CHECK(q.WriteIndex == before.WriteIndex);
  FUZZ_CHECK(std::memcmp(q.Length, before.Length, sizeof q.Length) == 0);
  FUZZ_CHECK(std::memcmp(q.Slot, before.Slot, sizeof q.Slot) == 0);
}

// The monitor's side: a put through the library's own writer, which must
// refuse a full queue or one whose indexes are out of range.
void CheckPut(ScmQueue& q, FuzzedDataProvider& in) {
  const uint32_t length = in.ConsumeIntegralInRange<uint32_t>(0, kScmMessageSize + 2);
  std::vector<uint8_t> bytes = in.ConsumeBytes<uint8_t>(length);
  std::unique_ptr<uint8_t[]> message(new uint8_t[length > 0 ? length : 1]);
  if (!bytes.empty()) std::memcpy(message.get(), bytes.data(), bytes.size());
  if (bytes.size() < length) std::memset(message.get() + bytes.size(), 0, length - bytes.size());
  const ScmQueue before = q;
  const bool fits = length <= kScmMessageSize && before.WriteIndex < kScmQueueSlots &&
                    before.ReadIndex < kScmQueueSlots && (before.WriteIndex + 1u) % kScmQueueSlots != before.ReadIndex;
  const bool put = vxq::ScmQueuePut(&q, message.get(), length);
  FUZZ_CHECK(put == fits);
  if (!put) {
    FUZZ_CHECK(std::memcmp(&q, &before, sizeof q) == 0);
    return;
  }
  const uint16_t write = before.WriteIndex;
  FUZZ_CHECK(q.Length[write] == length);
  FUZZ_CHECK(std::memcmp(q.Slot[write], message.get(), length) == 0);
  for (uint32_t i = length; i < kScmMessageSize; ++i) FUZZ_CHECK(q.Slot[write][i] == 0);
  FUZZ_CHECK(q.WriteIndex == (write + 1u) % kScmQueueSlots);
  FUZZ_CHECK(q.ReadIndex == before.ReadIndex);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  auto q = std::make_unique<ScmQueue>();
  std::vector<uint8_t> image = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, sizeof(ScmQueue)));
  std::memset(q.get(), 0, sizeof *q);
  if (!image.empty()) std::memcpy(q.get(), image.data(), image.size());
  for (int step = 0; step < 400 && in.remaining_bytes() > 0; ++step) {
    switch (in.ConsumeIntegralInRange<uint8_t>(0, 5)) {
      case 0:
      case 1:
        CheckTake(*q);
        break;
      case 2:
        CheckPut(*q, in);
        break;
      case 3:  // the other process moves its write index anywhere
        q->WriteIndex =
            in.ConsumeBool() ? in.ConsumeIntegralInRange<uint16_t>(0, kScmQueueSlots) : in.ConsumeIntegral<uint16_t>();
        break;
      case 4:  // or spoils a length
        q->Length[in.ConsumeIntegralInRange<uint32_t>(0, kScmQueueSlots - 1)] = in.ConsumeIntegral<uint16_t>();
        break;
      case 5:  // or the read index
        q->ReadIndex = in.ConsumeIntegral<uint16_t>();
        break;
    }
  }
  // Draining ends: at most a queue's worth, then empty or reset.
  ScmMessage m;
  int32_t r = 1;
  for (uint32_t n = 0; n < kScmQueueSlots && r == 1; ++n) r = vxq::ScmQueueTake(q.get(), &m);
  FUZZ_CHECK(r != 1);
  return 0;
}
