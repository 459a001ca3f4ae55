#include "board/dsp_firmware.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <random>
#include <thread>

#include "board/dsp_link.h"
#include "tests/support/dsp_test_devices.h"
#include "board/hw_binding.h"
#include "tests/support/hwsim_test_access.h"
#include "frame/api/last_error.h"
#include "platform/clock.h"
#include "tests/support/ini_fixture.h"
#include "vxq_j8/board_api.h"

namespace vxq {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr plat::LocalTime kStart = {2026, 3, 2, 10, 9, 0, 0, 0};

struct DspSim {
  explicit DspSim(void* h)
      : reset(vxqtest::SimSymbol<decltype(&::SimDspReset)>(h, "SimDspReset")),
        setFaults(vxqtest::SimSymbol<decltype(&::SimDspSetFaults)>(h, "SimDspSetFaults")),
        status(vxqtest::SimSymbol<decltype(&::SimDspGetStatus)>(h, "SimDspGetStatus")),
        received(vxqtest::SimSymbol<decltype(&::SimDspGetReceived)>(h, "SimDspGetReceived")) {}
  decltype(&::SimDspReset) reset;
  decltype(&::SimDspSetFaults) setFaults;
  decltype(&::SimDspGetStatus) status;
  decltype(&::SimDspGetReceived) received;
  SimDspStatus Status(int board) {
    SimDspStatus s{};
    status(board, &s);
    return s;
  }
  Bytes Received(int board) {
    Bytes b(64 * 1024);
    b.resize(received(board, b.data(), uint32_t(b.size())));
    return b;
  }
};

Bytes RandomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = uint8_t(rng());
  return b;
}

class DspFirmwareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("VXQ_FIRMWARE_DIR", dir_.Path().c_str(), 1);
    std::vector<const char*> names(8, vxqtest::kSimPci);
    ASSERT_TRUE(vxqtest::OpenSimBoards(names, 4, false, &sim_));
    dsp_ = std::make_unique<DspSim>(sim_.handle);
    ASSERT_NE(dsp_->status, nullptr);
  }
  void TearDown() override {
    unsetenv("VXQ_FIRMWARE_DIR");
    if (sim_.SimReset != nullptr) sim_.SimReset();
    FreeHwModules(kMaxBoards);
  }
  Bytes WriteFirmware(size_t n, unsigned seed = 1) {
    Bytes data = RandomBytes(n, seed);
    dir_.Write(kDspFirmwareFile, std::string(data.begin(), data.end()));
    return data;
  }
  uint32_t Elapsed() const { return plat::GetTickCount() - 1000; }

  vxqtest::TempDir dir_;
  plat::ScopedFakeClock clock_{kStart, 1000};
  vxqtest::SimApi sim_{static_cast<void*>(nullptr)};
  std::unique_ptr<DspSim> dsp_;
};

TEST_F(DspFirmwareTest, TheLoaderReceivesExactlyTheFileChecksItsDigestAndStarts) {
  const Bytes file = WriteFirmware(kDspMaxPayload + 1);  // 5120 + 1: one chunk, then 1 byte and a pad
  EXPECT_EQ(LoadDspFirmware(0), 0);
  const SimDspStatus st = dsp_->Status(0);
  EXPECT_EQ(st.state, SIM_DSP_STARTED);
  EXPECT_EQ(st.kind, 3u);
  EXPECT_EQ(st.announced_size, file.size());
  EXPECT_EQ(st.chunks, 2u);
  EXPECT_EQ(st.pad_bytes, 1u);
  EXPECT_EQ(st.last_pad, 0u);
  EXPECT_EQ(st.verdict, 1);
  EXPECT_EQ(st.stray_bytes, 0u);
  EXPECT_EQ(dsp_->Received(0), file);
  EXPECT_EQ(sim_.SimCallCount("HwChange2DMA"), 1u);
  EXPECT_EQ(DspRecvQueue, nullptr);  // freed at the end
}

// Each fault of the loader, the result and how long it took in test time.
TEST_F(DspFirmwareTest, EveryFaultGivesItsResultWithinTheDeadline) {
  struct Case {
    const char* name;
    SimDspFaults faults;
    int32_t result;
    uint32_t minMs, maxMs;  // test time the download took
  } cases[] = {
      {"no answer to hello", {SIM_DSP_NO_HELLO_ANSWER, 0, 0, 0, 0, 0}, -1, 30000, 30200},
      {"wrong answer to hello", {SIM_DSP_WRONG_HELLO, 0, 0, 0, 0, 0}, -1, 0, 10},
      {"ready after three hellos", {0, 3, 0, 0, 0, 0}, 0, 300, 400},
      {"garbage before every answer", {0, 0, 7, 0, 0, 0}, 0, 0, 100},
      {"spoilt end mark first", {SIM_DSP_BAD_END_MARK, 0, 0, 0, 0, 0}, 0, 0, 100},
      {"answers split into 3-byte reads", {0, 0, 0, 3, 0, 0}, 0, 0, 200},
      {"busy sends", {0, 0, 0, 0, 25, 0}, 0, 0, 100},
      {"read error", {0, 0, 0, 0, 0, 1}, -1, 0, 10},
      {"digest mismatch", {SIM_DSP_DIGEST_MISMATCH, 0, 0, 0, 0, 0}, -1, 0, 100},
      {"no verdict", {SIM_DSP_NO_VERDICT, 0, 0, 0, 0, 0}, -1, 40000, 40100},
      {"link busy for ever", {0, 0, 0, 0, 0x7FFFFFFF, 0}, -1, 40000, 40100},
  };
  WriteFirmware(3001);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dsp_->reset(0);
    dsp_->setFaults(0, &c.faults);
    const uint32_t start = plat::GetTickCount();
    testing::internal::CaptureStdout();
    EXPECT_EQ(LoadDspFirmware(0), c.result);
    testing::internal::GetCapturedStdout();
    const uint32_t took = plat::GetTickCount() - start;
    EXPECT_GE(took, c.minMs);
    EXPECT_LE(took, c.maxMs);
    EXPECT_EQ(dsp_->Status(0).started, c.result == 0 ? 1 : 0);
    EXPECT_EQ(DspRecvQueue, nullptr);
  }
}

TEST_F(DspFirmwareTest, AMissingFirmwareFileFailsAfterTheHello) {
  EXPECT_EQ(LoadDspFirmware(0), -1);
  const SimDspStatus st = dsp_->Status(0);
  EXPECT_EQ(st.hellos, 1u);
  EXPECT_EQ(st.kind, 0u);
  EXPECT_EQ(sim_.SimCallCount("HwChange2DMA"), 0u);
}

TEST_F(DspFirmwareTest, TwoDownloadsAtOnceTakeTurnsOnTheOneQueue) {
  const Bytes file = WriteFirmware(20000, 3);
  int32_t r1 = 1, r2 = 1;
  std::thread a([&] { r1 = LoadDspFirmware(1); });
  std::thread b([&] { r2 = LoadDspFirmware(2); });
  a.join();
  b.join();
  EXPECT_EQ(r1, 0);
  EXPECT_EQ(r2, 0);
  EXPECT_EQ(dsp_->Received(1), file);
  EXPECT_EQ(dsp_->Received(2), file);
}

TEST_F(DspFirmwareTest, UpdateWithoutAnyDeviceDoesNothing) {
  plat::SetBoardDeviceProvider(nullptr);
  EXPECT_EQ(TqmIpUpdateSystem("/nonexistent/image.bin"), 0);
}

TEST_F(DspFirmwareTest, UpdateInstallsTheImageOnEveryListedModel) {
  const Bytes image = RandomBytes(12345, 9);
  const std::string path = dir_.Write("image.bin", std::string(image.begin(), image.end()));
  vxqtest::SimDspDevices devices;
  devices.slots[2].model = 131;
  devices.slots[5].model = 7;  // no DSP image on this model
  devices.slots[7].model = 255;
  EXPECT_EQ(TqmIpUpdateSystem(path.c_str()), 0);
  for (int slot : {2, 7}) {
    SCOPED_TRACE(slot);
    const SimDspStatus st = dsp_->Status(slot);
    EXPECT_EQ(st.kind, 2u);
    EXPECT_EQ(st.verdict, 1);
    EXPECT_EQ(st.started, 1);
    EXPECT_EQ(dsp_->Received(slot), image);
  }
  EXPECT_EQ(dsp_->Status(5).hellos, 0u);
  using C = std::pair<int, uint32_t>;
  EXPECT_EQ(devices.controls, (std::vector<C>{{2, kDspIoReadBoardModel},
                                              {2, kDspIoUpdateMark},
                                              {2, kDspIoInitProcessor},
                                              {2, kDspIoUpdateMark},
                                              {5, kDspIoReadBoardModel},
                                              {7, kDspIoReadBoardModel},
                                              {7, kDspIoUpdateMark},
                                              {7, kDspIoInitProcessor},
                                              {7, kDspIoUpdateMark}}));
  EXPECT_EQ(devices.opened, (std::vector<int>{2, 5, 7}));
  EXPECT_EQ(devices.closed, devices.opened);
}

TEST_F(DspFirmwareTest, UpdateFailuresStopTheScanWithTheirText) {
  const std::string path = dir_.Write("image.bin", "0123456789");
  struct Case {
    const char* name;
    void (*shape)(vxqtest::SimDspDevices::Slot&, DspSim&);
    const char* text;
  } cases[] = {
      {"model unreadable", [](vxqtest::SimDspDevices::Slot& s, DspSim&) { s.modelFails = true; },
       "Get BoardModel failed!"},
      {"init fails", [](vxqtest::SimDspDevices::Slot& s, DspSim&) { s.initFails = true; },
       "Init BF537 and DSP failed!"},
      {"dsp silent",
       [](vxqtest::SimDspDevices::Slot&, DspSim& d) {
         SimDspFaults f{SIM_DSP_NO_HELLO_ANSWER, 0, 0, 0, 0, 0};
         d.setFaults(3, &f);
       },
       "Update linux failed for board(slot:3)!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dsp_->reset(3);
    dsp_->reset(6);
    vxqtest::SimDspDevices devices;
    devices.slots[3].model = 136;
    devices.slots[6].model = 137;
    c.shape(devices.slots[3], *dsp_);
    SetLastError(ERR_CHANNEL, "untouched");
    EXPECT_EQ(TqmIpUpdateSystem(path.c_str()), -1);
    char text[kLastErrMsgSize];
    CopyLastErrMsg(text);
    EXPECT_STREQ(text, c.text);
    EXPECT_EQ(GetLastErrCode(), ERR_HARDWARE);  // its own code, not the earlier one
    EXPECT_EQ(devices.opened, std::vector<int>{3});  // the scan stops at that slot
    EXPECT_EQ(devices.closed, std::vector<int>{3});
    EXPECT_EQ(dsp_->Status(6).hellos, 0u);
  }
}

}  // namespace
}  // namespace vxq
