#include "board/hw_wrappers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "board/hw_binding.h"
#include "tests/support/hwsim_test_access.h"
#include "frame/api/last_error.h"
#include "frame/config/system_config.h"

namespace vxq {
namespace {

using vxqtest::SimApi;

// Three boards on one simulated module, every group bound.
class HwWrappersTest : public ::testing::Test {
 protected:
  static constexpr int kBoards = 3;

  void SetUp() override {
    const std::vector<const char*> names(kBoards, vxqtest::kSimPerModel);
    ASSERT_TRUE(vxqtest::OpenSimBoards(names, 8, true, &sim_));
  }
  void TearDown() override {
    if (sim_.SimReset != nullptr) sim_.SimReset();
    FreeHwModules(kMaxBoards);
  }

  // The arguments of the last call of name as the module saw them.
  std::vector<int64_t> LastArgs(const char* name) {
    SimCallRecord rec{};
    if (sim_.SimGetCall(name, -1, &rec) != 1) return {};
    return std::vector<int64_t>(rec.args, rec.args + rec.argc);
  }

  static int64_t Addr(const void* p) { return static_cast<int64_t>(reinterpret_cast<intptr_t>(p)); }

  SimApi sim_{static_cast<void*>(nullptr)};
};

using Args = std::vector<int64_t>;

TEST_F(HwWrappersTest, ArgumentsReachTheModuleInItsOrder) {
  char chars[32] = "12#";
  int32_t outA = 0, outB = 0, outC = 0, outD = 0;
  uint8_t buf[16] = {};
  char mixer[8] = {};

  HwQuery(2, 5, 0x0b);
  EXPECT_EQ(LastArgs("HwQuery"), (Args{0x0b, 2, 5}));
  HwSendMsgToSys(61, 1, 3, 2, buf, nullptr);
  EXPECT_EQ(LastArgs("HwSendMsgToSys"), (Args{61, 1, 3, 2, Addr(buf), 0}));
  LTM_Join(7, 3, 2, 1, 4);
  EXPECT_EQ(LastArgs("LTM_Join"), (Args{7, 3, 2, 1, 4}));
  LTM_Exit(7, 3, 2, 5);
  EXPECT_EQ(LastArgs("LTM_Exit"), (Args{7, 3, 2, 5}));
  LTM_Connect(1, mixer, 9, 2, buf, chars);
  EXPECT_EQ(LastArgs("LTM_Connect"), (Args{1, Addr(mixer), 9, 2, Addr(buf), Addr(chars)}));
  LTM_CheckOut(2, mixer, 9, 4);
  EXPECT_EQ(LastArgs("LTM_CheckOut"), (Args{2, Addr(mixer), 9, 4}));
  HwStartMp3Record(1, 2, 33, buf, sizeof buf, 0, 85);
  EXPECT_EQ(LastArgs("HwStartMp3Record"), (Args{1, 2, 33, Addr(buf), sizeof buf, 0, 85}));
  HwStartGsmRecord(2, 6, 34, buf, 12, 0, -3);
  EXPECT_EQ(LastArgs("HwStartGsmRecord"), (Args{2, 6, 34, Addr(buf), 12, 0, -3}));
  HwStartRecord(0, 7, buf, 10, 0, 6);
  EXPECT_EQ(LastArgs("HwStartRecord"), (Args{0, 7, Addr(buf), 10, 0, 6}));
  HwSetDTRCMixerVolume(1, 3, 2, 5, 6);
  EXPECT_EQ(LastArgs("HwSetDTRCMixerVolume"), (Args{1, 3, 2, 5, 6}));
  HwGetTxTonePara(2, 1, &outA, &outB, &outC, &outD);
  EXPECT_EQ(LastArgs("HwGetTxTonePara"), (Args{2, 1, Addr(&outA), Addr(&outB), Addr(&outC), Addr(&outD)}));
  HwSetFlag(1, 4, 201, 17, 9);
  EXPECT_EQ(LastArgs("HwSetFlag"), (Args{1, 4, 201, 17, 9}));
  HwReadRxBuf(0, 2, buf, 5);
  EXPECT_EQ(LastArgs("HwReadRxBuf"), (Args{0, 2, Addr(buf), 5}));
  HwLinkToBus(1, 3, 2, 17);
  EXPECT_EQ(LastArgs("HwLinkToBus"), (Args{1, 3, 2, 17}));
  HwRdWtEeprom(2, 1, buf, 8);
  EXPECT_EQ(LastArgs("HwRdWtEeprom"), (Args{2, 1, Addr(buf), 8}));
  HwSetDTMFStopPlayCharSet(1, 0, chars);
  EXPECT_EQ(LastArgs("HwSetDTMFStopPlayCharSet"), (Args{1, 0, Addr(chars)}));
}

TEST_F(HwWrappersTest, FskEchoCancellingIsOnOrOff) {
  struct Case {
    int32_t given;
    int64_t passed;
  } cases[] = {{250, 1}, {1, 1}, {0, 0}, {-5, 0}};
  for (const Case& c : cases) {
    HwSetFskEchoCancDelay(1, 2, c.given);
    EXPECT_EQ(LastArgs("HwSetFskEchoCancDelay"), (Args{1, 2, c.passed})) << c.given;
  }
}

TEST_F(HwWrappersTest, InitBoardKeepsTheLastPathGiven) {
  ASSERT_NE(HwInitBoard(1, 8, 5, 1, "/etc/ZkConfig.ini"), 0);
  ASSERT_NE(HwInitBoard(1, 8, 0, 0, nullptr), 0);
  char path[300] = {};
  uint32_t tick = 0, irq = 9, clock = 9;
  ASSERT_EQ(sim_.SimGetInitArgs(1, &tick, &irq, &clock, path, sizeof path), 0);
  EXPECT_EQ(tick, 8u);
  EXPECT_EQ(irq, 0u);
  EXPECT_EQ(clock, 0u);
  EXPECT_STREQ(path, "/etc/ZkConfig.ini");
  EXPECT_STREQ(HwConfigPath, "/etc/ZkConfig.ini");

  // A path longer than the module takes is cut to 255 characters.
  std::string longPath = "/" + std::string(300, 'a');
  HwInitBoard(1, 8, 0, 0, longPath.c_str());
  EXPECT_EQ(strlen(HwConfigPath), HW_CONFIG_PATH_SIZE - 1);
}

void OwnerCallback() {}

TEST_F(HwWrappersTest, RegistrationsReachEveryConfiguredBoard) {
  TotalBoards = kBoards;
  HwRegCloseIPChanAck(1, OwnerCallback);
  HwRegTxIPDataToRtp(0, OwnerCallback);
  HwRegRxIPDataFromRtp(1, OwnerCallback);
  // One module serves the three boards here, so it sees every board's call.
  EXPECT_EQ(sim_.SimCallCount("HwRegCloseIPChanAck"), 3u);
  EXPECT_EQ(sim_.SimCallCount("HwRegTxIPDataToRtp"), 3u);
  EXPECT_EQ(sim_.SimCallCount("HwRegRxIPDataFromRtp"), 3u);
  EXPECT_EQ(LastArgs("HwRegCloseIPChanAck"), (Args{1, Addr(reinterpret_cast<void*>(&OwnerCallback))}));
  EXPECT_EQ(LastArgs("HwRegTxIPDataToRtp"), (Args{0, Addr(reinterpret_cast<void*>(&OwnerCallback))}));
}

TEST_F(HwWrappersTest, CapabilityTestsAskTheirCode) {
  sim_.SimSetCap(1, 3, HWCAP_WQN_TAP, 5);
  sim_.SimSetCap(1, 3, HWCAP_SERIAL, 0);
  EXPECT_EQ(GetHwWqnTapType(1, 3), 5);
  EXPECT_EQ(IsHwSerialCh(1, 3), 0);
  EXPECT_NE(IsHwRxTxBufCh(1, 3), 0);
  EXPECT_NE(IsHwModemLineCh(1, 3), 0);
  EXPECT_EQ(LastArgs("HwQuery"), (Args{HWCAP_MODEM_LINE, 1, 3}));
}

TEST_F(HwWrappersTest, PauseAndMasterChangeReachNothing) {
  uint64_t before = sim_.SimCallCount(nullptr);
  PauseRestartHwBoard(1, 1);
  PauseRestartHwBoard(1, 0);
  NotifyMasterBoardChange(1, 1);
  EXPECT_EQ(sim_.SimCallCount(nullptr), before);
}

}  // namespace
}  // namespace vxq

namespace vxq {
namespace {

TEST(HwRegistrations, EachBoardsOwnModuleIsCalled) {
  const char* names[3] = {vxqtest::kSimPci, vxqtest::kSimUsb, "libvxqhw_pcie.so"};
  char err[kLastErrMsgSize] = "";
  vxqtest::NameSimulatorFolder();
  ASSERT_EQ(LoadHwModules(3, names, err), 1u) << err;
  for (uint32_t b = 0; b < 3; ++b) SimApi(b).SimReset();
  TotalBoards = 2;  // the third board is not configured
  HwRegCloseIPChanAck(1, nullptr);
  EXPECT_EQ(SimApi(0u).SimCallCount("HwRegCloseIPChanAck"), 1u);
  EXPECT_EQ(SimApi(1u).SimCallCount("HwRegCloseIPChanAck"), 1u);
  EXPECT_EQ(SimApi(2u).SimCallCount("HwRegCloseIPChanAck"), 0u);
  for (uint32_t b = 0; b < 3; ++b) SimApi(b).SimReset();
  FreeHwModules(3);
}

}  // namespace
}  // namespace vxq
