#include "frame/queues/msg_fifo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/debug_output.h"

namespace vxq {
namespace {

class MsgFifoTest : public ::testing::Test {
 protected:
  void TearDown() override { FifoFree(&fifo_); }

  void Create(uint16_t entries, uint16_t dataBytes) {
    ASSERT_EQ(FifoCreate(&fifo_, entries, dataBytes, 64, "SS7_RX"), 1);
  }
  bool Push(uint8_t type, const std::string& text) {
    return FIFOPush(&fifo_, type, static_cast<uint16_t>(text.size()), text.data()) == 1;
  }
  // Pops into a buffer; "<empty>" when nothing came.
  std::string Pop(uint8_t* type = nullptr) {
    char buf[256];
    uint8_t t = 0;
    uint16_t n = FifoPop(&fifo_, &t, buf, sizeof buf);
    if (type != nullptr) *type = t;
    return n == 0 ? "<empty>" : std::string(buf, n);
  }

  MsgFifo fifo_;
};

TEST_F(MsgFifoTest, FourEntriesHoldThreeMessages) {
  Create(4, 100);
  plat::DebugCapture capture;
  EXPECT_TRUE(Push(1, "one"));
  EXPECT_TRUE(Push(2, "two"));
  EXPECT_TRUE(Push(3, "three"));
  EXPECT_FALSE(Push(4, "four"));
  EXPECT_EQ(capture.All(), "<@FIFOPush> ERROR: FIFO=\"SS7_RX\" full: InPos=3,OutPos=0,InOffset=11,OutOffset=0");

  uint8_t type = 0;
  EXPECT_EQ(Pop(&type), "one");
  EXPECT_EQ(type, 1);
  EXPECT_TRUE(Push(4, "four"));
  EXPECT_EQ(Pop(&type), "two");
  EXPECT_EQ(Pop(&type), "three");
  EXPECT_EQ(Pop(&type), "four");
  EXPECT_EQ(type, 4);
  EXPECT_EQ(Pop(), "<empty>");
}

TEST_F(MsgFifoTest, MessageThatFitsOnlyAtTheHeadGoesToOffsetZero) {
  Create(8, 100);
  EXPECT_EQ(FifoFreeDataBytes(&fifo_), 100u);
  ASSERT_TRUE(Push(1, std::string(60, 'a')));
  ASSERT_TRUE(Push(2, std::string(20, 'b')));  // 60..80
  EXPECT_EQ(FifoFreeDataBytes(&fifo_), 20u);
  ASSERT_EQ(Pop(), std::string(60, 'a'));

  // 20 bytes left at the tail, 59 before the reader.
  ASSERT_TRUE(Push(3, std::string(50, 'c')));
  uint32_t offset = fifo_.IndexArea[2].Offset;  // a packed field: copy before comparing
  EXPECT_EQ(offset, 0u);
  EXPECT_EQ(fifo_.InOffset.load(), 50u);
  EXPECT_EQ(FifoFreeDataBytes(&fifo_), 10u);

  plat::DebugCapture capture;
  EXPECT_FALSE(Push(4, std::string(21, 'd')));  // 9 bytes before the reader, no room at the head
  EXPECT_NE(capture.All().find("InPos=3,OutPos=1,InOffset=50,OutOffset=60"), std::string::npos) << capture.All();

  EXPECT_EQ(Pop(), std::string(20, 'b'));
  EXPECT_EQ(Pop(), std::string(50, 'c'));
  EXPECT_EQ(FifoFreeDataBytes(&fifo_), 100u);
}

TEST_F(MsgFifoTest, ZeroLengthMessageQueuesLikeAnyOther) {
  Create(4, 16);
  ASSERT_EQ(FIFOPush(&fifo_, 9, 0, nullptr), 1);
  EXPECT_EQ(FifoFreeDataBytes(&fifo_), 16u);
  uint8_t type = 0;
  char buf[4];
  EXPECT_EQ(FifoPop(&fifo_, &type, buf, sizeof buf), 0u);
  EXPECT_EQ(type, 9) << "the empty message was taken";
  type = 77;
  EXPECT_EQ(FifoPop(&fifo_, &type, buf, sizeof buf), 0u);
  EXPECT_EQ(type, 77) << "an empty FIFO leaves the outputs alone";
}

TEST_F(MsgFifoTest, LongMessageIntoShortBufferIsCutAndReported) {
  Create(4, 64);
  ASSERT_TRUE(Push(1, "0123456789"));
  ASSERT_TRUE(Push(2, "next"));
  plat::DebugCapture capture;
  char buf[4];
  uint8_t type = 0;
  EXPECT_EQ(FifoPop(&fifo_, &type, buf, sizeof buf), 4u);
  EXPECT_EQ(std::string(buf, 4), "0123");
  EXPECT_EQ(capture.All(), "<@FifoPop> ERROR: FIFO=\"SS7_RX\" message cut: Length=10,BufSize=4");
  EXPECT_EQ(Pop(), "next");
}

TEST_F(MsgFifoTest, DegenerateSizesAreRefused) {
  struct Case {
    uint16_t entries, dataBytes;
    int result;
  };
  const Case cases[] = {{0, 100, 0}, {1, 100, 0}, {4, 0, 0}, {2, 1, 1}, {65535, 65535, 1}};
  for (const Case& c : cases) {
    MsgFifo fifo;
    EXPECT_EQ(FifoCreate(&fifo, c.entries, c.dataBytes, 0, "T"), c.result) << c.entries << " " << c.dataBytes;
    EXPECT_EQ(fifo.Block != nullptr, c.result == 1);
    FifoFree(&fifo);
  }
  // A freed FIFO refuses work, and a second free does nothing.
  Create(4, 16);
  FifoFree(&fifo_);
  FifoFree(&fifo_);
  EXPECT_EQ(fifo_.Block, nullptr);
  EXPECT_FALSE(Push(1, "x"));
  EXPECT_EQ(Pop(), "<empty>");
  EXPECT_EQ(FifoFreeDataBytes(&fifo_), 0u);
}

TEST_F(MsgFifoTest, NameIsCutToNineteenCharacters) {
  ASSERT_EQ(FifoCreate(&fifo_, 2, 8, 8, "ABCDEFGHIJKLMNOPQRSTUVWXYZ"), 1);
  EXPECT_STREQ(fifo_.Name, "ABCDEFGHIJKLMNOPQRS");
}

void Discard(const char*, void*) {}

// A popped message must stay whole while the writer keeps filling the
// space it came from. Each message carries its number in every byte
// pattern, so any overwrite during the copy shows.
TEST_F(MsgFifoTest, PoppedMessageStaysIntactWhileWriterPushes) {
  // Room for about two messages, so the writer refills each freed space at once.
  Create(8, 2048);
  plat::SetDebugSink(&Discard, nullptr);  // the writer meets a full FIFO often
  constexpr uint32_t kMessages = 20000;
  auto fill = [](uint32_t i, uint8_t* buf) {
    uint16_t len = static_cast<uint16_t>(600 + (i * 37) % 400);
    std::memcpy(buf, &i, 4);
    for (uint16_t k = 4; k < len; ++k) buf[k] = static_cast<uint8_t>(i * 31 + k);
    return len;
  };

  std::thread writer([&] {
    uint8_t buf[1024];
    for (uint32_t i = 0; i < kMessages; ++i) {
      uint16_t len = fill(i, buf);
      while (FIFOPush(&fifo_, static_cast<uint8_t>(i), len, buf) == 0) std::this_thread::yield();
      // Scribble over the source: the FIFO must hold its own copy.
      std::memset(buf, 0xEE, sizeof buf);
    }
  });

  uint32_t bad = 0;
  uint8_t got[1024];
  uint8_t want[1024];
  for (uint32_t i = 0; i < kMessages;) {
    uint8_t type = 0;
    uint16_t n = FifoPop(&fifo_, &type, got, sizeof got);
    if (n == 0) {
      std::this_thread::yield();
      continue;
    }
    uint16_t len = fill(i, want);
    if (n != len || type != static_cast<uint8_t>(i) || std::memcmp(got, want, len) != 0) ++bad;
    ++i;
  }
  writer.join();
  plat::SetDebugSink(nullptr, nullptr);
  EXPECT_EQ(bad, 0u);
  EXPECT_EQ(FifoFreeDataBytes(&fifo_), 2048u);
}

}  // namespace
}  // namespace vxq
