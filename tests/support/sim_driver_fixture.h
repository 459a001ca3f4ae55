// The driver started on simulated boards for end-to-end tests: shared
// objects named for this test process alone, the simulator reset, a
// configuration written into a fresh folder and started, the boards ticking
// as the test chooses, and everything taken down again after the test.
// Also the event a test compares, the event queue drained, and the last
// error text read through the export.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <initializer_list>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "callctl/call_model.h"
#include "frame/tables/app_channel_map.h"
#include "frame/tables/channel_record.h"
#include "frame/logs/log_control.h"
#include "platform/load_section.h"
#include "platform/named_objects.h"
#include "signal/dtmf_tx.h"
#include "tests/support/helper_process.h"
#include "tests/support/hwsim_client.h"
#include "tests/support/ini_fixture.h"
#include "tests/support/shm_prefix.h"
#include "vxq_j8/vxq_j8.h"

namespace vxqtest {

// An event as the tests compare it: code, application channel, parameter.
struct Event {
  uint16_t code;
  int32_t ref;
  uint32_t param;
  bool operator==(const Event&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Event& e) {
  return os << "{" << e.code << ", ch " << e.ref << ", 0x" << std::hex << e.param << std::dec << "}";
}

// A channel's move from one call state to another.
inline Event StateChange(int32_t ch, uint32_t from, uint32_t to) { return {E_CHG_ChState, ch, (from << 16) | to}; }

// Takes every event waiting in the polling queue and returns, in order,
// those of the codes given (every code when none is) and of channel ref
// (every channel when -1).
inline std::vector<Event> DrainEvents(std::initializer_list<uint16_t> codes = {}, int32_t ref = -1) {
  std::vector<Event> out;
  PlainEventRecord r{};
  while (TqmGetEvent(&r) == 0) {
    bool kept = codes.size() == 0;
    for (uint16_t code : codes) kept = kept || r.wEvent == code;
    if (kept && (ref < 0 || r.nReference == ref)) out.push_back({r.wEvent, r.nReference, r.dwParam});
  }
  return out;
}

// The last error text as an application reads it, through the export.
inline std::string LastErrText() {
  char text[300] = "";
  TqmGetLastErrMsg(text);
  return text;
}

// What sets one test's configuration apart. The other [SystemConfig] keys
// are the same for every test (the simulator's folder, 8-ms ticks, no crash
// dump, no tone detectors: see SimConfigText), and [DebugView] sends the log files into
// the test's own folder with the API log off.
struct SimConfig {
  int32_t totalBoards = 1;
  int32_t clock = 0;   // WhoSupplySysClock
  std::string system;  // further [SystemConfig] keys, one a line
  std::string boards;  // the [BoardId=n], [AppChToBoardChTable] and [HwSimBoard=n] sections
};

// The test's own keys come first: the first of two equal keys is the one read.
inline std::string SimConfigText(const SimConfig& config, const std::string& logDir) {
  return "[SystemConfig]\n" + config.system + "\nTotalBoards=" + std::to_string(config.totalBoards) +
         "\nWhoSupplySysClock=" + std::to_string(config.clock) +
         "\nWhoApplySysInt=0\nSysIntTime=8ms\nRecPlayTimer=100ms\nCreateDumpWhenCrash=0\nMaxToneDetectorItem=0\n"
         "HwSimFolder=" VXQ_SIM_SUBDIR "\n"
         "\n[DebugView]\nApiLogEnable=0\nLogFilePath=" +
         logDir + "\n\n" + config.boards;
}

// Shared objects of this test process only, so that parallel tests never
// meet; and, after the test, the driver closed and those objects gone.
inline void UseOwnSharedObjects(const std::string& stem) {
  BeginShmPrefix(stem);
  plat::CloseLoadSection();
}
inline void CloseAndRemoveSharedObjects() {
  TqmCloseCti();
  EndShmPrefix();
}

class SimDriverTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kWait = 20000;  // ms for anything the poll thread must do

  // stem names the shared objects of the test (with a part unique to its process).
  explicit SimDriverTest(std::string stem) : stem_(std::move(stem)) {}

  void SetUp() override {
    UseOwnSharedObjects(stem_);
    ASSERT_TRUE(sim_.Ok()) << sim_.Error();
    sim_.SimReset();
  }

  void TearDown() override { CloseAndRemoveSharedObjects(); }

  // Writes the configuration as ZkConfig.ini in the test's folder; its path.
  std::string WriteConfig(const SimConfig& config) {
    return dir_.Write("ZkConfig.ini", SimConfigText(config, dir_.Path()));
  }

  // Starts the driver on the configuration, puts every board in the tick
  // mode (SIM_TICK_MANUAL, SIM_TICK_FROZEN, ...) and lets the start settle;
  // index names the voice index file, if any.
  void StartDriver(const SimConfig& config, int32_t tickMode, const char* index = nullptr) {
    boards_ = config.totalBoards;
    ASSERT_EQ(TqmStartCti(WriteConfig(config).c_str(), index), 0) << LastErrText();
    ASSERT_EQ(sim_.SimSetTickMode(-1, tickMode), 0);
    Settle();
  }

  // StartDriver for a start that may fail (TqmStartCti's result): the
  // tick mode is set and the start settled only when it succeeded.
  int32_t TryStartDriver(const SimConfig& config, int32_t tickMode) {
    boards_ = config.totalBoards;
    const int32_t r = TqmStartCti(WriteConfig(config).c_str(), nullptr);
    if (r == 0) {
      EXPECT_EQ(sim_.SimSetTickMode(-1, tickMode), 0);
      Settle();
    }
    return r;
  }

  // Two more polls of every board: whatever was delivered before is done.
  void Settle() {
    for (int32_t b = 0; b < boards_; ++b) ASSERT_EQ(sim_.SimWaitIsr(b, sim_.SimGetIsrCount(b) + 2, kWait), 1);
  }

  // Events of the code (every code by default) go to the polling queue, or
  // with enable 0 no longer do.
  static void PollEvents(uint16_t code = TQM_ALL_EVENTS, uint32_t enable = 1) {
    uintptr_t words[TQM_EVSET_COUNT] = {TQM_EVENT_POLLING, 0, 0, 0, 0};
    ASSERT_EQ(TqmSetEvent(code, -1, enable, words), 0) << code << ": " << LastErrText();
  }

  // n ticks of a board, each one serviced before this returns.
  void StepTicks(int32_t board, uint32_t n) {
    if (n == 0) return;
    const uint64_t before = sim_.SimDeliveredTicks(board);
    ASSERT_EQ(sim_.SimQueueTicks(board, n), 0);
    ASSERT_EQ(sim_.SimWaitDeliveredTicks(board, before + n, kWait), 1);
  }

  // Waits until the simulated message of this sequence number was handled.
  void AwaitDelivered(uint64_t seq) {
    ASSERT_NE(seq, 0u);
    ASSERT_EQ(sim_.SimWaitDelivered(seq, kWait), 1);
  }

  static vxq::ChannelRecord* Ch(int32_t appCh) { return vxq::AppChannel(appCh); }

  // With the ticks frozen: the channel's dialling engine is stepped here
  // and each digit it asks the board for is answered with the board's
  // report of the digit sent (message 3), until the dial string is out.
  void SendDialStringOut(int32_t appCh) {
    vxq::ChannelRecord* r = Ch(appCh);
    ASSERT_NE(r, nullptr);
    const int32_t board = int32_t(r->Board);
    const int32_t ch = int32_t(r->BoardCh);
    for (int guard = 0; guard < 200 && vxq::IsTxDtmfDone(r) == 0; ++guard) {
      const uint32_t asked = sim_.SimCmdCount(19, board, ch);
      vxq::TxDtmfProc(r, vxq::E_TIMER_8MS);
      if (sim_.SimCmdCount(19, board, ch) != asked) AwaitDelivered(sim_.SimInjectMsg(board, 3, uint16_t(ch), nullptr, 0));
    }
    ASSERT_EQ(vxq::IsTxDtmfDone(r), 1u);
  }

  TempDir dir_;
  HwSimClient sim_;

 private:
  std::string stem_;
  int32_t boards_ = 0;
};

}  // namespace vxqtest
