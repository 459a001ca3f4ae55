// The Q.931 monitor on one trunk set up by hand (PCMs 0 and 1, E1, 30
// circuits with spy CIC = circuit): messages injected per direction, the
// circuit states, numbers, channels and hang-up info they leave, and the
// status lines of the ISDN spy log.
#include "monitor/q931_monitor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "e1/pcm/pcm_link_table.h"
#include "frame/api/last_error.h"
#include "frame/events/app_events.h"
#include "frame/logs/log_files.h"
#include "frame/tables/channel_record.h"
#include "monitor/spy_tables.h"
#include "platform/debug_output.h"
#include "tests/support/spy_log_lines.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A message with a one-octet call reference.
Bytes Msg(uint8_t flag, uint8_t ref, uint8_t type, const Bytes& elements = {}) {
  return Bytes{0x08, 0x01, uint8_t(flag | ref), type} + elements;
}
const Bytes kBearer = {0x04, 0x03, 0x80, 0x90, 0xA3};
Bytes Exclusive(uint8_t ch) { return {0x18, 0x03, 0xA9, 0x83, ch}; }
Bytes Preferred(uint8_t ch) { return {0x18, 0x03, 0xA1, 0x83, ch}; }
Bytes Called(const std::string& d) {
  Bytes b{0x70, uint8_t(d.size() + 1), 0x81};
  return b + Bytes(d.begin(), d.end());
}
Bytes Calling(const std::string& d) {
  Bytes b{0x6C, uint8_t(d.size() + 2), 0x21, 0x81};
  return b + Bytes(d.begin(), d.end());
}
const Bytes kCause = {0x08, 0x02, 0x80, 0x90};

constexpr uint8_t SETUP = 0x05, CALL_PROC = 0x02, ALERTING = 0x01, CONNECT = 0x07, CONNECT_ACK = 0x0F,
                  DISCONNECT = 0x45, RELEASE_COMPLETE = 0x5A, INFORMATION = 0x7B, RESUME_ACK = 0x2E;
constexpr uint8_t kFlag = 0x80;

class Q931MonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedTotal_ = vxq::TotalPcm;
    vxq::TotalPcm = 2;
    for (int p = 0; p < 2; ++p) {
      saved_[p] = vxq::PcmLinkTable[p];
      vxq::PcmLinkTable[p].Board = -1;
      vxq::PcmLinkTable[p].SpyPcm = 0;
      vxq::PcmLinkTable[p].SpyDirection = uint8_t(p);
      vxq::PcmLinkTable[p].TicksSinceSyncChange = 0;
    }
    trunk_.Dir[0].Pcm = 0;
    trunk_.Dir[1].Pcm = 1;
    trunk_.Kind = vxq::SPY_ISDN;
    trunk_.IsdnIndex = 0;
    channels_ = std::make_unique<vxq::ChannelRecord[]>(60);
    for (int i = 0; i < 30; ++i) {
      vxq::SpyTimeslotRecord& s = trunk_.Slots[i];
      s.Kind = vxq::SPY_ISDN;
      s.Ch0 = &channels_[i];
      s.Ch1 = &channels_[30 + i];
      s.ActiveCh = s.Ch0;
      s.AppCic = uint32_t(i);
      s.LastState = 0;
      for (vxq::ChannelRecord* ch : {s.Ch0, s.Ch1}) {
        ch->RxDtmf.RcvOnIdle = 1;  // no board to switch DTMF on
        ch->SpyChIdle = 1;
      }
      s.Ch0->AppCh = 100 + i;
      s.Ch1->AppCh = 200 + i;
      cics_[i] = vxq::AppSpyCicEntry{0, uint32_t(i)};
    }
    vxq::SpyPcmTable = &trunk_;
    vxq::TotalSpyPcm = 1;
    vxq::AppSpyCicTable = cics_;
    vxq::TotalAppSpyCIC = 30;
    vxq::IsdnSpyList = vxq::SpyTrunkList{};
    vxq::IsdnSpyList.Trunks[0] = &trunk_;
    vxq::IsdnSpyList.Count = 1;
    ASSERT_EQ(vxq::AllocQ931SpyCalls(2), 1u);
    vxq::EventWorkMode.store(1);
    vxq::SpyIsdnLogEnable.store(2);
  }
  void TearDown() override {
    vxq::SpyIsdnLogEnable.store(0);
    vxq::EventWorkMode.store(0);
    vxq::SpyT1TransE1Line = 0;
    vxq::FreeQ931SpyCalls();
    vxq::IsdnSpyList = vxq::SpyTrunkList{};
    vxq::SpyPcmTable = nullptr;
    vxq::TotalSpyPcm = 0;
    vxq::AppSpyCicTable = nullptr;
    vxq::TotalAppSpyCIC = 0;
    for (int p = 0; p < 2; ++p) vxq::PcmLinkTable[p] = saved_[p];
    vxq::TotalPcm = savedTotal_;
  }

  // A fresh call table and circuits, for the next case of a table.
  void Reset() {
    vxq::FreeQ931SpyCalls();
    ASSERT_EQ(vxq::AllocQ931SpyCalls(2), 1u);
    for (vxq::SpyTimeslotRecord& s : trunk_.Slots) {
      s.LastState = 0;
      s.HangupInfo = vxq::kSpyNone;
    }
  }
  int32_t On(uint8_t dir, const Bytes& m) { return vxq::Q931SpyOnMessage(dir, m.data(), uint32_t(m.size())); }
  uint32_t State(int cic) const { return trunk_.Slots[cic].LastState; }
  std::vector<std::string> Statuses() { return vxq_test::SpyLogLines(debug_, "Circuit ="); }

  vxq::SpyPcmRecord trunk_;
  std::unique_ptr<vxq::ChannelRecord[]> channels_;
  vxq::AppSpyCicEntry cics_[30];
  vxq::PcmLinkRecord saved_[2];
  int32_t savedTotal_ = 0;
  plat::DebugCapture debug_;
};

TEST_F(Q931MonitorTest, CircuitStatesFollowTheCallsMessages) {
  struct Step {
    uint8_t dir;
    Bytes msg;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    int cic;
    std::vector<uint32_t> states;  // the circuit's reported state after each step
  };
  const Case cases[] = {
      {"a preferred SETUP waits for the answer's channel; then 2 at once",
       {{0, Msg(0, 1, SETUP, kBearer + Preferred(3) + Called("123"))}, {1, Msg(kFlag, 1, CALL_PROC, Exclusive(3))}},
       2,
       {0, 2}},
      {"exclusive SETUP, INFORMATION keeps 105",
       {{0, Msg(0, 1, SETUP, kBearer + Exclusive(1) + Called("12"))}, {0, Msg(0, 1, INFORMATION, Called("34"))}},
       0,
       {105, 105}},
      {"ALERTING after CONNECT is ignored",
       {{0, Msg(0, 1, SETUP, kBearer + Exclusive(1))},
        {1, Msg(kFlag, 1, CONNECT)},
        {1, Msg(kFlag, 1, ALERTING, Exclusive(1))}},
       0,
       {105, 3, 3}},
      {"CONNECT ACKNOWLEDGE alone gives 3",
       {{0, Msg(0, 1, SETUP, kBearer + Exclusive(5))}, {0, Msg(0, 1, CONNECT_ACK)}},
       4,
       {105, 3}},
      {"the flagged answer finds the call under the other direction",
       {{1, Msg(0, 9, SETUP, kBearer + Exclusive(2))}, {0, Msg(kFlag, 9, ALERTING)}, {1, Msg(0, 9, RELEASE_COMPLETE)}},
       1,
       {105, 2, 0}},
      {"E1 timeslot 16 and 32 name no circuit",
       {{0, Msg(0, 1, SETUP, kBearer + Exclusive(16))}, {0, Msg(0, 2, SETUP, kBearer + Exclusive(32))}},
       14,
       {0, 0}},
      {"timeslot 17 is circuit 15",
       {{0, Msg(0, 1, SETUP, kBearer + Exclusive(17))}},
       15,
       {105}},
      {"slot map 00 00 00 02 is channel 1",
       {{0, Msg(0, 1, SETUP, kBearer + Bytes{0x18, 0x06, 0xA9, 0x93, 0, 0, 0, 2})}},
       0,
       {105}},
      {"a SETUP without bearer capability is not parsed",
       {{0, Msg(0, 1, SETUP, Exclusive(1))}},
       0,
       {0}},
      {"an element past the message's end ends the walk as an error",
       {{0, Msg(0, 1, SETUP, kBearer + Exclusive(1) + Bytes{0x70, 40, 0x81, '1'})}},
       0,
       {0}},
  };
  for (const Case& c : cases) {
    Reset();
    std::vector<uint32_t> got;
    for (const Step& s : c.steps) {
      On(s.dir, s.msg);
      got.push_back(State(c.cic));
    }
    EXPECT_EQ(got, c.states) << c.name;
  }
}

TEST_F(Q931MonitorTest, NumbersChannelsAndTheCallAfterRelease) {
  On(0, Msg(0, 3, SETUP, kBearer + Exclusive(1) + Calling("5550100") + Called("12")));
  On(0, Msg(0, 3, INFORMATION, Called("34") + Bytes{0x2C, 0x01, '5'}));
  char buf[64];
  EXPECT_EQ(vxq::Q931GetCalleeId(0, buf), 5);
  EXPECT_STREQ(buf, "12345");
  EXPECT_EQ(vxq::Q931GetCallerId(0, buf), 7);
  EXPECT_STREQ(buf, "5550100");
  EXPECT_EQ(vxq::Q931GetCallerType(0), 2);
  EXPECT_EQ(vxq::Q931GetCalleeType(0), 0);
  EXPECT_EQ(vxq::Q931GetCallInCh(0), 100);
  EXPECT_EQ(vxq::Q931GetCallOutCh(0), 200);
  On(1, Msg(kFlag, 3, CONNECT, Bytes{0x4C, 0x05, 0x21, 0x81, '7', '7', '7'}));
  EXPECT_EQ(vxq::Q931GetConnectedNumber(0, buf), 3);
  EXPECT_STREQ(buf, "777");
  EXPECT_EQ(vxq::Q931GetCicState(0), S_CALL_TALKING);
  EXPECT_EQ(channels_[0].SpyChIdle, 0u);
  EXPECT_EQ(channels_[30].SpyChIdle, 0u);
  On(1, Msg(kFlag, 3, RELEASE_COMPLETE));
  EXPECT_EQ(State(0), 0u);
  EXPECT_EQ(channels_[0].SpyChIdle, 1u);
  EXPECT_EQ(vxq::Q931GetCalleeId(0, buf), 0);
  EXPECT_EQ(vxq::Q931GetCallerType(0), -1);
  EXPECT_EQ(vxq::Q931GetCallInCh(0), -1);
  EXPECT_EQ(vxq::GetLastErrCode(), 14);
  char text[vxq::kLastErrMsgSize];
  vxq::CopyLastErrMsg(text);
  EXPECT_STREQ(text, "can not get linker , cic=0");
  // One value in both directions with flag 0: two calls.
  On(0, Msg(0, 7, SETUP, kBearer + Exclusive(1)));
  On(1, Msg(0, 7, SETUP, kBearer + Exclusive(2)));
  EXPECT_EQ(vxq::Q931GetCallInCh(0), 100);
  EXPECT_EQ(vxq::Q931GetCallInCh(1), 201);
  EXPECT_EQ(vxq::Q931GetCallOutCh(1), 101);
}

TEST_F(Q931MonitorTest, SpyT1TransE1LineMovesChannelNumbersUp) {
  vxq::SpyT1TransE1Line = 1;
  On(0, Msg(0, 1, SETUP, kBearer + Exclusive(16)));
  EXPECT_EQ(State(15), 105u);
  On(0, Msg(0, 2, SETUP, kBearer + Exclusive(15)));
  EXPECT_EQ(State(14), 105u);
}

TEST_F(Q931MonitorTest, HangupInfoNamesTheSideThatCleared) {
  // The caller (direction 1) clears: flag 0.
  On(1, Msg(0, 4, SETUP, kBearer + Exclusive(1)));
  On(1, Msg(0, 4, DISCONNECT, kCause));
  EXPECT_EQ(trunk_.Slots[0].HangupInfo, 1u << 16 | 1);
  EXPECT_EQ(State(0), 0u);
  // The called side (direction 1 again, answering a SETUP of direction 0).
  On(0, Msg(0, 5, SETUP, kBearer + Exclusive(2)));
  On(1, Msg(kFlag, 5, DISCONNECT, kCause));
  EXPECT_EQ(trunk_.Slots[1].HangupInfo, 1u << 16 | 0);
  // A cause that ends before its value: not parsed, the call still ends.
  On(0, Msg(0, 6, SETUP, kBearer + Exclusive(3)));
  EXPECT_EQ(On(0, Msg(0, 6, DISCONNECT, Bytes{0x08, 0x01, 0x80})), -1);
  EXPECT_EQ(State(2), 0u);
  EXPECT_EQ(vxq::Q931GetCicState(2), 0);
}

TEST_F(Q931MonitorTest, ANewCallOnAHeldTimeslotResetsTheOldOne) {
  On(0, Msg(0, 1, SETUP, kBearer + Exclusive(1)));
  On(1, Msg(0, 2, SETUP, kBearer + Exclusive(1)));
  EXPECT_EQ(State(0), 105u);
  // The old call is gone: the circuit's call is the new one, of direction 1.
  EXPECT_EQ(vxq::Q931GetCallInCh(0), 200);
  EXPECT_EQ(vxq::Q931SpyCallAt(0, 0)->InUse, 0);
  const std::vector<std::string> lines = Statuses();
  const std::vector<std::string> expected = {
      "[0] Circuit = 1, Msg = 05, Status = 129",
      "[0] Circuit = 1, Msg = 05, Status = 252",
      "[1] Circuit = 1, Msg = 05, Status = 129",
  };
  EXPECT_EQ(lines, expected);
}

TEST_F(Q931MonitorTest, RefusedMessagesLeaveTheirStatusLines) {
  EXPECT_EQ(On(0, Bytes{0x09, 0x01, 0x01, SETUP}), -1);       // protocol discriminator
  EXPECT_EQ(On(0, Bytes{0x08, 0x03, 0x01, 0x02}), -1);        // call reference of 3 octets
  EXPECT_EQ(On(0, Bytes{0x08, 0x02, 0x01, SETUP}), -1);       // shorter than its reference
  EXPECT_EQ(On(0, Bytes{0x08, 0x00, 0x7D, 0x01, 0x00}), -1);  // the dummy reference
  EXPECT_EQ(On(0, Msg(0, 1, ALERTING)), -1);                  // no call
  const std::vector<std::string> expected = {
      "[0] Circuit = 255, Msg = ff, Status = 255", "[0] Circuit = 255, Msg = ff, Status = 255",
      "[0] Circuit = 255, Msg = ff, Status = 255", "[0] Circuit = 255, Msg = ff, Status = 254",
      "[0] Circuit = 255, Msg = 01, Status = 253",
  };
  EXPECT_EQ(Statuses(), expected);
  // Every message is logged as hex first.
  EXPECT_EQ(vxq_test::SpyLogLines(debug_, " 08 ").size(), 4u);
}

TEST_F(Q931MonitorTest, EventsOffKeepTheStateButTheResetStillClears) {
  On(0, Msg(0, 1, SETUP, kBearer + Exclusive(1)));
  On(1, Msg(kFlag, 1, CONNECT));
  ASSERT_EQ(State(0), 3u);
  vxq::EventWorkMode.store(0);
  On(1, Msg(kFlag, 1, DISCONNECT, kCause));
  EXPECT_EQ(State(0), 0u);                                 // the reset's clearing
  EXPECT_EQ(trunk_.Slots[0].HangupInfo, vxq::kSpyNone);    // not stored
  On(0, Msg(0, 2, SETUP, kBearer + Exclusive(1)));
  EXPECT_EQ(State(0), 0u);  // nothing reported
}

TEST_F(Q931MonitorTest, SynchronisationLostGivesElevenWithBothChannelsIdle) {
  On(0, Msg(0, 1, SETUP, kBearer + Exclusive(1)));
  On(1, Msg(kFlag, 1, CONNECT));
  ASSERT_EQ(vxq::Q931GetCicState(0), S_CALL_TALKING);
  vxq::PcmLinkTable[1].TicksSinceSyncChange = 81;
  EXPECT_EQ(vxq::Q931GetCicState(0), S_CALL_UNAVAILABLE);
  EXPECT_EQ(channels_[0].SpyChIdle, 1u);
  EXPECT_EQ(channels_[30].SpyChIdle, 1u);
  vxq::PcmLinkTable[1].TicksSinceSyncChange = 80;
  EXPECT_EQ(vxq::Q931GetCicState(0), S_CALL_TALKING);
}

TEST_F(Q931MonitorTest, ResumeAcknowledgeRestartsACallWithoutReporting) {
  On(0, Msg(0, 1, SETUP, kBearer + Exclusive(1)));
  On(1, Msg(kFlag, 1, RESUME_ACK, Exclusive(4)));
  EXPECT_EQ(vxq::Q931SpyCallAt(0, 0)->Timeslot, 4);
  EXPECT_EQ(State(3), 0u);
  EXPECT_EQ(vxq::Q931GetCicState(3), 105);
}

TEST_F(Q931MonitorTest, DigitFieldsStopAtTheirSize) {
  On(0, Msg(0, 1, SETUP, kBearer + Exclusive(1) + Called(std::string(40, '1'))));
  On(0, Msg(0, 1, INFORMATION, Called(std::string(40, '2'))));
  char buf[64];
  EXPECT_EQ(vxq::Q931GetCalleeId(0, buf), vxq::kQ931DigitsMax);
  EXPECT_EQ(std::string(buf), std::string(40, '1') + std::string(8, '2'));
}

}  // namespace
