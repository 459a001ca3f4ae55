// The driver on the E1 fixture with its ISDN links in the test's hands:
// layer 1 of every ISDN link held down until the driver runs and the test
// listens, the boards ticked one tick at a time, the ISDN module's control
// interface and the simulator's LAPD side at hand, tshark's reading of what
// a link put on the line.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "e1/isdn/isdn_binding.h"
#include "frame/seams/seam_call_log.h"
#include "modules/contract/isdn_contract.h"
#include "tests/support/e1_fixture.h"
#include "tests/support/lapd_tools.h"
#include "tests/support/media_tools.h"
#include "tests/support/sim_driver_fixture.h"

namespace vxqtest {

// The module file is still loaded in this process.
inline bool IsdnModuleHeld(const char* file) {
  void* h = dlopen((std::string(VXQ_BIN_DIR) + "/" + file).c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (h == nullptr) return false;
  dlclose(h);
  return true;
}

class IsdnDriverTest : public SimDriverTest {
 protected:
  static constexpr int32_t kUserBoard = kIsdnUserBoard;
  static constexpr int32_t kNetBoard = kIsdnNetBoard;
  static constexpr int32_t kLinks = 4;  // user links 0 and 1, network links 2 and 3

  explicit IsdnDriverTest(std::string stem) : SimDriverTest(std::move(stem)) {}

  void SetUp() override {
    SimDriverTest::SetUp();
    ASSERT_TRUE(lapd_.Ok());
    ASSERT_TRUE(ToolOnPath("tshark")) << "tshark is needed (scripts/deps.sh)";
  }

  void TearDown() override {
    vxq::SetSeamCallLog(false);
    ctl_.reset();
    TqmCloseCti();
    vxq::SetIsdnModuleFile(nullptr);
    SimDriverTest::TearDown();
    EXPECT_FALSE(IsdnModuleHeld(ISDN_MODULE_FILE));
  }

  // The fixture with the ticks in the test's hands; every event goes to
  // the polling queue (E_CHG_ISDNStatus too).
  void Start(const SimConfig& config = E1FixtureConfig()) {
    vxq::SetSeamCallLog(true);
    for (int32_t board : {kUserBoard, kNetBoard}) {
      for (int32_t link : {0, 1}) ASSERT_EQ(lapd_.SimLapdSetLayer1(board, link, 0), 0);
    }
    ASSERT_NO_FATAL_FAILURE(StartDriver(config, SIM_TICK_MANUAL));
    ASSERT_NO_FATAL_FAILURE(PollEvents());
    ASSERT_NO_FATAL_FAILURE(PollEvents(E_CHG_ISDNStatus));  // off by default
    DrainEvents();
    ctl_ = std::make_unique<IsdnModuleCtl>();
    ASSERT_TRUE(ctl_->Ok());
    for (int32_t board : {kUserBoard, kNetBoard}) {
      for (int32_t link : {0, 1}) ASSERT_EQ(lapd_.SimLapdSetLayer1(board, link, 1), 0);
    }
  }

  // n ticks of every board, one at a time, so the line and the pump move together.
  void Step(uint32_t n = 1) {
    for (uint32_t i = 0; i < n; ++i) {
      uint64_t before[kE1Boards];
      for (int32_t b = 0; b < kE1Boards; ++b) {
        before[b] = sim_.SimDeliveredTicks(b);
        ASSERT_EQ(sim_.SimQueueTicks(b, 1), 0);
      }
      for (int32_t b = 0; b < kE1Boards; ++b) ASSERT_EQ(sim_.SimWaitDeliveredTicks(b, before[b] + 1, kWait), 1);
    }
  }

  // Steps until the module's links are all established (at most `limit` ticks).
  bool StepUntilEstablished(uint32_t limit = 100) {
    for (uint32_t i = 0; i < limit; ++i) {
      bool all = true;
      for (int32_t l = 0; l < kLinks; ++l) all = all && ctl_->Dss1CtlLinkState(l) == ISDN_L2_ESTABLISHED;
      if (all) return true;
      Step();
      if (testing::Test::HasFatalFailure()) return false;
    }
    return false;
  }

  // Steps until done() holds (at most `limit` ticks).
  template <class Done>
  bool StepUntil(Done done, uint32_t limit = 200) {
    for (uint32_t i = 0; i < limit; ++i) {
      if (done()) return true;
      Step();
      if (testing::Test::HasFatalFailure()) return false;
    }
    return done();
  }

  // What tshark reads of the frames a link put on the line.
  std::vector<DecodedLapd> Decoded(int32_t board, int32_t link, const std::string& name) {
    const std::string path = dir_.Path() + "/" + name + ".pcap";
    WriteLapdPcap(path, FrameBytes(lapd_.Frames(board, link, SIM_LAPD_OUT)));
    return TsharkLapd(path);
  }

  LapdSim lapd_{sim_};
  std::unique_ptr<IsdnModuleCtl> ctl_;
};

}  // namespace vxqtest
