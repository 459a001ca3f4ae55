// Drives the ring buffer with operations and sizes taken from the input and
// checks every answer against a plain model: the bytes read back are the
// bytes put, in order; records come back whole, in order, inside the ring.
// The input holds one byte-stream ring and one record ring, one after the
// other, as their users never mix the two uses on one ring.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "frame/queues/ring_buffer.h"
#include "fuzz/fuzz_check.h"

namespace {

using vxq::RingBuffer;

// Bytes that differ from their neighbours, so a misplaced copy shows.
struct Source {
  uint8_t next = 1;
  std::vector<uint8_t> Take(size_t n) {
    std::vector<uint8_t> bytes(n);
    for (uint8_t& b : bytes) b = next++;
    return bytes;
  }
};

// Exactly n bytes on the heap, so AddressSanitizer sees a copy past the end.
std::unique_ptr<uint8_t[]> Exact(size_t n) { return std::unique_ptr<uint8_t[]>(new uint8_t[n > 0 ? n : 1]); }

void CheckBytes(const RingBuffer* ring, const std::deque<uint8_t>& model) {
  FUZZ_CHECK(vxq::RingBufUsedBytes(ring) == model.size());
  FUZZ_CHECK(vxq::RingBufFreeBytes(ring) == ring->Size - 1 - model.size());
}

// Byte use, on a ring of its own or on caller storage attached at positions
// from the input (whose bytes between read and write position are waiting).
void FuzzByteStream(FuzzedDataProvider& in) {
  const uint32_t size = in.ConsumeIntegralInRange<uint32_t>(1, 2048);
  std::deque<uint8_t> model;
  std::vector<uint8_t> storage;
  RingBuffer header{};
  RingBuffer* ring = nullptr;
  RingBuffer* created = nullptr;
  if (in.ConsumeBool()) {
    Source fill;
    storage = fill.Take(size);
    const uint32_t w = in.ConsumeIntegralInRange<uint32_t>(0, size);
    const uint32_t r = in.ConsumeIntegralInRange<uint32_t>(0, size);
    const int attached = vxq::RingBufAttach(&header, "fuzz", storage.data(), size, w, r);
    FUZZ_CHECK(attached == (w < size && r < size ? 1 : 0));
    if (attached == 0) {
      // Refused: nothing may be read or written through the header.
      uint8_t byte = 0;
      FUZZ_CHECK(header.Size == 0 && vxq::RingBufFreeBytes(&header) == 0);
      FUZZ_CHECK(vxq::RingBufPut(&header, 1, &byte) == 0);
      FUZZ_CHECK(vxq::RingBufGet(&header, &byte, 1) == 0);
      return;
    }
    for (uint32_t p = r; p != w; p = (p + 1) % size) model.push_back(storage[p]);
    ring = &header;
  } else {
    created = vxq::RingBufCreate("fuzz", size, nullptr, 0);
    FUZZ_CHECK(created != nullptr);
    ring = created;
  }
  CheckBytes(ring, model);

  Source src;
  for (int steps = 0; steps < 256 && in.remaining_bytes() > 0; ++steps) {
    switch (in.ConsumeIntegralInRange<int>(0, 4)) {
      case 0: {  // put: all or nothing
        const uint32_t n = in.ConsumeIntegralInRange<uint32_t>(0, size + 1);
        std::vector<uint8_t> bytes = src.Take(n);
        auto exact = Exact(n);
        if (n > 0) std::memcpy(exact.get(), bytes.data(), n);
        const bool fits = n <= size - 1 - model.size();
        FUZZ_CHECK(vxq::RingBufPut(ring, n, exact.get()) == (fits ? 1 : 0));
        if (fits) model.insert(model.end(), bytes.begin(), bytes.end());
        break;
      }
      case 1:    // get
      case 2: {  // peek
        const bool take = in.ConsumeBool();
        const uint32_t n = in.ConsumeIntegralInRange<uint32_t>(0, size + 1);
        auto dst = Exact(n);
        const uint32_t want = std::min<uint32_t>(n, static_cast<uint32_t>(model.size()));
        const uint32_t got = take ? vxq::RingBufGet(ring, dst.get(), n) : vxq::RingBufPeek(ring, dst.get(), n);
        FUZZ_CHECK(got == want);
        for (uint32_t i = 0; i < got; ++i) FUZZ_CHECK(dst[i] == model[i]);
        if (take) model.erase(model.begin(), model.begin() + got);
        break;
      }
      case 3: {  // peek further on
        const uint32_t n = in.ConsumeIntegralInRange<uint32_t>(0, size + 1);
        const uint32_t offset = in.ConsumeIntegralInRange<uint32_t>(0, size + 1);
        auto dst = Exact(n);
        const uint32_t used = static_cast<uint32_t>(model.size());
        const uint32_t want = used <= offset ? 0 : std::min(n, used - offset);
        FUZZ_CHECK(vxq::RingBufPeekAt(ring, dst.get(), n, offset) == want);
        for (uint32_t i = 0; i < want; ++i) FUZZ_CHECK(dst[i] == model[offset + i]);
        break;
      }
      case 4:
        vxq::RingBufReset(ring);
        model.clear();
        break;
    }
    CheckBytes(ring, model);
  }
  vxq::RingBufFree(created);
}

// A record as a writer builds it: the head (with a body length that may
// disagree with the size, or the wrap marker as its tag) and the body.
struct Built {
  std::vector<uint8_t> bytes;
  bool valid;  // what the ring must accept
};

Built BuildRecord(FuzzedDataProvider& in, Source& src, uint32_t n) {
  Built b{src.Take(n), false};
  if (n < vxq::kRecordHeadSize) return b;
  uint8_t tag = in.ConsumeIntegral<uint8_t>();
  uint16_t length = static_cast<uint16_t>(n - vxq::kRecordHeadSize);
  if (in.ConsumeIntegralInRange<int>(0, 15) == 0) length = in.ConsumeIntegral<uint16_t>();
  vxq::RingBufMakeRecordHead(b.bytes.data(), tag, 0x5AA5, length);
  b.valid = n <= vxq::kRecordMaxSize && tag != vxq::kRecordWrapMarker && vxq::kRecordHeadSize + length == n;
  return b;
}

// Whether a valid record of n bytes must be taken or refused: one that
// leaves no byte free never fits; into an empty ring, one of less than half
// its size always does. Between the two it depends on where the writer stands.
void CheckPlacement(const RingBuffer* ring, uint64_t queued, uint32_t n, bool accepted) {
  if (queued + n + 1 > ring->Size) FUZZ_CHECK(!accepted);
  if (queued == 0 && 2 * uint64_t{n} + 1 <= ring->Size) FUZZ_CHECK(accepted);
}

void CheckInside(const RingBuffer* ring, const uint8_t* at, uint32_t n) {
  const uint8_t* data = reinterpret_cast<const uint8_t*>(ring) + sizeof(RingBuffer);
  FUZZ_CHECK(at >= data && at + n <= data + ring->Size);
}

void FuzzRecords(FuzzedDataProvider& in) {
  const uint32_t size = in.ConsumeBool() ? in.ConsumeIntegralInRange<uint32_t>(1, 512)
                                         : in.ConsumeIntegralInRange<uint32_t>(1, 2 * vxq::kRecordMaxSize + 8);
  RingBuffer* ring = vxq::RingBufCreate("fuzz", size, nullptr, 0);
  FUZZ_CHECK(ring != nullptr);
  const uint32_t largest = std::min<uint32_t>(size + 8, vxq::kRecordMaxSize + 2);

  std::deque<std::vector<uint8_t>> model;
  uint64_t queued = 0;
  uint8_t* reserved = nullptr;  // a record being built in place; only the reader runs meanwhile
  Built pending{};
  Source src;
  auto pop = [&] {
    queued -= model.front().size();
    model.pop_front();
  };

  for (int steps = 0; steps < 256 && in.remaining_bytes() > 0; ++steps) {
    switch (in.ConsumeIntegralInRange<int>(0, 6)) {
      case 0: {  // put a whole record
        if (reserved != nullptr) break;
        const uint32_t n = in.ConsumeIntegralInRange<uint32_t>(0, largest);
        Built b = BuildRecord(in, src, n);
        auto exact = Exact(n);
        if (n > 0) std::memcpy(exact.get(), b.bytes.data(), n);
        const bool accepted = vxq::RingBufPutRecord(ring, n, exact.get()) == 1;
        if (!b.valid) FUZZ_CHECK(!accepted);
        if (b.valid) CheckPlacement(ring, queued, n, accepted);
        if (accepted) {
          queued += n;
          model.push_back(std::move(b.bytes));
        }
        break;
      }
      case 1: {  // reserve and build in place
        if (reserved != nullptr) break;
        const uint32_t n = in.ConsumeIntegralInRange<uint32_t>(0, largest);
        Built b = BuildRecord(in, src, n);
        uint8_t* at = vxq::RingBufReserveRecord(ring, n);
        const bool sizeValid = n >= vxq::kRecordHeadSize && n <= vxq::kRecordMaxSize;
        if (!sizeValid) FUZZ_CHECK(at == nullptr);
        if (sizeValid) CheckPlacement(ring, queued, n, at != nullptr);
        if (at == nullptr) break;
        CheckInside(ring, at, n);
        std::memcpy(at, b.bytes.data(), n);
        reserved = at;
        pending = std::move(b);
        break;
      }
      case 2: {  // commit what was reserved, or give it up
        if (reserved == nullptr) break;
        const uint32_t n = static_cast<uint32_t>(pending.bytes.size());
        if (in.ConsumeBool()) {
          const bool committed = vxq::RingBufCommitRecord(ring, n) == 1;
          FUZZ_CHECK(committed == pending.valid);
          if (committed) {
            queued += n;
            model.push_back(std::move(pending.bytes));
          }
        }
        reserved = nullptr;
        break;
      }
      case 3: {  // take the next record
        uint8_t* record = vxq::RingBufGetRecord(ring);
        FUZZ_CHECK((record == nullptr) == model.empty());
        if (record == nullptr) break;
        const std::vector<uint8_t>& want = model.front();
        CheckInside(ring, record, static_cast<uint32_t>(want.size()));
        FUZZ_CHECK(std::memcmp(record, want.data(), want.size()) == 0);
        pop();
        break;
      }
      case 4: {  // look at the next record, maybe skip it
        uint8_t* record = vxq::RingBufPeekRecord(ring);
        FUZZ_CHECK((record == nullptr) == model.empty());
        if (record == nullptr) break;
        const std::vector<uint8_t>& want = model.front();
        CheckInside(ring, record, static_cast<uint32_t>(want.size()));
        FUZZ_CHECK(std::memcmp(record, want.data(), want.size()) == 0);
        if (in.ConsumeBool()) {
          vxq::RingBufSkipRecord(ring);
          pop();
        }
        break;
      }
      case 5:  // skip, also on an empty ring
        vxq::RingBufSkipRecord(ring);
        if (!model.empty()) pop();
        break;
      case 6:
        if (reserved != nullptr) break;
        vxq::RingBufReset(ring);
        model.clear();
        queued = 0;
        break;
    }
    FUZZ_CHECK((vxq::RingBufPeekRecord(ring) == nullptr) == model.empty());
  }
  // Whatever is left comes out whole and in order.
  while (!model.empty()) {
    uint8_t* record = vxq::RingBufGetRecord(ring);
    FUZZ_CHECK(record != nullptr);
    FUZZ_CHECK(std::memcmp(record, model.front().data(), model.front().size()) == 0);
    pop();
  }
  FUZZ_CHECK(vxq::RingBufGetRecord(ring) == nullptr);
  vxq::RingBufFree(ring);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const size_t half = in.ConsumeIntegralInRange<size_t>(0, in.remaining_bytes());
  std::vector<uint8_t> first = in.ConsumeBytes<uint8_t>(half);
  FuzzedDataProvider bytes(first.data(), first.size());
  FuzzByteStream(bytes);
  FuzzRecords(in);
  return 0;
}
