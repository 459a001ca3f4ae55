// ISDN trunk monitoring end to end: a simulated spy board taps the D
// channel of the driver's own user-side link on the cross-connect while the
// driver's user side calls its network side. tshark reads what the spy board
// delivered (as a LINUX_LAPD capture); every I-frame information field it
// finds reaches the Q.931 monitor once, in N(S) order, and only after the
// other side has acknowledged it. A tap that misses frames leaves its gap
// and missing-frame lines in the ISDN spy log; a frame sent again replaces
// the held copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "frame/api/last_error.h"
#include "frame/logs/log_files.h"
#include "frame/logs/log_mode.h"
#include "monitor/q931_monitor.h"
#include "monitor/spy_tables.h"
#include "tests/support/isdn_fixture.h"
#include "tests/support/media_tools.h"
#include "tests/support/pri_peer.h"
#include "tests/support/spy_log_lines.h"
#include "tests/support/spy_tools.h"
#include "vxq_j8/vxq_j8.h"

namespace {

using Bytes = std::vector<uint8_t>;
using vxqtest::LastErrText;

constexpr int32_t kSpyBoard = 4;
constexpr int32_t kUserCh = 120, kNetCh = 180;

void Replace(std::string& s, const std::string& from, const std::string& to) {
  const size_t at = s.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  s.replace(at, from.size(), to);
}

// The E1 fixture with a fifth board: a spy board (PCMs 9 and 10) whose pair
// taps the D channel of board 2 link 0, the driver's user link 0. Its
// channels have record mixers, but for channel 3.
vxqtest::SimConfig TapConfig() {
  vxqtest::SimConfig c = vxqtest::E1FixtureConfig(
      "", "\n[HwSimBoard=4]\nPreset=E1\nSpy=1\nCardType=0\nPcmLinks=2\nPcmSSxMode=0\nPcmChType=7\nSpyTapLapd[0]=2,0\n"
          "CapsAdd=0x13\nCapsRemove.3=0x13\n"
          "\n[SpyPcm]\nTotalSpyPcm=1\nSpyPCM[0]=Pcm[9],Pcm[10]\n"
          "\n[AppSpyCICTable]\nTotalAppSpyCIC=30\nAppSpyCIC[0]=SpyPcm[0],0..29\n");
  c.totalBoards = 5;
  Replace(c.boards, "[BoardId=0]", "[BoardId=4]\nBoardModel=VXQ-E1-2\nPcmNumber=2\nPcmSSx[0]=0\nPcmSSx[1]=0\n\n[BoardId=0]");
  Replace(c.boards, "TotalAppCh=240\n", "TotalAppCh=300\nAppCh[240]=4,0..59\n");
  Replace(c.boards, "TotalPcm=9\n", "TotalPcm=11\n");
  Replace(c.boards, "Pcm[8]=-1,0\n", "Pcm[8]=-1,0\nPcm[9]=4,0\nPcm[10]=4,1\n");
  return c;
}

// A frame as the test reads it: direction, and for I-frames N(S) and the
// information field; N(R) of I- and S-frames (-1 for U-frames).
struct Lapd {
  int dir;
  bool iframe;
  int ns, nr;
  Bytes info;
};

Lapd Parse(const SimSpyFrameRecord& r) {
  const Bytes f = vxqtest::SpyFrameBytes(r);
  Lapd l{r.dir, false, -1, -1, {}};
  if (f.size() < 3 || (f[0] >> 2) != 0) return l;
  const uint8_t c = f[2];
  if ((c & 1) == 0 && f.size() >= 4) {
    l.iframe = true;
    l.ns = c >> 1;
    l.nr = f[3] >> 1;
    l.info.assign(f.begin() + 4, f.end());
  } else if ((c & 3) == 1 && f.size() >= 4) {
    l.nr = f[3] >> 1;
  }
  return l;
}

// The information fields each direction's I-frames release when the other
// side's N(R) passes them, in the order of the line: what the monitor must
// hand on. A copy sent again replaces the one held.
std::vector<vxq_test::SpyLoggedMessage> Acknowledged(const std::vector<SimSpyFrameRecord>& records) {
  std::map<int, Bytes> held[2];
  int next[2] = {-1, -1};  // next N(S) of a direction awaiting the other's N(R)
  std::vector<vxq_test::SpyLoggedMessage> out;
  for (const SimSpyFrameRecord& r : records) {
    const Lapd l = Parse(r);
    if (l.dir < 0 || l.dir > 1) continue;
    if (l.iframe) held[l.dir][l.ns] = l.info;
    if (l.nr < 0) continue;
    const int o = l.dir ^ 1;
    if (next[o] < 0) next[o] = 0;  // SABME/UA: both sides from 0
    while (next[o] != l.nr) {
      auto it = held[o].find(next[o]);
      if (it != held[o].end()) {
        out.push_back({uint8_t(o), it->second});
        held[o].erase(it);
      }
      next[o] = (next[o] + 1) % 128;
    }
  }
  return out;
}

// What the monitor hands, direction by direction: each direction's messages
// leave in their order once acknowledged, while the two directions'
// messages may interleave otherwise than their acknowledgements when both
// reach the monitor in one of its passes (it takes a pass's frames before
// it releases, the first direction's acknowledgements before the second's).
std::vector<vxq_test::SpyLoggedMessage> ByDirection(std::vector<vxq_test::SpyLoggedMessage> messages) {
  std::stable_sort(messages.begin(), messages.end(),
                   [](const vxq_test::SpyLoggedMessage& a, const vxq_test::SpyLoggedMessage& b) {
                     return a.Direction < b.Direction;
                   });
  return messages;
}

// The tapped frames as a line, for a failure's message: direction, kind,
// N(S)/N(R), stamp and the spy board's tick.
std::string LineOf(const std::vector<SimSpyFrameRecord>& records) {
  std::string out;
  for (const SimSpyFrameRecord& r : records) {
    const Lapd l = Parse(r);
    out += std::to_string(r.dir) + (l.iframe ? ":I(" + std::to_string(l.ns) + "," + std::to_string(l.nr) + ")"
                                             : l.nr >= 0 ? ":S(" + std::to_string(l.nr) + ")" : ":U");
    if (l.iframe && l.info.size() > 3) out += "t" + std::to_string(l.info[l.info[1] + 2]);
    out += "@" + std::to_string(r.stamp) + "/" + std::to_string(r.tick) + " ";
  }
  return out;
}

class SpyLapdTapTest : public vxqtest::IsdnDriverTest {
 protected:
  SpyLapdTapTest() : IsdnDriverTest("spytap") {}

  void SetUp() override {
    IsdnDriverTest::SetUp();
    ASSERT_TRUE(spy_.Ok());
  }
  void TearDown() override {
    vxq::SpyIsdnLogEnable.store(0);
    IsdnDriverTest::TearDown();
  }

  // What the Q.931 monitor was handed, as it logged it.
  std::vector<vxq_test::SpyLoggedMessage> Handed() const { return vxq_test::SpyLogMessages(debug_); }

  // Every board one tick, the spy board too, and the frame path's pass after it.
  void StepAll(uint32_t n = 1) {
    for (uint32_t i = 0; i < n; ++i) {
      uint64_t before[5];
      for (int32_t b = 0; b < 5; ++b) {
        before[b] = sim_.SimDeliveredTicks(b);
        ASSERT_EQ(sim_.SimQueueTicks(b, 1), 0);
      }
      for (int32_t b = 0; b < 5; ++b) ASSERT_EQ(sim_.SimWaitDeliveredTicks(b, before[b] + 1, kWait), 1);
      if (check_) Settle();
    }
  }
  template <class Done>
  bool StepAllUntil(Done done, uint32_t limit = 300) {
    for (uint32_t i = 0; i < limit && !done(); ++i) {
      StepAll();
      // What the monitor was handed is never ahead of what was acknowledged.
      if (check_) {
        EXPECT_EQ(ByDirection(Handed()), ByDirection(Acknowledged(spy_.Frames(kSpyBoard, 0, -1))));
      }
      if (testing::Test::HasFailure()) return false;
    }
    return done();
  }

  void StartUp() {
    ASSERT_NO_FATAL_FAILURE(Start(TapConfig()));
    ASSERT_EQ(vxq::IsdnSpyOn, 1u);
    // The ISDN spy log to the debugger output: every message the monitor is handed, as hex.
    vxq::SpyIsdnLogEnable.store(2);
    ASSERT_TRUE(StepAllUntil([&] {
      for (int32_t l = 0; l < kLinks; ++l) {
        if (ctl_->Dss1CtlLinkState(l) != ISDN_L2_ESTABLISHED) return false;
      }
      return true;
    }));
    StepAll(2);
  }

  // A call from the user side, answered and cleared by the network side.
  void Call() {
    ASSERT_EQ(TqmAutoDial(kUserCh, "5551234"), 0) << LastErrText();
    ASSERT_TRUE(StepAllUntil([&] { return TqmGetChState(kNetCh) == S_CALL_RINGING; }));
    ASSERT_EQ(TqmPickup(kNetCh), 0) << LastErrText();
    ASSERT_TRUE(StepAllUntil([&] { return TqmGetChState(kUserCh) == S_CALL_TALKING; }));
    ASSERT_EQ(TqmHangup(kNetCh), 0) << LastErrText();
    ASSERT_TRUE(StepAllUntil([&] { return TqmGetChState(kUserCh) == S_CALL_PENDING; }));
    ASSERT_EQ(TqmHangup(kUserCh), 0) << LastErrText();
    ASSERT_TRUE(StepAllUntil([&] { return TqmGetChState(kUserCh) == 0 && TqmGetChState(kNetCh) == 0; }));
    StepAll(8);  // the last acknowledgements
  }

  plat::DebugCapture debug_;
  vxqtest::SpySim spy_{sim_};
  bool check_ = true;
};

TEST_F(SpyLapdTapTest, ACallOnTheTappedLinkReachesTheQ931MonitorAsTsharkReadsIt) {
  ASSERT_NO_FATAL_FAILURE(StartUp());
  ASSERT_NO_FATAL_FAILURE(Call());
  const std::vector<SimSpyFrameRecord> records = spy_.Frames(kSpyBoard, 0, -1);
  const std::string pcap = dir_.Path() + "/spy.pcap";
  vxqtest::WriteSpyLapdPcap(pcap, records);
  const std::vector<vxqtest::SpyLapdRow> rows = vxqtest::TsharkSpyLapd(pcap);
  ASSERT_EQ(rows.size(), records.size());
  // tshark reads the direction, the kind and the sequence numbers as the test does.
  std::vector<int> types[2];
  for (size_t i = 0; i < rows.size(); ++i) {
    const Lapd l = Parse(records[i]);
    EXPECT_EQ(rows[i].dir, records[i].dir) << i;
    EXPECT_EQ(rows[i].iframe, l.iframe) << rows[i].info;
    if (l.iframe) {
      EXPECT_EQ(rows[i].ns, l.ns);
      EXPECT_EQ(rows[i].nr, l.nr);
      if (rows[i].q931 >= 0) types[l.dir].push_back(rows[i].q931);
    }
  }
  EXPECT_EQ(types[0], (std::vector<int>{0x05, 0x0F, 0x4D}));              // SETUP, CONNECT ACK, RELEASE
  EXPECT_EQ(types[1], (std::vector<int>{0x02, 0x01, 0x07, 0x45, 0x5A}));  // ... DISCONNECT, RELEASE COMPLETE
  // Every information field reached the monitor once, after its acknowledgement.
  const std::vector<vxq_test::SpyLoggedMessage> got = Handed();
  EXPECT_EQ(ByDirection(got), ByDirection(Acknowledged(records)));
  ASSERT_EQ(got.size(), 8u);
  // Stamps follow the line: the spy board's clock never goes back.
  for (size_t i = 1; i < records.size(); ++i) EXPECT_LE(records[i - 1].stamp, records[i].stamp) << i;
}

TEST_F(SpyLapdTapTest, AFrameSentAgainIsHandedOnOnce) {
  ASSERT_NO_FATAL_FAILURE(StartUp());
  // The line loses the SETUP once: the user side sends it again, and the
  // tap, at the user side's port, hears both copies.
  ASSERT_EQ(lapd_.SimLapdSetLoss(kUserBoard, 0, 1, 0), 0);
  ASSERT_EQ(TqmAutoDial(kUserCh, "5551234"), 0) << LastErrText();
  check_ = false;
  ASSERT_TRUE(StepAllUntil([&] { return TqmGetChState(kNetCh) == S_CALL_RINGING; }));
  Settle();
  const std::vector<SimSpyFrameRecord> records = spy_.Frames(kSpyBoard, 0, 0);
  int setups = 0;
  for (const SimSpyFrameRecord& r : records) {
    const Lapd l = Parse(r);
    setups += l.iframe && l.info.size() > 3 && l.info[l.info[1] + 2] == 0x05 ? 1 : 0;
  }
  EXPECT_GE(setups, 2);  // sent and sent again: the tap heard both
  int handedSetups = 0;
  for (const vxq_test::SpyLoggedMessage& m : Handed()) {
    handedSetups += m.Direction == 0 && m.Bytes.size() > 3 && m.Bytes[m.Bytes[1] + 2] == 0x05 ? 1 : 0;
  }
  EXPECT_EQ(handedSetups, 1);
}

TEST_F(SpyLapdTapTest, MissedFramesLeaveTheirLinesInTheIsdnSpyLog) {
  ASSERT_NO_FATAL_FAILURE(StartUp());
  // The tap misses every third frame of a call.
  ASSERT_EQ(spy_.SimSpySetLoss(kSpyBoard, 0, 0, 3), 0);
  check_ = false;
  ASSERT_NO_FATAL_FAILURE(Call());
  Settle();
  const std::string err = "消息序号Err ";
  int gaps = 0, missing = 0;
  for (const std::string& line : vxq_test::SpyLogLines(debug_)) {
    gaps += line.find(err + "s=[") != std::string::npos ? 1 : 0;
    missing += line.find("__NR=") != std::string::npos ? 1 : 0;
  }
  EXPECT_GT(gaps, 0);
  EXPECT_GT(missing, 0);
}

// The circuit of an E1 timeslot of the tapped trunk.
int32_t CircuitOfTimeslot(int ts) { return ts <= 15 ? ts - 1 : ts - 2; }

// libpri as the network side on the tapped link's external port: a peer
// not ours, on the real-time line.
class SpyLibpriTapTest : public vxqtest::SimDriverTest {
 protected:
  SpyLibpriTapTest() : SimDriverTest("spypri") {}
  void TearDown() override {
    vxq::SpyIsdnLogEnable.store(0);
    ctl_.reset();
    TqmCloseCti();
    SimDriverTest::TearDown();
  }
  // The line runs on in real time: the answer is that of the last look.
  template <class Done>
  bool RunUntil(Done done) {
    for (int i = 0; i < 1000; ++i) {
      if (done()) return true;
      peer_->Run(10);
    }
    return false;
  }

  plat::DebugCapture debug_;
  vxqtest::LapdSim lapd_{sim_};
  vxqtest::SpySim spy_{sim_};
  std::unique_ptr<vxqtest::IsdnModuleCtl> ctl_;
  std::unique_ptr<vxqtest::PriPeer> peer_;
};

TEST_F(SpyLibpriTapTest, LibprisAnswerAndClearingReachTheMonitorOnceAcknowledged) {
  ASSERT_TRUE(lapd_.Ok());
  ASSERT_TRUE(spy_.Ok());
  ASSERT_EQ(lapd_.SimLapdSetExternal(vxqtest::kIsdnUserBoard, 0, 1), 0);
  ASSERT_NO_FATAL_FAILURE(StartDriver(TapConfig(), SIM_TICK_REALTIME));
  vxq::SpyIsdnLogEnable.store(2);
  // The spy board's links in synchronisation (they read out of sync until their first status).
  for (int32_t l = 0; l < 2; ++l) ASSERT_NE(sim_.SimPcmLinkStatus(kSpyBoard, l, 0), 0u);
  ASSERT_NO_FATAL_FAILURE(PollEvents());
  ctl_ = std::make_unique<vxqtest::IsdnModuleCtl>();
  ASSERT_TRUE(ctl_->Ok());
  peer_ = std::make_unique<vxqtest::PriPeer>(lapd_, vxqtest::kIsdnUserBoard, 0, PRI_NETWORK);
  ASSERT_TRUE(peer_->Ok());
  ASSERT_TRUE(peer_->RunUntilUp(20000));
  ASSERT_TRUE(RunUntil([&] { return ctl_->Dss1CtlLinkState(0) == ISDN_L2_ESTABLISHED; }));
  peer_->on_ring_ = vxqtest::PriPeer::OnRing::Alert;
  ASSERT_EQ(TqmAutoDial(kUserCh, "321"), 0) << LastErrText();
  ASSERT_TRUE(RunUntil([&] { return peer_->rings_ == 1; }));
  pri_answer(peer_->Pri(), peer_->call_, peer_->channel_, 0);
  ASSERT_TRUE(RunUntil([&] { return TqmGetChState(kUserCh) == S_CALL_TALKING; }));
  // libpri clears once our CONNECT ACKNOWLEDGE is on the line: cleared
  // sooner, its DISCONNECT may pass it and the call never reads as talking.
  ASSERT_TRUE(RunUntil([&] {
    for (const SimSpyFrameRecord& r : spy_.Frames(kSpyBoard, 0, -1)) {
      const Lapd l = Parse(r);
      const size_t at = l.info.size() > 1 ? size_t(l.info[1] & 0x0F) + 2 : l.info.size();
      if (l.dir == 0 && l.iframe && at < l.info.size() && l.info[at] == 0x0F) return true;
    }
    return false;
  }));
  pri_hangup(peer_->Pri(), peer_->call_, 16);
  ASSERT_TRUE(RunUntil([&] { return TqmGetChState(kUserCh) == S_CALL_PENDING; }));
  ASSERT_EQ(TqmHangup(kUserCh), 0);
  ASSERT_TRUE(RunUntil([&] { return peer_->hangups_ > 0 && TqmGetChState(kUserCh) == 0; }));
  // The monitor has had everything acknowledged so far, once.
  // Both read at the same look: the line runs on between looks.
  std::vector<SimSpyFrameRecord> line;
  std::vector<vxq_test::SpyLoggedMessage> handed, acked;
  const bool same = RunUntil([&] {
    line = spy_.Frames(kSpyBoard, 0, -1);
    handed = vxq_test::SpyLogMessages(debug_);
    acked = Acknowledged(line);
    return ByDirection(handed) == ByDirection(acked);
  });
  ASSERT_TRUE(same) << testing::PrintToString(handed) << "\n" << testing::PrintToString(acked) << "\n" << LineOf(line);
  const std::vector<SimSpyFrameRecord> records = spy_.Frames(kSpyBoard, 0, -1);
  const std::string pcap = dir_.Path() + "/spypri.pcap";
  vxqtest::WriteSpyLapdPcap(pcap, records);
  std::vector<int> fromPri;
  int channel = -1;
  for (const vxqtest::SpyLapdRow& r : vxqtest::TsharkSpyLapd(pcap)) {
    if (r.dir == 1 && r.q931 >= 0) fromPri.push_back(r.q931);
    if (channel < 0 && r.q931 >= 0 && r.channel > 0 && (r.dir == 1 || r.exclusive == 1)) channel = r.channel;
  }
  // The circuit of the B channel named went up to 3 and back to 0; libpri
  // (direction 1, not the SETUP's side) cleared.
  ASSERT_GT(channel, 0);
  const int32_t cic = CircuitOfTimeslot(channel);
  std::vector<uint32_t> states;
  std::vector<vxqtest::Event> hangups;
  for (const vxqtest::Event& e : vxqtest::DrainEvents({E_CHG_SpyState, E_CHG_SpyHangupInfo}, cic)) {
    if (e.code == E_CHG_SpyHangupInfo) {
      hangups.push_back(e);
    } else if ((e.param >> 16) != 0xFFFF) {  // not the first report
      states.push_back(e.param & 0xFFFF);
    }
  }
  ASSERT_FALSE(states.empty());
  if (states.front() == 105) states.erase(states.begin());
  EXPECT_EQ(states, (std::vector<uint32_t>{2, 3, 0}));
  EXPECT_EQ(hangups, (std::vector<vxqtest::Event>{{E_CHG_SpyHangupInfo, cic, 1u << 16 | 0}}));
  EXPECT_EQ(SpyGetHangupInfo(cic), int32_t(1u << 16));
  // CALL PROCEEDING, ALERTING, CONNECT, DISCONNECT, RELEASE COMPLETE as libpri sent them.
  for (int type : {0x02, 0x01, 0x07, 0x45}) {
    EXPECT_NE(std::find(fromPri.begin(), fromPri.end(), type), fromPri.end()) << type;
  }
  int handedFromPri = 0;
  for (const vxq_test::SpyLoggedMessage& m : vxq_test::SpyLogMessages(debug_)) handedFromPri += m.Direction == 1 ? 1 : 0;
  EXPECT_GE(handedFromPri, 4);
}

}  // namespace

// A call each way: from the user side, cleared by the called network side;
// from the network side, cleared by the caller. The SETUP's direction is the
// call-in side; the DISCONNECT's direction and flag name who cleared.
TEST_F(SpyLapdTapTest, TheCallsCircuitFollowsItsMessagesAsTsharkReadsThem) {
  ASSERT_NO_FATAL_FAILURE(StartUp());
  ASSERT_NO_FATAL_FAILURE(PollEvents(E_CHG_SpyState));
  ASSERT_NO_FATAL_FAILURE(PollEvents(E_CHG_SpyHangupInfo));
  // The spy board's links in synchronisation (they read out of sync until their first status).
  for (int32_t l = 0; l < 2; ++l) ASSERT_NE(sim_.SimPcmLinkStatus(kSpyBoard, l, 0), 0u);
  StepAll(2);
  vxqtest::DrainEvents();
  struct Case {
    const char* name;
    int32_t caller, callee;
    uint8_t callerDir;
    bool callerClears;
    uint32_t hangup;
  };
  const Case cases[] = {
      {"user calls, network clears", kUserCh, kNetCh, 0, false, 1u << 16 | 0},
      {"network calls and clears", kNetCh, kUserCh, 1, true, 1u << 16 | 1},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t seen = spy_.Frames(kSpyBoard, 0, -1).size();
    ASSERT_EQ(TqmAutoDial(c.caller, "5551234"), 0) << LastErrText();
    ASSERT_TRUE(StepAllUntil([&] { return TqmGetChState(c.callee) == S_CALL_RINGING; }));
    StepAll(4);
    const std::string pcap = dir_.Path() + "/call" + std::to_string(n++) + ".pcap";
    std::vector<SimSpyFrameRecord> frames = spy_.Frames(kSpyBoard, 0, -1);
    frames.erase(frames.begin(), frames.begin() + std::ptrdiff_t(seen));
    vxqtest::WriteSpyLapdPcap(pcap, frames);
    const std::vector<vxqtest::SpyLapdRow> rows = vxqtest::TsharkSpyLapd(pcap);
    const auto setup = std::find_if(rows.begin(), rows.end(), [](const vxqtest::SpyLapdRow& r) { return r.q931 == 5; });
    ASSERT_NE(setup, rows.end());
    EXPECT_EQ(setup->dir, c.callerDir);
    EXPECT_EQ(setup->refFlag, 0);
    int channel = setup->channel;
    const bool exclusive = setup->exclusive == 1;
    if (channel < 0 || !exclusive) {  // a preferred SETUP: the answer names the channel
      for (const vxqtest::SpyLapdRow& r : rows) {
        if ((r.q931 == 2 || r.q931 == 1) && r.channel > 0) {
          channel = r.channel;
          break;
        }
      }
    }
    ASSERT_GT(channel, 0);
    const int32_t cic = CircuitOfTimeslot(channel);
    {
      char digits[64] = {};
      EXPECT_EQ(SpyGetCalleeId(cic, digits), int32_t(setup->called.size()));
      EXPECT_EQ(std::string(digits), setup->called);
      EXPECT_EQ(std::string(digits), "5551234");
      EXPECT_EQ(SpyGetCallerId(cic, digits), int32_t(setup->calling.size()));
      EXPECT_EQ(std::string(digits), setup->calling);
      const vxq::SpyTimeslotRecord& slot = vxq::SpyPcmTable[0].Slots[cic];
      const int32_t in = c.callerDir == 0 ? slot.Ch0->AppCh : slot.Ch1->AppCh;
      const int32_t out = c.callerDir == 0 ? slot.Ch1->AppCh : slot.Ch0->AppCh;
      EXPECT_EQ(SpyGetCallInCh(cic), in);
      EXPECT_EQ(SpyGetCallOutCh(cic), out);
      EXPECT_EQ(SpyGetState(cic), S_CALL_RINGING);
    }
    ASSERT_EQ(TqmPickup(c.callee), 0) << LastErrText();
    ASSERT_TRUE(StepAllUntil([&] { return TqmGetChState(c.caller) == S_CALL_TALKING; }));
    StepAll(4);
    EXPECT_EQ(SpyGetState(cic), S_CALL_TALKING);
    const int32_t first = c.callerClears ? c.caller : c.callee, second = c.callerClears ? c.callee : c.caller;
    ASSERT_EQ(TqmHangup(first), 0) << LastErrText();
    ASSERT_TRUE(StepAllUntil([&] { return TqmGetChState(second) == S_CALL_PENDING; }));
    ASSERT_EQ(TqmHangup(second), 0) << LastErrText();
    ASSERT_TRUE(StepAllUntil([&] { return TqmGetChState(kUserCh) == 0 && TqmGetChState(kNetCh) == 0; }));
    StepAll(8);
    EXPECT_EQ(SpyGetState(cic), S_CALL_STANDBY);
    EXPECT_EQ(SpyGetCallInCh(cic), -1);
    EXPECT_EQ(LastErrText(), "can not get linker , cic=" + std::to_string(cic));
    std::vector<vxqtest::Event> expected;
    if (exclusive) {
      expected = {{E_CHG_SpyState, cic, 105}, {E_CHG_SpyState, cic, 105u << 16 | 2}};
    } else {
      expected = {{E_CHG_SpyState, cic, 2}};
    }
    expected.push_back({E_CHG_SpyState, cic, 2u << 16 | 3});
    expected.push_back({E_CHG_SpyState, cic, 3u << 16});
    expected.push_back({E_CHG_SpyHangupInfo, cic, c.hangup});
    EXPECT_EQ(vxqtest::DrainEvents({E_CHG_SpyState, E_CHG_SpyHangupInfo}), expected);
    EXPECT_EQ(SpyGetHangupInfo(cic), int32_t(c.hangup));
  }
}

namespace {

std::string ErrText() { return LastErrText(); }

// The RMS (full scale 1) of a recording in a band, by sox.
double FileBandRms(const std::string& file, int lo, int hi) {
  const vxqtest::ToolRun run = vxqtest::RunTool("sox " + vxqtest::Quoted(file) + " -n sinc " + std::to_string(lo) + "-" +
                                                std::to_string(hi) + " stat 2>&1 | cat");
  const size_t at = run.out.find("RMS     amplitude:");
  return at == std::string::npos ? -1 : std::atof(run.out.c_str() + at + 18);
}

}  // namespace

TEST_F(SpyLapdTapTest, TheMonitoringExportsAnswerAsTheirTableSays) {
  ASSERT_NO_FATAL_FAILURE(StartUp());
  for (int32_t l = 0; l < 2; ++l) ASSERT_NE(sim_.SimPcmLinkStatus(kSpyBoard, l, 0), 0u);
  StepAll(2);
  EXPECT_EQ(SpyGetMaxCic(), 30);
  for (int32_t cic : {30, -1}) {
    vxq::SetLastErrCode(0);
    EXPECT_EQ(SpyGetState(cic), -1);
    EXPECT_EQ(TqmGetLastErrCode(), 15);
    EXPECT_EQ(ErrText(), "Spy Cic number out of range! AppSpyCic=" + std::to_string(cic));
    EXPECT_EQ(SpyGetCallerType(cic), -1);
    EXPECT_EQ(SpyStopRecToFile(cic), -1);
  }
  vxq::SetLastErrCode(0);
  EXPECT_EQ(SpyGetLinkStatus(0, 2), -1);
  EXPECT_EQ(SpyGetLinkStatus(1, 0), -1);  // TotalSpyPcm is 1
  EXPECT_EQ(SpyGetLinkStatus(0, 0), 1);   // the tapped D channel is up
  EXPECT_EQ(TqmGetLastErrCode(), 0);
  // A channel of another board: -1, the last error untouched.
  EXPECT_EQ(SpyChToCic(kUserCh), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 0);
  EXPECT_EQ(SpyChToCic(240 + 7), 7);
  EXPECT_EQ(SpyChToCic(270 + 7), 7);
  // Idle circuits.
  char buf[64] = "x";
  EXPECT_EQ(SpyGetState(3), 0);
  EXPECT_EQ(SpyGetCallerId(3, buf), 0);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(SpyGetHangupInfo(3), -1);
  EXPECT_EQ(SpyGetCallInCh(3), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 14);
  EXPECT_EQ(ErrText(), "can not get linker , cic=3");
  // Recording refusals.
  const std::string longName(260, 'a');
  EXPECT_EQ(SpyRecToFile(3, 0, longName.c_str(), 6, 0, 0, 0, 0), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 8);
  EXPECT_EQ(ErrText(), "Length of pszFileName must less than 260");
  const std::string file = dir_.Path() + "/r.wav";
  EXPECT_EQ(SpyRecToFile(3, 3, file.c_str(), 6, 0, 480000, 0, 0), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 3);
  EXPECT_EQ(ErrText(), "cic 3 spy rec to file failed.unknown spy record direction.");
  // Channel 3 has no record mixer: a mixed recording is refused before any bus link.
  const uint64_t links = sim_.SimCallCount("HwLinkFromBus");
  EXPECT_EQ(SpyRecToFile(3, 2, file.c_str(), 6, 0, 480000, 0, 0), -1);
  EXPECT_EQ(ErrText(), "Operation not supported by specified channel!");
  EXPECT_EQ(sim_.SimCallCount("HwLinkFromBus"), links);
  EXPECT_EQ(TqmGetRecType(240 + 3), 0);
  EXPECT_EQ(SpyStopRecToFile(3), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 6);
  EXPECT_EQ(ErrText(), "Cic is not recording To File!");
  // A recording not started for the circuit is left running.
  ASSERT_EQ(TqmRecToFile(240 + 3, file.c_str(), 6, 0, 480000, 0, 0), 0) << ErrText();
  EXPECT_EQ(SpyRecToFile(3, 0, file.c_str(), 6, 0, 480000, 0, 0), -1);
  EXPECT_EQ(ErrText(), "Cic 3 is busy recording!");
  EXPECT_EQ(SpyStopRecToFile(3), 0);
  EXPECT_EQ(TqmGetRecType(240 + 3), TQM_REC_FILE);
  ASSERT_EQ(TqmStopRecToFile(240 + 3), 0);
  // No SS7 link is monitored: no MSU.
  uint8_t* msu = nullptr;
  EXPECT_EQ(TqmGetSs7SpyMsu(&msu), 0);
  // The log lines: each export's head and result.
  debug_.Clear();
  vxq::LogMode.store(1);
  SpyGetState(3);
  SpyGetMaxCic();
  SpyGetState(30);
  SpyGetCallInCh(3);
  SpyStopRecToFile(3);
  SpyChToCic(247);
  SpyGetLinkStatus(0, 1);
  vxq::LogMode.store(0);
  EXPECT_EQ(debug_.Lines(), (std::vector<std::string>{
                                " CIC=0003 <API> SpyGetState(3): return=0",
                                "<API> SpyGetMaxCic(): return=30",
                                "<API> SpyGetState(30): return=ERROR: Cic=30 out of range!",
                                " ch=0003 <API> SpyGetCallInCh(3): return=ERROR: can not get linker , cic=3",
                                " ch=0003 <API> SpyStopRecToFile(3) return=ERROR: Cic is not recording To File!",
                                " ch=0247 <API> SpyChToCic(247): return=7",
                                "<API> SpyGetLinkStatus(0,1): return=1",
                            }));
}

TEST_F(SpyLapdTapTest, ACircuitRecordsItsCallInCallOutOrBothDirections) {
  ASSERT_NO_FATAL_FAILURE(StartUp());
  for (int32_t l = 0; l < 2; ++l) ASSERT_NE(sim_.SimPcmLinkStatus(kSpyBoard, l, 0), 0u);
  ASSERT_EQ(TqmAutoDial(kUserCh, "5551234"), 0) << LastErrText();
  ASSERT_TRUE(StepAllUntil([&] { return TqmGetChState(kNetCh) == S_CALL_RINGING; }));
  StepAll(4);
  int32_t cic = -1;
  for (int32_t c = 0; c < 30 && cic < 0; ++c) cic = SpyGetState(c) == S_CALL_RINGING ? c : -1;
  ASSERT_GE(cic, 0);
  ASSERT_EQ(SpyGetCallInCh(cic), 240 + cic);
  ASSERT_EQ(SpyGetCallOutCh(cic), 270 + cic);
  // The tapped link carries no B-channel audio: each direction gets a tone of its own.
  const vxq::SpyTimeslotRecord& slot = vxq::SpyPcmTable[0].Slots[cic];
  ASSERT_EQ(sim_.SimSourceTone(kSpyBoard, int32_t(slot.Ch0->BoardCh), 600, 0, 8000), 0);
  ASSERT_EQ(sim_.SimSourceTone(kSpyBoard, int32_t(slot.Ch1->BoardCh), 1500, 0, 8000), 0);
  check_ = false;
  // A mixer level of its own, which the mixed recordings must give back.
  ASSERT_EQ(TqmSetRecMixer(240 + cic, 0, -3), 0) << ErrText();
  vxq::SpyTimeslotRecord& spySlot = vxq::SpyPcmTable[0].Slots[cic];
  ASSERT_EQ(spySlot.MixOnBoard, 0u);  // this model links the other direction in from the bus
  struct Case {
    uint16_t mode;
    uint32_t onBoard;
    bool in, out;
  };
  // With on-board mixing the board mixes the pair itself: no bus link is made
  // (the simulated board does not mix a pair, so only the call-in tone is judged).
  // A mixed recording whose file cannot be opened leaves nothing linked or mixed.
  {
    const uint64_t links = sim_.SimCallCount("HwLinkFromBus"), unlinks = sim_.SimCallCount("HwUnLinkFromBus");
    const std::string bad = dir_.Path() + "/no/such/folder/mixed.wav";
    EXPECT_EQ(SpyRecToFile(cic, 2, bad.c_str(), 6, 0, 480000, 0, 0), -1);
    EXPECT_EQ(sim_.SimCallCount("HwLinkFromBus") - links, 1u);
    EXPECT_EQ(sim_.SimCallCount("HwUnLinkFromBus") - unlinks, 1u);
    uint32_t enable = 9;
    int32_t volume = 9;
    ASSERT_EQ(TqmGetRecMixerState(240 + cic, &enable, &volume), 0) << ErrText();
    EXPECT_EQ(enable, 0u);
    EXPECT_EQ(volume, -3);
    EXPECT_EQ(TqmGetRecType(240 + cic), 0);
    EXPECT_EQ(SpyStopRecToFile(cic), -1);  // nothing started
  }
  for (const Case c : {Case{0, 0, true, false}, Case{1, 0, false, true}, Case{2, 0, true, true}, Case{2, 1, true, true}}) {
    const std::string file = dir_.Path() + "/mode" + std::to_string(c.mode) + "_" + std::to_string(c.onBoard) + ".wav";
    spySlot.MixOnBoard = c.onBoard;
    const uint64_t links = sim_.SimCallCount("HwLinkFromBus"), unlinks = sim_.SimCallCount("HwUnLinkFromBus");
    ASSERT_EQ(SpyRecToFile(cic, c.mode, file.c_str(), 6, 0, 480000, 0, 0), 0) << ErrText();
    const int32_t recCh = c.mode == 1 ? 270 + cic : 240 + cic;
    EXPECT_EQ(TqmGetRecType(recCh), TQM_REC_FILE) << c.mode;
    const bool linked = c.mode == 2 && c.onBoard == 0;
    EXPECT_EQ(sim_.SimCallCount("HwLinkFromBus") - links, linked ? 1u : 0u);
    uint32_t enable = 9;
    int32_t volume = 9;
    ASSERT_EQ(TqmGetRecMixerState(240 + cic, &enable, &volume), 0) << ErrText();
    EXPECT_EQ(enable, c.mode == 2 ? 1u : 0u) << c.mode;
    EXPECT_EQ(volume, -3);
    StepAll(80);
    ASSERT_EQ(SpyStopRecToFile(cic), 0) << ErrText();
    EXPECT_EQ(TqmGetRecType(recCh), 0);
    EXPECT_EQ(sim_.SimCallCount("HwUnLinkFromBus") - unlinks, linked ? 1u : 0u);
    // The mixer is as it was before the recording.
    ASSERT_EQ(TqmGetRecMixerState(240 + cic, &enable, &volume), 0) << ErrText();
    EXPECT_EQ(enable, 0u);
    EXPECT_EQ(volume, -3);
    const double in = FileBandRms(file, 550, 650), out = FileBandRms(file, 1450, 1550);
    EXPECT_EQ(in > 0.05, c.in) << c.mode << " " << in;
    if (c.onBoard == 0) {
      EXPECT_EQ(out > 0.05, c.out) << c.mode << " " << out;
    }
  }
  spySlot.MixOnBoard = 0;
}
