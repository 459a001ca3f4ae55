// The SS1 monitor through the driver on a simulated monitoring board: CAS
// nibbles and R2 signals put on the two directions of a tapped SS1 circuit
// exactly (board messages 43 and 44), the channels' states, the circuit's
// E_CHG_SpyState reports, the rebuilt numbers, sync loss, and the SS1 spy
// log. The expected states follow China No.1 line signalling: idle is a/b
// 10 on both sides, a seizure 00 forward, its acknowledgement 11 backward,
// the answer 01 backward, the clear-forward 10 forward.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frame/tables/channel_record.h"
#include "frame/tables/shared_word.h"
#include "modules/hwsim/hwsim_spy_ss1.h"
#include "monitor/monitor_seams.h"
#include "monitor/spy_frame_path.h"
#include "monitor/spy_tables.h"
#include "monitor/ss1_monitor.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "tests/support/sim_driver_fixture.h"
#include "vxq_j8/vxq_j8.h"

namespace {

using vxqtest::Event;

constexpr int32_t kFwd = 0;   // board and application channel of direction 0, slot 0
constexpr int32_t kBwd = 30;  // its other direction
constexpr uint8_t kIdle = 0x9;     // a/b 10
constexpr uint8_t kSeize = 0x1;    // a/b 00
constexpr uint8_t kAck = 0xD;      // a/b 11
constexpr uint8_t kAnswer = 0x5;   // a/b 01

struct SpySs1Sim {
#define VXQTEST_SS1_MEMBER(name) decltype(&::name) name = nullptr;
  HWSIM_SPY_SS1_FUNCTIONS(VXQTEST_SS1_MEMBER)
#undef VXQTEST_SS1_MEMBER
  explicit SpySs1Sim(const vxqtest::HwSimClient& sim) {
#define VXQTEST_SS1_RESOLVE(n) n = reinterpret_cast<decltype(n)>(sim.Symbol(#n));
    HWSIM_SPY_SS1_FUNCTIONS(VXQTEST_SS1_RESOLVE)
#undef VXQTEST_SS1_RESOLVE
  }
};

std::string Boards(const std::string& country, const std::string& extra) {
  return "[BoardId=0]\nBoardModel=VXQ-SPY4\n\n[AppChToBoardChTable]\nTotalAppCh=60\nAppCh[0]=0,0..59\n\n"
         "[PcmInfo]\nTotalPcm=2\nPcm[0]=0,0\nPcm[1]=0,1\n\n[SS1Config]\nmfcr2_Protocol=" +
         country +
         "\n\n[SpyPcm]\nTotalSpyPcm=1\nSpyPCM[0]=Pcm[0],Pcm[1]\n\n[AppSpyCICTable]\nTotalAppSpyCIC=30\n"
         "AppSpyCIC[0]=SpyPcm[0],0..29\n\n[HwSimBoard=0]\nPreset=E1\nSpy=1\nPcmLinks=2\nPcmSSxMode=1\nPcmChType=4\n"
         "CapsAdd=0x19\n" +
         extra;
}

class Ss1SpyEventsTest : public vxqtest::SimDriverTest {
 protected:
  Ss1SpyEventsTest() : SimDriverTest("ss1spy"), ss1_(sim_) {}

  void Start(const std::string& country = "cn", const std::string& system = "", const std::string& extra = "") {
    ASSERT_NE(ss1_.SimSpyCas, nullptr);
    StartDriver(vxqtest::SimConfig{.totalBoards = 1, .clock = 1, .system = system, .boards = Boards(country, extra)},
                SIM_TICK_MANUAL);
    PollEvents();
    // The links' first in-sync status ends the wait for sync.
    ASSERT_EQ(State(kFwd), vxq::kSpyWaitSync);
    for (int32_t link = 0; link < 2; ++link) AwaitDelivered(sim_.SimPcmLinkStatus(0, link, 0));
    Settle();
    ASSERT_EQ(State(kFwd), 0);
    ASSERT_EQ(State(kBwd), 0);
    // Both sides idle.
    Cas(kFwd, kIdle);
    Cas(kBwd, kIdle);
    vxqtest::DrainEvents();
  }
  void Cas(int32_t ch, uint8_t nibble) {
    ASSERT_EQ(ss1_.SimSpyCas(0, ch, nibble), 0);
    Settle();
  }
  // A compelled step: the forward signal and its acknowledgement.
  void R2(int32_t fwd, uint8_t signal, uint8_t ack) {
    const int32_t bwd = fwd == kFwd ? kBwd : kFwd;
    ASSERT_EQ(ss1_.SimSpyR2(0, fwd, t_, 60, signal, 0), 0);
    ASSERT_EQ(ss1_.SimSpyR2(0, bwd, t_ + 20, 80, ack, 1), 0);
    t_ += 100;
    Settle();
  }
  static uint16_t State(int32_t ch) { return vxq::LoadShared(Ch(ch)->OwnCallData.ChState); }
  static std::string Called(int32_t ch) {
    const vxq::CallDataBlock& b = Ch(ch)->OwnCallData;
    return std::string(b.RxPhoNum, size_t(b.RxPhoNumLen));
  }
  static std::string Calling(int32_t ch) {
    const vxq::CallDataBlock& b = Ch(ch)->OwnCallData;
    return std::string(b.CallerId, b.CallerIdLen);
  }
  // The circuit states of CIC 0 reported since the last call.
  static std::vector<uint32_t> Reports() {
    std::vector<uint32_t> out;
    for (const Event& e : vxqtest::DrainEvents({E_CHG_SpyState}, 0)) out.push_back(e.param & 0xFFFF);
    return out;
  }
  // The seizure, acknowledged: the forward channel in 105.
  void Seize(int32_t fwd) {
    const int32_t bwd = fwd == kFwd ? kBwd : kFwd;
    Cas(fwd, kSeize);
    ASSERT_EQ(State(fwd), vxq::kSpySeized);
    Cas(bwd, kAck);
    ASSERT_EQ(State(fwd), vxq::kSpySetup);
  }

  SpySs1Sim ss1_;
  uint32_t t_ = 1000;
};

TEST_F(Ss1SpyEventsTest, ACallOnTheCircuitRunsThroughItsStatesAndGivesItsNumbers) {
  Start();
  for (int32_t fwd : {kFwd, kBwd}) {
    SCOPED_TRACE(fwd);
    const int32_t bwd = fwd == kFwd ? kBwd : kFwd;
    Seize(fwd);
    EXPECT_EQ(Ch(fwd)->Ss1Spy.R2Tracking, 1u);
    EXPECT_EQ(Ch(bwd)->Ss1Spy.R2Tracking, 1u);
    // China No.1: digits 1, 2, 3 with; the KD 3 and B-1.
    R2(fwd, 1, 1);
    R2(fwd, 2, 1);
    EXPECT_EQ(State(fwd), vxq::kSpySetup);
    R2(fwd, 3, 3);
    EXPECT_EQ(State(fwd), vxq::kSpyWaitKb);
    R2(fwd, 3, 1);
    EXPECT_EQ(State(fwd), S_CALL_RINGING);
    EXPECT_EQ(State(bwd), 0);
    EXPECT_EQ(Ch(fwd)->Ss1Spy.Kd, 3);
    EXPECT_EQ(Called(fwd), "123");
    EXPECT_EQ(Called(bwd), "123");
    EXPECT_EQ(Ch(fwd)->Ss1Spy.R2LogCount + Ch(bwd)->Ss1Spy.R2LogCount, 0u);
    EXPECT_EQ(Ch(fwd)->Ss1Spy.R2Tracking, 0u);
    Cas(bwd, kAnswer);
    EXPECT_EQ(State(fwd), S_CALL_TALKING);
    EXPECT_EQ(Ch(fwd)->RxDtmf.RecvState, 1);
    EXPECT_EQ(Ch(bwd)->RxDtmf.RecvState, 1);
    Cas(fwd, kIdle);
    EXPECT_EQ(State(fwd), 0);
    EXPECT_EQ(Ch(fwd)->RxDtmf.RecvState, 0);
    Cas(bwd, kIdle);
    EXPECT_EQ(State(fwd), 0);
    // 111 and 112 read as 105; the backward channel never carries the call.
    EXPECT_EQ(Reports(), (std::vector<uint32_t>{105, 2, 3, 0}));
    EXPECT_EQ(vxq::LoadShared(vxq::SpyPcmTable[0].Slots[0].ActiveCh), Ch(fwd));
  }
}

TEST_F(Ss1SpyEventsTest, TheSeizureWaitsForItsAcknowledgementUnlessItIsThereAlready) {
  Start();
  Cas(kFwd, kSeize);
  EXPECT_EQ(State(kFwd), vxq::kSpySeized);
  EXPECT_EQ(Ch(kFwd)->Ss1Spy.R2Tracking, 0u);
  Cas(kBwd, kAck);
  EXPECT_EQ(State(kFwd), vxq::kSpySetup);
  EXPECT_EQ(Ch(kFwd)->Ss1Spy.R2Tracking, 1u);
  Cas(kFwd, kIdle);
  EXPECT_EQ(State(kFwd), 0);
  // The backward side still shows 11: the next seizure is acknowledged at once.
  Cas(kFwd, kSeize);
  EXPECT_EQ(State(kFwd), vxq::kSpySetup);
}

TEST_F(Ss1SpyEventsTest, AnUnknownASignalEndsTheSetUpWithTheErrorLine) {
  Start("itu");
  Seize(kFwd);
  plat::DebugCapture debug;
  R2(kFwd, 1, 1);
  R2(kFwd, 2, 9);
  EXPECT_EQ(State(kFwd), 0);
  EXPECT_EQ(Called(kFwd), "12");
  EXPECT_NE(debug.All().find("<TQM@Spy_SS1OnEvent> ERROR on Ch=0: rcv E="), std::string::npos) << debug.All();
}

// The group-B answer after the changeover: China No.1 by the KD, another
// variant by the meanings at positions 23..29.
TEST_F(Ss1SpyEventsTest, TheGroupBAnswerDecidesTheCall) {
  struct Case {
    const char* country;
    uint8_t kd, b;
    uint16_t state;
    bool error;
  };
  const Case cases[] = {
      {"cn", 1, 1, S_CALL_RINGING, false}, {"cn", 2, 4, 0, false},   {"cn", 6, 7, 0, true},
      {"cn", 3, 6, S_CALL_RINGING, false}, {"cn", 4, 5, 0, false},   {"cn", 4, 9, 0, true},
      {"cn", 5, 1, vxq::kSpyWaitKb, false},
      {"itu", 1, 6, S_CALL_RINGING, false}, {"itu", 1, 7, S_CALL_RINGING, false}, {"itu", 1, 3, 0, false},
      {"itu", 1, 8, 0, false},             {"itu", 1, 2, vxq::kSpyWaitKb, false}, {"itu", 1, 1, 0, true},
  };
  // One start per variant; each case is a call of its own, cleared after.
  std::string started;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.country) + " KD " + std::to_string(c.kd) + " B-" + std::to_string(c.b));
    if (started != c.country) {
      if (!started.empty()) {
        TqmCloseCti();
        sim_.SimReset();
      }
      Start(c.country);
      started = c.country;
    }
    Seize(kFwd);
    R2(kFwd, 5, 1);
    R2(kFwd, 6, 3);
    ASSERT_EQ(State(kFwd), vxq::kSpyWaitKb);
    plat::DebugCapture debug;
    R2(kFwd, c.kd, c.b);
    EXPECT_EQ(State(kFwd), c.state);
    EXPECT_EQ(debug.All().find("ERROR on Ch=0") != std::string::npos, c.error) << debug.All();
    EXPECT_EQ(Ch(kFwd)->Ss1Spy.R2Tracking, 0u);
    EXPECT_EQ(Called(kFwd), "56");
    Cas(kFwd, kIdle);
    Cas(kBwd, kIdle);
    ASSERT_EQ(State(kFwd), 0);
  }
}

TEST_F(Ss1SpyEventsTest, SyncLossInACallLeavesTheCircuitUnavailableUntilTheNextCas) {
  Start();
  Seize(kFwd);
  R2(kFwd, 1, 3);
  R2(kFwd, 1, 1);
  Cas(kBwd, kAnswer);
  ASSERT_EQ(State(kFwd), S_CALL_TALKING);
  vxqtest::DrainEvents();
  // Other bits of the SS1 sync mask are no loss on a monitoring board.
  AwaitDelivered(sim_.SimPcmLinkStatus(0, 0, 0x0200));
  Settle();
  EXPECT_EQ(State(kFwd), S_CALL_TALKING);
  AwaitDelivered(sim_.SimPcmLinkStatus(0, 0, 0x02));
  Settle();
  // The link out of sync makes the whole circuit unavailable at once.
  EXPECT_EQ(vxq::GetSpyCicState(0), S_CALL_UNAVAILABLE);
  EXPECT_EQ(TqmGetChState(kBwd), S_CALL_UNAVAILABLE);
  EXPECT_EQ(State(kFwd), S_CALL_UNAVAILABLE);
  EXPECT_EQ(State(kBwd), 0);
  EXPECT_EQ(Ch(kFwd)->RxDtmf.RecvState, 0);
  EXPECT_EQ(Ch(kFwd)->Tone.ToneAnalyzeRunning, 0u);
  plat::DebugCapture debug;
  AwaitDelivered(sim_.SimPcmLinkStatus(0, 0, 0x00));
  Settle();
  EXPECT_EQ(State(kFwd), S_CALL_UNAVAILABLE);
  EXPECT_NE(debug.All().find("<TQM@Spy_SS1OnEvent> ERROR on Ch=0"), std::string::npos);
  Cas(kFwd, kIdle);
  EXPECT_EQ(State(kFwd), 0);
  const std::vector<uint32_t> r = Reports();
  ASSERT_FALSE(r.empty());
  EXPECT_EQ(r.front(), uint32_t(S_CALL_UNAVAILABLE));
  EXPECT_EQ(r.back(), 0u);
}

TEST_F(Ss1SpyEventsTest, BadSignalsAreDroppedAndTheLogStopsAtNinetyNine) {
  Start("itu");
  Seize(kFwd);
  // Shorter than a signal.
  const uint8_t shortMsg[9] = {1, 0, 0, 0, 60, 0, 0, 0, 1};
  ASSERT_EQ(ss1_.SimSpyR2Raw(0, kBwd, shortMsg, sizeof shortMsg), 0);
  Settle();
  EXPECT_EQ(Ch(kBwd)->Ss1Spy.R2LogCount, 0u);
  // 60 steps fill the log with 60 forward and 60 backward entries; the
  // forward log stops at 99, the events still run.
  for (int i = 0; i < 60; ++i) R2(kFwd, 7, 1);
  EXPECT_EQ(Ch(kFwd)->Ss1Spy.R2LogCount, 60u);
  for (int i = 0; i < 45; ++i) R2(kFwd, 7, 1);
  EXPECT_EQ(Ch(kFwd)->Ss1Spy.R2LogCount, vxq::kR2LogUsed);
  R2(kFwd, 7, 3);
  EXPECT_EQ(State(kFwd), vxq::kSpyWaitKb);
  // The number from the 99 logged steps, at most 49 digits.
  R2(kFwd, 1, 6);
  EXPECT_EQ(State(kFwd), S_CALL_RINGING);
  EXPECT_EQ(Called(kFwd), std::string(49, '7'));
}

TEST_F(Ss1SpyEventsTest, TheSpyLogHasALinePerCasAndR2InBothCreateModes) {
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    const plat::LocalTime at{2026, 3, 0, 1, 14, 5, 6, 70};
    plat::ScopedFakeClock clock(at);
    Start("cn", "", "");
    // The switch is set through the export, as an application would.
    ASSERT_EQ(TqmSetLogEnable(4, 1, mode), 0) << vxqtest::LastErrText();
    Cas(kFwd, kSeize);
    Cas(kBwd, kAck);
    R2(kFwd, 1, 1);
    TqmCloseCti();
    sim_.SimReset();
    const std::string folder = dir_.Path() + "/RiRuvLog/RiRuvSpySs1Log/";
    std::vector<std::pair<std::string, std::string>> files;
    if (mode == 0) {
      files = {{"RiRuvSs1_2026030114.log",
                "[14:05:06:70]   ch=0\tCAS=1\n[14:05:06:70]   ch=30\tCAS=d\n[14:05:06:70]   ch=0\tR2=1\n"
                "[14:05:06:70]   ch=30\tR2=1\n"}};
    } else {
      files = {{"RiRuvSpySs1_Ch0000_2026030114.log", "[14:05:06:70]   ch=0\tCAS=1\n[14:05:06:70]   ch=0\tR2=1\n"},
               {"RiRuvSpySs1_Ch0030_2026030114.log", "[14:05:06:70]   ch=30\tCAS=d\n[14:05:06:70]   ch=30\tR2=1\n"}};
    }
    for (const auto& [name, text] : files) {
      std::ifstream in(folder + name);
      ASSERT_TRUE(in.good()) << folder + name;
      std::stringstream all;
      all << in.rdbuf();
      EXPECT_EQ(all.str(), text) << name;
    }
    std::remove((folder + "RiRuvSs1_2026030114.log").c_str());
  }
}

TEST_F(Ss1SpyEventsTest, AShortageOfLogMemoryStopsTheStart) {
  vxq::Ss1SpyForceAllocFailure(true);
  EXPECT_EQ(TqmStartCti(WriteConfig(vxqtest::SimConfig{.totalBoards = 1, .clock = 1, .system = "", .boards = Boards("cn", "")})
                            .c_str(),
                        nullptr),
            -1);
  vxq::Ss1SpyForceAllocFailure(false);
  EXPECT_EQ(vxqtest::LastErrText(), "fail to allocate memory!  ");
  EXPECT_EQ(TqmGetLastErrCode(), 0);
}

}  // namespace

namespace {

// A board that hot-plug starts again clears its channels' SS1 blocks; the
// channels get their slices of the log block back, so the next call is
// logged and its numbers rebuilt.
TEST_F(Ss1SpyEventsTest, ABoardStartedAgainKeepsItsLogs) {
  Start();
  const vxq::R2LogEntry* before = Ch(kFwd)->Ss1Spy.R2Log;
  ASSERT_NE(before, nullptr);
  Seize(kFwd);
  R2(kFwd, 4, 1);
  ASSERT_EQ(Ch(kFwd)->Ss1Spy.R2LogCount, 1u);
  Cas(kFwd, kIdle);
  Cas(kBwd, kIdle);
  vxq::InitBoardSs1SpyBlocks(0);
  EXPECT_EQ(Ch(kFwd)->Ss1Spy.R2Log, before);
  EXPECT_EQ(Ch(kFwd)->Ss1Spy.R2LogCount, 0u);
  EXPECT_EQ(Ch(kFwd)->Ss1Spy.LastCas, vxq::kSs1SpyNoCas);
  Cas(kFwd, kIdle);
  Cas(kBwd, kIdle);
  Seize(kFwd);
  R2(kFwd, 4, 1);
  R2(kFwd, 5, 3);
  R2(kFwd, 1, 1);
  EXPECT_EQ(State(kFwd), S_CALL_RINGING);
  EXPECT_EQ(Called(kFwd), "45");
}

}  // namespace
