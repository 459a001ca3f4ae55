// The SS1 monitor on a tapped call: the driver's own SS1 call runs on the
// line cross-connect (board 0, PCM 0 calling PCM 1) while a monitoring
// board (board 4) taps PCM 0 with the simulator's SpyTapCas. The spy
// channels' states and numbers come from what the tap heard on the line
// (the bits each side sent, R2 signals spandsp's receivers named in the
// audio), and sox judges the tone pairs in the spy channels' audio.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/tables/channel_record.h"
#include "frame/tables/shared_word.h"
#include "monitor/spy_tables.h"
#include "monitor/ss1_monitor.h"
#include "tests/support/r2_tools.h"
#include "tests/support/ss1_fixture.h"
#include "vxq_j8/vxq_j8.h"

namespace {

using vxqtest::Event;

constexpr int32_t kSpyBoard = vxqtest::kE1Boards;
constexpr int32_t kSpyFirst = vxqtest::kE1Boards * vxqtest::kE1ChannelsPerBoard;  // application channel 240
constexpr int32_t kSpyFwd = kSpyFirst, kSpyBwd = kSpyFirst + 30;  // timeslot 1 of each direction

void Replace(std::string& s, const std::string& from, const std::string& to) {
  const size_t at = s.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  s.replace(at, from.size(), to);
}

class Ss1SpyTapTest : public vxqtest::Ss1DriverTest {
 protected:
  Ss1SpyTapTest() : Ss1DriverTest("ss1spytap") {
    edit_config_ = [](vxqtest::SimConfig& c) {
      c.totalBoards = kSpyBoard + 1;
      Replace(c.boards, "[AppChToBoardChTable]\nTotalAppCh=240\n",
              "[BoardId=4]\nBoardModel=VXQ-SPY4\n\n[AppChToBoardChTable]\nTotalAppCh=300\nAppCh[240]=4,0..59\n");
      Replace(c.boards, "TotalPcm=9\n", "TotalPcm=11\n");
      Replace(c.boards, "Pcm[8]=-1,0\n", "Pcm[8]=-1,0\nPcm[9]=4,0\nPcm[10]=4,1\n");
      c.boards +=
          "\n[SpyPcm]\nTotalSpyPcm=1\nSpyPCM[0]=Pcm[9],Pcm[10]\n\n[AppSpyCICTable]\nTotalAppSpyCIC=30\n"
          "AppSpyCIC[0]=SpyPcm[0],0..29\n\n[HwSimBoard=4]\nPreset=E1\nSpy=1\nPcmLinks=2\nPcmSSxMode=1\n"
          "PcmChType=4\nCapsAdd=0x19\nSpyTapCas[0]=0,0\n";
    };
  }

  // The channels of one link call out (2), the other's answer (1); the
  // monitoring board's links in sync.
  void StartTapped(const std::string& keys, bool linkZeroCalls) {
    ASSERT_EQ(sim_.SimSetBoardValue(vxqtest::kSs1Board, "PcmChCallType", linkZeroCalls ? "1" : "2"), 0);
    for (int32_t c = 0; c < 30; ++c) {
      ASSERT_EQ(sim_.SimSetBoardValue(vxqtest::kSs1Board, ("PcmChCallType." + std::to_string(c)).c_str(),
                                      linkZeroCalls ? "2" : "1"),
                0);
    }
    ASSERT_NO_FATAL_FAILURE(Start(keys));
    for (int32_t link = 0; link < 2; ++link) AwaitDelivered(sim_.SimPcmLinkStatus(kSpyBoard, link, 0));
    ASSERT_TRUE(StepUntil([] { return TqmGetChState(0) == 0 && TqmGetChState(30) == 0; }, 20));
    Step(4);
    ASSERT_EQ(State(kSpyFwd), 0);
    vxqtest::DrainEvents();
  }
  static uint16_t State(int32_t ch) { return vxq::LoadShared(Ch(ch)->OwnCallData.ChState); }
  // The number as the monitor last rebuilt it (its length releases it).
  static std::string Called(int32_t ch) {
    const vxq::CallDataBlock& b = Ch(ch)->OwnCallData;
    return std::string(b.RxPhoNum, size_t(vxq::LoadAcquire(b.RxPhoNumLen)));
  }
  std::vector<int16_t> SpyAudio(int32_t ch, uint64_t from) {
    const uint64_t n = sim_.SimLineInLength(kSpyBoard, ch - kSpyFirst);
    std::vector<int16_t> s(n > from ? size_t(n - from) : 0);
    s.resize(sim_.SimLineInRead(kSpyBoard, ch - kSpyFirst, from, s.data(), uint32_t(s.size())));
    return s;
  }
};

// The call of the default variant (eight digits, KD 3, KB 6) from channel 0
// to channel 30, answered and cleared, as the monitoring board hears it;
// then the call the other way, which the second spy link carries forward.
class Ss1SpyTapWayTest : public Ss1SpyTapTest, public testing::WithParamInterface<bool> {};

TEST_P(Ss1SpyTapWayTest, TheMonitorFollowsTheDriversOwnCallFromTheLine) {
  const bool linkZeroCalls = GetParam();
  const int32_t out = linkZeroCalls ? 0 : 30, in = linkZeroCalls ? 30 : 0;
  const int32_t spyFwd = linkZeroCalls ? kSpyFwd : kSpyBwd, spyBwd = linkZeroCalls ? kSpyBwd : kSpyFwd;
  ASSERT_NO_FATAL_FAILURE(StartTapped("mfcr2_Protocol=itu\n", linkZeroCalls));
  for (int32_t ch : {kSpyFwd, kSpyBwd}) ASSERT_EQ(sim_.SimSetLineInCapture(kSpyBoard, ch - kSpyFirst, 1), 0);
  ASSERT_EQ(TqmPickup(out), 0);
  ASSERT_EQ(TqmAutoDial(out, "12345678"), 0);
  ASSERT_TRUE(StepUntil([&] { return TqmGetChState(in) == S_CALL_RINGING; }, 600));
  ASSERT_TRUE(StepUntil([&] { return State(spyFwd) == S_CALL_RINGING; }, 400));
  // The numbers are rebuilt at the backward signal that ends the digits.
  EXPECT_TRUE(StepUntil([&] { return Called(spyFwd).size() == 8 && Called(spyBwd).size() == 8; }, 400));
  EXPECT_EQ(Called(spyFwd), "12345678");
  EXPECT_EQ(Called(spyBwd), "12345678");
  EXPECT_EQ(Ch(spyFwd)->Ss1Spy.Kd, 3);
  EXPECT_EQ(State(spyBwd), 0);
  ASSERT_EQ(TqmPickup(in), 0);
  ASSERT_TRUE(StepUntil([&] { return State(spyFwd) == S_CALL_TALKING; }, 400));
  ASSERT_EQ(TqmHangup(out), 0);
  ASSERT_TRUE(StepUntil([&] { return TqmGetChState(in) == S_CALL_PENDING; }, 400));
  ASSERT_EQ(TqmHangup(in), 0);
  ASSERT_TRUE(StepUntil([&] { return TqmGetChState(out) == 0 && TqmGetChState(in) == 0 && State(spyFwd) == 0; }, 400));

  const std::vector<Event> events = vxqtest::DrainEvents();
  // The circuit's reports (111 and 112 read as 105).
  std::vector<uint32_t> reports;
  for (const Event& e : events) {
    if (e.code == E_CHG_SpyState && e.ref == 0) reports.push_back(e.param & 0xFFFF);
  }
  EXPECT_EQ(reports, (std::vector<uint32_t>{vxq::kSpySetup, S_CALL_RINGING, S_CALL_TALKING, 0}));
  EXPECT_EQ(vxq::LoadShared(vxq::SpyPcmTable[0].Slots[0].ActiveCh), Ch(spyFwd));

  // sox names the register signals in the spy channels' audio: the digits
  // and KD forward, "next digit" seven times, address complete and KB back.
  struct Side {
    int32_t ch;
    bool forward;
    std::vector<int> signals;
  } sides[] = {{spyFwd, true, {1, 2, 3, 4, 5, 6, 7, 8, 3}}, {spyBwd, false, {1, 1, 1, 1, 1, 1, 1, 3, 6}}};
  for (const Side& s : sides) {
    SCOPED_TRACE(s.ch);
    const std::vector<int16_t> audio = SpyAudio(s.ch, 0);
    EXPECT_EQ(vxqtest::NameR2Signals(dir_.Path(), audio, s.forward), s.signals);
  }
}

INSTANTIATE_TEST_SUITE_P(BothWays, Ss1SpyTapWayTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "LinkZeroCalls" : "LinkOneCalls"; });

}  // namespace
