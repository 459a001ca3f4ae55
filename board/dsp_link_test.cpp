#include "board/dsp_link.h"

#include <gtest/gtest.h>

#include "tests/support/dsp_test_devices.h"
#include "platform/clock.h"

namespace vxq {
namespace {

using Bytes = std::vector<uint8_t>;
using vxqtest::ScriptedDspDevice;

constexpr plat::LocalTime kStart = {2026, 3, 2, 10, 9, 0, 0, 0};

class DspLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CreateDspRecvQueue());
    device_ = plat::OpenBoardDevice("\\\\.\\pci9050-0");
    ASSERT_NE(device_, plat::kInvalidDevice);
  }
  void TearDown() override { FreeDspRecvQueue(); }

  // ReceiveMessage through the device, with its standard output.
  int32_t Receive(Bytes* payload, uint32_t size = 64, bool wait = false, const DspDeadline* deadline = nullptr) {
    payload->assign(size, 0);
    testing::internal::CaptureStdout();
    const int32_t n = ReceiveMessage(0, device_, false, payload->data(), size, wait, deadline);
    out_ = testing::internal::GetCapturedStdout();
    payload->resize(n > 0 ? size_t(n) : 0);
    return n;
  }

  plat::ScopedFakeClock clock_{kStart, 1000};
  ScriptedDspDevice dev_;
  plat::DeviceHandle device_ = plat::kInvalidDevice;
  std::string out_;
};

TEST_F(DspLinkTest, SendWritesHeadPayloadAndEndMarkAndRefusesOversizedPayloads) {
  const Bytes payload(kDspMaxPayload, 0x5A);
  EXPECT_EQ(SendMessageUp(0, device_, false, payload.data(), kDspMaxPayload), int32_t(kDspMaxPayload));
  EXPECT_EQ(dev_.out, ScriptedDspDevice::Frame(payload));

  dev_.out.clear();
  const Bytes big(kDspMaxPayload + 1, 1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(SendMessageUp(0, device_, false, big.data(), uint32_t(big.size())), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "msgSize is too bigger in SendMessageUp!\n");
  EXPECT_TRUE(dev_.out.empty());
}

TEST_F(DspLinkTest, ABusyDeviceIsRetriedEvery20msUntilTheDeadline) {
  dev_.busyWrites = 3;
  const uint8_t msg[8] = {4};
  EXPECT_EQ(SendMessageUp(0, device_, false, msg, 8), 8);
  EXPECT_EQ(plat::GetTickCount(), 1000u + 3 * 20);

  dev_.busyWrites = 1000000;
  const DspDeadline deadline{plat::GetTickCount(), 500};
  EXPECT_EQ(SendMessageUp(0, device_, false, msg, 8, &deadline), -1);
  EXPECT_LE(DspElapsedMs(deadline), 520u);
}

// Raw bytes on the link and the frame that comes out of them.
TEST_F(DspLinkTest, ReceiveResynchronisesOnGarbage) {
  const Bytes good = {1, 0, 0, 0, 1, 0x10, 0, 0};
  struct Case {
    const char* name;
    Bytes raw;
    const char* text;  // expected on the standard output
  } cases[] = {
      {"whole frame", ScriptedDspDevice::Frame(good), ""},
      {"stray byte first",
       [&] {
         Bytes b = {0x33};
         auto f = ScriptedDspDevice::Frame(good);
         b.insert(b.end(), f.begin(), f.end());
         return b;
       }(),
       "Vaild message head failed in recvQueue\n"},
      {"wrong end mark first",
       [&] {
         Bytes b = ScriptedDspDevice::Frame({9, 9, 9, 9}, 0x11223344);
         auto f = ScriptedDspDevice::Frame(good);
         b.insert(b.end(), f.begin(), f.end());
         return b;
       }(),
       nullptr},
      {"head longer than any frame",
       [&] {
         Bytes b = {0xFF, 0x00, 0x01, 0x14};  // 5121
         auto f = ScriptedDspDevice::Frame(good);
         b.insert(b.end(), f.begin(), f.end());
         return b;
       }(),
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RingBufReset(DspRecvQueue);
    dev_.in.clear();
    dev_.Feed(c.raw);
    Bytes payload;
    EXPECT_EQ(Receive(&payload, 64, true), 8);
    EXPECT_EQ(payload, good);
    if (c.text != nullptr) {
      EXPECT_EQ(out_, c.text);
    }
    EXPECT_EQ(RingBufUsedBytes(DspRecvQueue), 0u);
  }
}

TEST_F(DspLinkTest, AFrameSplitAcrossReadsIsPutTogether) {
  const Bytes payload = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  dev_.Feed(ScriptedDspDevice::Frame(payload));
  dev_.Feed(ScriptedDspDevice::Frame({7, 7}));
  dev_.maxRead = 3;
  Bytes got;
  EXPECT_EQ(Receive(&got, 64, true), 11);
  EXPECT_EQ(got, payload);
  EXPECT_EQ(Receive(&got, 64, true), 2);
  EXPECT_EQ(got, (Bytes{7, 7}));
}

TEST_F(DspLinkTest, ResultsForEmptyLinkShortBufferAndReadError) {
  Bytes got;
  EXPECT_EQ(Receive(&got, 8, false), 0);
  const DspDeadline deadline{plat::GetTickCount(), 200};
  EXPECT_EQ(Receive(&got, 8, true, &deadline), 0);  // the wait ends with the deadline
  EXPECT_GT(DspElapsedMs(deadline), 200u);

  dev_.Feed(ScriptedDspDevice::Frame(Bytes(12, 1)));
  EXPECT_EQ(Receive(&got, 8, false), -1);
  EXPECT_EQ(out_, "msgSize is bigger than bufferSize in ReceiveMessage!msgSize(0xc), bufferSize(0x8)\n");

  RingBufReset(DspRecvQueue);
  dev_.in.clear();
  dev_.readErrors = 1;
  EXPECT_EQ(Receive(&got, 8, true), -2);
  EXPECT_EQ(out_, "Get dsp packet data in ReceiveMessage!\n");
}

TEST(DspLinkNoQueue, ReceiveWithoutAQueueFails) {
  FreeDspRecvQueue();
  uint8_t buf[8];
  EXPECT_EQ(ReceiveMessage(0, plat::kInvalidDevice, false, buf, 8, false), -4);
}

}  // namespace
}  // namespace vxq
