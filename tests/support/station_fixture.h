// A started driver on two simulated boards for the station and ring-line
// tests: board 0 has 8 station channels (application channels 0..7; at most
// 4 of them ring at once; channel 7's hook filter time is 0), board 1 has 4
// ring-line channels (application channels 8..11). The boards tick only
// when a test asks (manual tick mode), so every step is exact.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <ostream>
#include <string>
#include <vector>

#include "frame/app_channel_map.h"
#include "frame/channel_record.h"
#include "frame/log_control.h"
#include "frame/seam_call_log.h"
#include "platform/load_section.h"
#include "platform/named_objects.h"
#include "tests/support/helper_process.h"
#include "tests/support/hwsim_client.h"
#include "tests/support/ini_fixture.h"
#include "vxq_j8/vxq_j8.h"

namespace vxqtest {

struct StationEvent {
  uint16_t code;
  int32_t ref;
  uint32_t param;
  bool operator==(const StationEvent&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const StationEvent& e) {
  return os << "{" << e.code << ", ch " << e.ref << ", 0x" << std::hex << e.param << std::dec << "}";
}

inline StationEvent HookEvent(int32_t ch, uint32_t state) { return {E_CHG_HookState, ch, state}; }
inline StationEvent FlashEvent(int32_t ch, uint32_t count) { return {E_CHG_FlashCount, ch, count}; }
inline StationEvent StateEvent(int32_t ch, uint32_t from, uint32_t to) {
  return {E_CHG_ChState, ch, (from << 16) | to};
}

inline std::string LastErrText() {
  char text[300] = "";
  TqmGetLastErrMsg(text);
  return text;
}

class StationFixture : public ::testing::Test {
 protected:
  static constexpr int32_t kStationBoard = 0;
  static constexpr int32_t kRingLineBoard = 1;
  static constexpr int32_t kFirstRingLine = 8;  // application channel of ring line 0
  static constexpr uint32_t kWait = 20000;

  void SetUp() override {
    prefix_ = UniqueName("station") + "_";
    setenv("VXQ_SHM_PREFIX", prefix_.c_str(), 1);
    plat::CloseLoadSection();
    ASSERT_TRUE(sim_.Ok()) << sim_.Error();
    sim_.SimReset();
    const std::string text =
        "[SystemConfig]\nTotalBoards=2\nWhoSupplySysClock=0\nWhoApplySysInt=0\nSysIntTime=8ms\n"
        "RecPlayTimer=100ms\nCreateDumpWhenCrash=0\nMaxToneDetectorItem=0\nMaxEventPerChannel=200\n"
        "MaxLocalFlashTime=700\n"
        "\n[DebugView]\nApiLogEnable=0\nLogFilePath=" +
        dir_.Path() +
        "\n\n[BoardId=0]\nBoardModel=VXQ-AS8\nUserChGenerateRingMode=1\n\n[BoardId=1]\nBoardModel=VXQ-AS8\n"
        "\n[AppChToBoardChTable]\nTotalAppCh=12\nAppCh[0]=0,0..7\nAppCh[8]=1,0..3\n"
        "\n[HwSimBoard=0]\nPreset=Station\nChannels=8\nValue.HwGetUserHookFilterTime.7=0\n"
        "\n[HwSimBoard=1]\nPreset=RingLine\nChannels=4\n";
    ASSERT_EQ(TqmStartCti(dir_.Write("ZkConfig.ini", text).c_str(), nullptr), 0) << LastErrText();
    uintptr_t words[TQM_EVSET_COUNT] = {TQM_EVENT_POLLING, 0, 0, 0, 0};
    ASSERT_EQ(TqmSetEvent(TQM_ALL_EVENTS, -1, 1, words), 0) << LastErrText();
    ASSERT_EQ(sim_.SimSetTickMode(-1, SIM_TICK_MANUAL), 0);
    for (int32_t b = 0; b < 2; ++b) ASSERT_EQ(sim_.SimWaitIsr(b, sim_.SimGetIsrCount(b) + 2, kWait), 1);
    Events();
  }

  void TearDown() override {
    vxq::SetSeamCallLog(false);
    TqmCloseCti();
    plat::UnlinkSharedMemory(vxq::kLogControlBlockName);
    plat::UnlinkNamedEvent(vxq::kLogControlEventName);
    plat::CloseLoadSection();
    plat::UnlinkLoadSection();
    unsetenv("VXQ_SHM_PREFIX");
  }

  static vxq::ChannelRecord* Ch(int32_t appCh) { return vxq::AppChannel(appCh); }

  // n ticks of the board, each serviced in full before this returns, with
  // the messages the board sent after them (ring cycles, the caller-ID
  // window): they come in the same poll, which has ended once the next one
  // has begun.
  void Ticks(int32_t board, uint32_t n) {
    const uint64_t before = sim_.SimDeliveredTicks(board);
    ASSERT_EQ(sim_.SimQueueTicks(board, n), 0);
    ASSERT_EQ(sim_.SimWaitDeliveredTicks(board, before + n, kWait), 1);
    ASSERT_EQ(sim_.SimWaitIsr(board, sim_.SimGetIsrCount(board) + 1, kWait), 1);
  }

  // The hook, flash and state events posted since the last call, in order.
  static std::vector<StationEvent> Events(int32_t ref = -1) {
    std::vector<StationEvent> out;
    PlainEventRecord r{};
    while (TqmGetEvent(&r) == 0) {
      const bool kept = r.wEvent == E_CHG_HookState || r.wEvent == E_CHG_FlashCount || r.wEvent == E_CHG_ChState;
      if (kept && (ref < 0 || r.nReference == ref)) out.push_back({r.wEvent, r.nReference, r.dwParam});
    }
    return out;
  }

  // The data of the last command of a code to a board channel.
  std::vector<uint8_t> LastCmdData(int32_t cmd, int32_t board, int32_t ch) {
    SimCmdRecord rec{};
    if (sim_.SimGetCmd(cmd, board, ch, -1, &rec) != 1) return {};
    return std::vector<uint8_t>(rec.data, rec.data + rec.stored);
  }

  std::string prefix_;
  TempDir dir_;
  HwSimClient sim_;
};

}  // namespace vxqtest
