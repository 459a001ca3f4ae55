#include "frame/queues/ring_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace vxq {
namespace {

// Header fields are packed: tests read them through copies (uint32_t{ring->Size}).

struct RingDeleter {
  void operator()(RingBuffer* ring) const { RingBufFree(ring); }
};
using RingPtr = std::unique_ptr<RingBuffer, RingDeleter>;

RingPtr MakeRing(long size) {
  char text[300] = {};
  RingPtr ring(RingBufCreate("test", size, text, sizeof text));
  EXPECT_NE(ring, nullptr) << text;
  return ring;
}

uint8_t* DataOf(RingBuffer* ring) { return reinterpret_cast<uint8_t*>(ring) + sizeof(RingBuffer); }

// A whole record: head, then body bytes that tell where they came from.
std::vector<uint8_t> Record(uint8_t tag, uint32_t body, uint8_t seed = 0) {
  std::vector<uint8_t> rec(kRecordHeadSize + body);
  RingBufMakeRecordHead(rec.data(), tag, 0, static_cast<uint16_t>(body));
  for (uint32_t i = 0; i < body; ++i) rec[kRecordHeadSize + i] = static_cast<uint8_t>(seed + i);
  return rec;
}

bool Put(RingBuffer* ring, const std::vector<uint8_t>& rec) {
  return RingBufPutRecord(ring, static_cast<uint32_t>(rec.size()), rec.data()) == 1;
}

std::vector<uint8_t> Copy(const uint8_t* rec) {
  return std::vector<uint8_t>(rec, rec + kRecordHeadSize + RingBufRecordBodyLength(rec));
}

TEST(RingBufferTest, CreateLaysDataRightAfterTheHeader) {
  RingPtr ring = MakeRing(64);
  EXPECT_EQ(uint32_t{ring->Size}, 64u);
  EXPECT_EQ(uint64_t{ring->DataLocation}, reinterpret_cast<uintptr_t>(DataOf(ring.get())));
  EXPECT_EQ(uint32_t{ring->WritePos}, 0u);
  EXPECT_EQ(uint32_t{ring->ReadPos}, 0u);
  EXPECT_EQ(RingBufFree(nullptr), nullptr);
}

TEST(RingBufferTest, FailedAllocationNamesSizeAndRing) {
  char text[300] = {};
  RingBufForceAllocFailure(true);
  RingBuffer* ring = RingBufCreate("Q_C2R[3]", 32768, text, sizeof text);
  RingBufForceAllocFailure(false);
  EXPECT_EQ(ring, nullptr);
  EXPECT_STREQ(text, "fata error: allocate memory with MaxSize=32768 for Q_C2R[3] failed!");

  // The text never passes the caller's buffer.
  char small[16];
  std::memset(small, 'x', sizeof small);
  RingBufForceAllocFailure(true);
  EXPECT_EQ(RingBufCreate("Q_C2R[3]", 32768, small, 12), nullptr);
  RingBufForceAllocFailure(false);
  EXPECT_EQ(std::strlen(small), 11u);
  EXPECT_EQ(small[12], 'x');
}

TEST(RingBufferTest, DegenerateSizesAndPositionsAreRefused) {
  struct Case {
    long size;
    const char* text;
  };
  const Case cases[] = {
      {0, "fata error: invalid MaxSize=0 for R!"},
      {-1, "fata error: invalid MaxSize=-1 for R!"},
      {0x100000000L, "fata error: invalid MaxSize=4294967296 for R!"},
  };
  for (const Case& c : cases) {
    char text[300] = {};
    EXPECT_EQ(RingBufCreate("R", c.size, text, sizeof text), nullptr) << c.size;
    EXPECT_STREQ(text, c.text);
  }

  uint8_t storage[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  struct Attach {
    uint32_t size, write, read;
    int result;
  };
  const Attach attaches[] = {{8, 0, 0, 1}, {8, 7, 7, 1}, {8, 8, 0, 0}, {8, 0, 8, 0}, {8, 9, 1, 0}, {0, 0, 0, 0}};
  for (const Attach& a : attaches) {
    RingBuffer header{};
    EXPECT_EQ(RingBufAttach(&header, "fsk", storage, a.size, a.write, a.read), a.result)
        << a.size << " " << a.write << " " << a.read;
    if (a.result == 1) continue;
    // A refused header is empty: nothing goes in or out.
    uint8_t byte = 0;
    EXPECT_EQ(uint32_t{header.Size}, 0u);
    EXPECT_EQ(RingBufFreeBytes(&header), 0u);
    EXPECT_EQ(RingBufPut(&header, 0, &byte), 0);
    EXPECT_EQ(RingBufPut(&header, 1, &byte), 0);
    EXPECT_EQ(RingBufGet(&header, &byte, 1), 0u);
    EXPECT_EQ(RingBufReadLinear(&header, 1, &byte), 0u);
    EXPECT_EQ(RingBufGetRecord(&header), nullptr);
  }
}

TEST(RingBufferTest, ByteRingKeepsOneByteFree) {
  RingPtr ring = MakeRing(10);
  const uint8_t nine[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  EXPECT_EQ(RingBufFreeBytes(ring.get()), 9u);
  EXPECT_EQ(RingBufPut(ring.get(), 9, nine), 1);
  EXPECT_EQ(RingBufFreeBytes(ring.get()), 0u);
  EXPECT_EQ(RingBufUsedBytes(ring.get()), 9u);
  uint8_t tenth = 10;
  EXPECT_EQ(RingBufPut(ring.get(), 1, &tenth), 0);
  EXPECT_EQ(RingBufUsedBytes(ring.get()), 9u);

  // A block too big for the free space is refused whole.
  uint8_t out[16] = {};
  EXPECT_EQ(RingBufGet(ring.get(), out, 3), 3u);
  const uint8_t four[4] = {10, 11, 12, 13};
  EXPECT_EQ(RingBufPut(ring.get(), 4, four), 0);
  EXPECT_EQ(RingBufUsedBytes(ring.get()), 6u);
}

TEST(RingBufferTest, BytesWrapInTwoPiecesAndPeekAtCountsFromTheReader) {
  RingPtr ring = MakeRing(10);
  uint8_t out[16] = {};
  const uint8_t first[7] = {0, 1, 2, 3, 4, 5, 6};
  ASSERT_EQ(RingBufPut(ring.get(), 7, first), 1);
  ASSERT_EQ(RingBufGet(ring.get(), out, 6), 6u);
  // Six bytes from offset 7: three before the end, three from offset 0.
  const uint8_t wrapping[6] = {20, 21, 22, 23, 24, 25};
  ASSERT_EQ(RingBufPut(ring.get(), 6, wrapping), 1);
  EXPECT_EQ(uint32_t{ring->WritePos}, 3u);
  EXPECT_EQ(RingBufUsedBytes(ring.get()), 7u);
  EXPECT_EQ(RingBufFreeBytes(ring.get()), 2u);

  EXPECT_EQ(RingBufPeekAt(ring.get(), out, 16, 7), 0u);  // offset = waiting bytes
  EXPECT_EQ(RingBufPeekAt(ring.get(), out, 16, 8), 0u);
  ASSERT_EQ(RingBufPeekAt(ring.get(), out, 16, 2), 5u);  // starts before the end, goes on at 0
  EXPECT_EQ(std::vector<uint8_t>(out, out + 5), (std::vector<uint8_t>{21, 22, 23, 24, 25}));
  ASSERT_EQ(RingBufPeek(ring.get(), out, 2), 2u);
  EXPECT_EQ(out[0], 6);
  EXPECT_EQ(out[1], 20);
  EXPECT_EQ(RingBufUsedBytes(ring.get()), 7u);

  ASSERT_EQ(RingBufGet(ring.get(), out, 16), 7u);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 7), (std::vector<uint8_t>{6, 20, 21, 22, 23, 24, 25}));
  EXPECT_EQ(RingBufGet(ring.get(), out, 16), 0u);
  EXPECT_EQ(uint32_t{ring->ReadPos}, uint32_t{ring->WritePos});
}

TEST(RingBufferTest, RecordThatFitsOnlyAtTheStartLeavesTheWrapMarker) {
  RingPtr ring = MakeRing(20);
  auto a = Record(1, 7, 0x10);  // 12 bytes at 0
  ASSERT_TRUE(Put(ring.get(), a));
  ASSERT_EQ(Copy(RingBufGetRecord(ring.get())), a);
  ASSERT_EQ(uint32_t{ring->ReadPos}, 12u);

  auto b = Record(2, 5, 0x40);  // 10 bytes: 8 left before the end
  ASSERT_TRUE(Put(ring.get(), b));
  EXPECT_EQ(DataOf(ring.get())[12], kRecordWrapMarker);
  EXPECT_EQ(uint32_t{ring->WritePos}, 10u);

  uint8_t* peeked = RingBufPeekRecord(ring.get());
  EXPECT_EQ(peeked, DataOf(ring.get()));
  uint8_t* got = RingBufGetRecord(ring.get());
  ASSERT_EQ(got, DataOf(ring.get()));
  EXPECT_EQ(Copy(got), b);
  EXPECT_EQ(uint32_t{ring->ReadPos}, 10u);
  EXPECT_EQ(RingBufGetRecord(ring.get()), nullptr);
  EXPECT_EQ(RingBufPeekRecord(ring.get()), nullptr);
}

TEST(RingBufferTest, RecordRefusedWhenNeitherEndNorStartHoldsIt) {
  RingPtr ring = MakeRing(20);
  ASSERT_TRUE(Put(ring.get(), Record(1, 3)));  // 0..8
  ASSERT_TRUE(Put(ring.get(), Record(2, 3)));  // 8..16
  ASSERT_NE(RingBufGetRecord(ring.get()), nullptr);
  // 12 bytes free in all, but only 4 before the end and 8 before the reader.
  EXPECT_FALSE(Put(ring.get(), Record(3, 5)));
  EXPECT_EQ(RingBufReserveRecord(ring.get(), 10), nullptr);
  EXPECT_EQ(uint32_t{ring->WritePos}, 16u);
  EXPECT_EQ(DataOf(ring.get())[16], 0) << "a refused record leaves no wrap marker";
  EXPECT_TRUE(Put(ring.get(), Record(4, 2)));  // 7 bytes fit at the start
  EXPECT_EQ(RingBufGetRecord(ring.get())[0], 2);
  EXPECT_EQ(RingBufGetRecord(ring.get())[0], 4);
}

TEST(RingBufferTest, ReservedRecordAppearsOnlyAtCommit) {
  RingPtr ring = MakeRing(32);
  uint8_t* place = RingBufReserveRecord(ring.get(), 9);
  ASSERT_NE(place, nullptr);
  EXPECT_EQ(RingBufPeekRecord(ring.get()), nullptr);
  RingBufMakeRecordHead(place, 7, 0x1234, 4);
  std::memcpy(place + kRecordHeadSize, "abcd", 4);
  EXPECT_EQ(RingBufPeekRecord(ring.get()), nullptr);
  ASSERT_EQ(RingBufCommitRecord(ring.get(), 9), 1);

  uint8_t* rec = RingBufPeekRecord(ring.get());
  ASSERT_EQ(rec, place);
  EXPECT_EQ(rec[1] | (rec[2] << 8), 0x1234);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(rec) + kRecordHeadSize, 4), "abcd");
  RingBufSkipRecord(ring.get());
  EXPECT_EQ(RingBufPeekRecord(ring.get()), nullptr);

  // A head that disagrees with the committed size would send the reader astray.
  place = RingBufReserveRecord(ring.get(), 9);
  ASSERT_NE(place, nullptr);
  RingBufMakeRecordHead(place, 7, 0, 5);
  EXPECT_EQ(RingBufCommitRecord(ring.get(), 9), 0);
  EXPECT_EQ(RingBufPeekRecord(ring.get()), nullptr);
}

TEST(RingBufferTest, MalformedRecordsAreRefused) {
  RingPtr ring = MakeRing(70000);
  std::vector<uint8_t> huge(kRecordMaxSize + 1, 0);
  RingBufMakeRecordHead(huge.data(), 1, 0, 0xFFFF);  // a length field cannot say 65536
  auto mismatched = Record(1, 10);
  auto wrapTag = Record(kRecordWrapMarker, 3);
  auto headOnly = Record(1, 0);
  struct Case {
    const char* what;
    const uint8_t* rec;
    uint32_t n;
  };
  const Case cases[] = {
      {"shorter than a head", headOnly.data(), 4},
      {"body over 65535 bytes", huge.data(), kRecordMaxSize + 1},
      {"head length disagrees", mismatched.data(), static_cast<uint32_t>(mismatched.size()) - 1},
      {"tag is the wrap marker", wrapTag.data(), static_cast<uint32_t>(wrapTag.size())},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RingBufPutRecord(ring.get(), c.n, c.rec), 0) << c.what;
  }
  EXPECT_EQ(RingBufReserveRecord(ring.get(), 4), nullptr);
  EXPECT_EQ(RingBufReserveRecord(ring.get(), kRecordMaxSize + 1), nullptr);
  EXPECT_EQ(RingBufPeekRecord(ring.get()), nullptr);

  // The largest record goes in; a record as large as its ring never does.
  std::vector<uint8_t> largest = Record(1, kRecordMaxBody);
  EXPECT_TRUE(Put(ring.get(), largest));
  EXPECT_EQ(Copy(RingBufGetRecord(ring.get())), largest);
  RingPtr small = MakeRing(12);
  EXPECT_FALSE(Put(small.get(), Record(1, 7)));
  EXPECT_TRUE(Put(small.get(), Record(1, 6)));
  EXPECT_TRUE(Put(ring.get(), headOnly));  // an empty body is a record too
}

// Records of mixed sizes through a small ring, against a plain queue: every
// record comes back whole and in order, and one is refused only when it
// fits neither before the end nor before the reader.
TEST(RingBufferTest, RecordStreamMatchesAQueue) {
  const uint32_t size = 97;
  RingPtr ring = MakeRing(size);
  std::mt19937 rng(12345);
  std::deque<std::vector<uint8_t>> model;
  int puts = 0, refusals = 0;
  for (int step = 0; step < 20000; ++step) {
    if (rng() % 2 == 0) {
      uint32_t body = rng() % 40;
      auto rec = Record(static_cast<uint8_t>(step % 255), body, static_cast<uint8_t>(step));
      uint32_t n = static_cast<uint32_t>(rec.size());
      uint32_t w = ring->WritePos, r = ring->ReadPos;
      // Unread bytes stay untouched and one byte stays free in front of the reader.
      bool fits = r > w ? n + 1 <= r - w : (n <= size - w && !(w + n == size && r == 0)) || n + 1 <= r;
      bool stored = Put(ring.get(), rec);
      EXPECT_EQ(stored, fits) << step;
      if (stored) {
        model.push_back(rec);
        ++puts;
      } else {
        ++refusals;
      }
    } else {
      uint8_t* got = RingBufGetRecord(ring.get());
      if (model.empty()) {
        ASSERT_EQ(got, nullptr) << step;
        continue;
      }
      ASSERT_NE(got, nullptr) << step;
      ASSERT_EQ(Copy(got), model.front()) << step;
      model.pop_front();
    }
  }
  EXPECT_GT(puts, 1000);
  EXPECT_GT(refusals, 100);
}

TEST(RingBufferTest, LinearUseReadsAndAppendsWithoutWrap) {
  uint8_t storage[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  RingBuffer header{};
  ASSERT_EQ(RingBufAttach(&header, "rx", storage, 8, 2, 0), 1);
  uint8_t out[8] = {};
  EXPECT_EQ(RingBufReadLinear(&header, 4, out), 4u);
  EXPECT_EQ(out[0], 3);
  EXPECT_EQ(RingBufReadLinear(&header, 4, out), 2u);
  EXPECT_EQ(out[1], 8);
  EXPECT_EQ(RingBufReadLinear(&header, 4, out), 0u);
  RingBufSetSize(&header, 4);  // fewer valid bytes than the cursor has passed
  EXPECT_EQ(RingBufReadLinear(&header, 4, out), 0u);

  ASSERT_EQ(RingBufAttach(&header, "rx", storage, 5, 0, 0), 1);
  const uint8_t in[4] = {9, 9, 9, 9};
  EXPECT_EQ(RingBufAppendLinear(&header, 4, in), 4u);
  EXPECT_EQ(RingBufAppendLinear(&header, 4, in), 1u);
  EXPECT_EQ(RingBufAppendLinear(&header, 4, in), 0u);
  EXPECT_EQ(storage[4], 9);
  EXPECT_EQ(storage[5], 6) << "nothing written past the size";

  RingBufReset(&header);
  EXPECT_EQ(uint32_t{header.WritePos}, 0u);
  EXPECT_EQ(uint32_t{header.ReadPos}, 0u);
}

}  // namespace
}  // namespace vxq
