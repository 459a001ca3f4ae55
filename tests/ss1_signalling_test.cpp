// SS1 signalling on the simulator's line cross-connect: compelled R2 cycles
// between two of the driver's own channels (sox names the tone pairs on
// each line), the CAS and R2 exports, board messages 16..19, the close and
// restart of a board's SS1 channels, the [SS1Config] refusals of a start,
// and the SS1 signalling log. The call machines' events are read from the
// stand-in's call log.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/ch_operation_lock.h"
#include "e1/ss1/ss1_board.h"
#include "e1/ss1/ss1_config.h"
#include "e1/ss1/ss1_signalling.h"
#include "frame/api/last_error.h"
#include "frame/seams/seam_call_log.h"
#include "platform/debug_output.h"
#include "tests/support/r2_tools.h"
#include "tests/support/ss1_fixture.h"
#include "vxq_j8/vxq_j8.h"

namespace {

using vxqtest::DrainEvents;
using vxqtest::Event;
using vxqtest::LastErrText;

// Timeslot 1 of each SS1 link: they face each other.
constexpr int32_t kOut = 0, kIn = 30;
constexpr int32_t kIsupCh = 60;

class Ss1SignallingTest : public vxqtest::Ss1DriverTest {
 protected:
  Ss1SignallingTest() : Ss1DriverTest("ss1sig") {}

  // The directions the call module will set: kOut calls out, kIn answers.
  void Directions(uint32_t out = 2, uint32_t in = 1) {
    Ch(kOut)->CallData->Ss1Direction = out;
    Ch(kIn)->CallData->Ss1Direction = in;
  }
  void StartCycle(int32_t ch, uint8_t signal, uint32_t waitKB = 0) { vxq::Ss1StartMfcCycle(Ch(ch), signal, waitKB); }
  // The events the call machine got, ticks left out.
  std::vector<int32_t> MachineEvents(int32_t ch) {
    std::vector<int32_t> e = SeamArgs("Ss1OnEvent", ch);
    e.erase(std::remove(e.begin(), e.end(), int32_t(vxq::E_TIMER_8MS)), e.end());
    return e;
  }
  bool Has(int32_t ch, int32_t event) {
    const std::vector<int32_t> e = MachineEvents(ch);
    return std::find(e.begin(), e.end(), event) != e.end();
  }
  uint32_t Cmds(uint8_t code, int32_t ch) { return sim_.SimCmdCount(code, vxqtest::kSs1Board, Ch(ch)->BoardCh); }
  SimCmdRecord LastCmd(uint8_t code, int32_t ch) {
    SimCmdRecord r{};
    EXPECT_EQ(sim_.SimGetCmd(code, vxqtest::kSs1Board, int32_t(Ch(ch)->BoardCh), -1, &r), 1);
    return r;
  }
};

// A forward signal answered by the far end's backward signal: the watcher
// stops the forward signal when the answer comes and reports the cycle done
// once the answer stops. sox names both pairs on the two lines.
TEST_F(Ss1SignallingTest, ACompelledCycleCompletesWhenTheBackwardSignalComesAndGoes) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Directions();
  for (int32_t ch : {kOut, kIn}) {
    ASSERT_EQ(TqmSetSendCASFlag(ch, 1), 0);
    CaptureLineOut(ch);
  }
  ASSERT_EQ(TqmSetRxR2Mode(kIn, TQM_R2_FORWARD, 1), 0);
  ASSERT_EQ(TqmSetRxR2Mode(kOut, TQM_R2_BACKWARD, 1), 0);
  vxq::SetSeamCallLog(true);
  StartCycle(kOut, 5);
  EXPECT_EQ(Ch(kOut)->Ss1.CycleState, 1u);
  ASSERT_TRUE(StepUntil([&] { return TqmGetR2(kIn) == 5; }, 20));
  ASSERT_EQ(TqmSendR2(kIn, TQM_R2_BACKWARD, 1), 0);
  ASSERT_TRUE(StepUntil([&] { return TqmGetR2(kIn) == 0; }, 20));  // the forward signal went off
  EXPECT_EQ(Ch(kOut)->Ss1.CycleState, 2u);
  EXPECT_EQ(Ch(kOut)->Ss1.CycleBwd, 1);
  EXPECT_EQ(TqmGetR2(kOut), 1);
  ASSERT_EQ(TqmStopSendR2(kIn), 0);
  ASSERT_TRUE(StepUntil([&] { return Has(kOut, vxq::E_SS1_MFC4DONE); }, 20));
  EXPECT_EQ(Ch(kOut)->Ss1.CycleState, 0u);
  EXPECT_EQ(MachineEvents(kOut), (std::vector<int32_t>{vxq::E_SS1_RCVR2, vxq::E_SS1_RCVR2STOP, vxq::E_SS1_MFC4DONE}));
  EXPECT_EQ(MachineEvents(kIn), (std::vector<int32_t>{vxq::E_SS1_RCVR2, vxq::E_SS1_RCVR2STOP}));
  // What the application saw of the register signals.
  EXPECT_EQ(DrainEvents({E_RCV_R2}), (std::vector<Event>{{E_RCV_R2, kIn, 5}, {E_RCV_R2, kOut, 1}, {E_RCV_R2, kIn, 0},
                                                         {E_RCV_R2, kOut, 0}}));
  // Each line carried one tone pair: forward 5 out, backward 1 back.
  for (const auto& [ch, forward, signal] : {std::tuple{kOut, true, 5}, std::tuple{kIn, false, 1}}) {
    const std::vector<int16_t> line = LineOut(ch);
    const std::vector<vxqtest::Stretch> tones = vxqtest::SoundingStretches(line);
    ASSERT_EQ(tones.size(), 1u) << ch;
    const auto levels = vxqtest::R2BandLevels(dir_.Path(), line, forward, tones);
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_EQ(vxqtest::NameR2Signal(levels[0]), signal) << ch;
  }
}

// Without an answer the forward signal stops after MaxWaitMfcTime (1250
// ticks) with NOBWD; a backward signal that never stops gives NOBWDSTOP
// after as long again. KD's answer waits MaxWaitKBTime instead.
TEST_F(Ss1SignallingTest, TheWatcherGivesUpOnAMissingOrEndlessBackwardSignal) {
  ASSERT_NO_FATAL_FAILURE(Start("MaxWaitKBTime=20\n"));
  Directions();
  for (int32_t ch : {kOut, kIn}) ASSERT_EQ(TqmSetSendCASFlag(ch, 1), 0);
  ASSERT_EQ(TqmSetRxR2Mode(kOut, TQM_R2_BACKWARD, 1), 0);
  vxq::SetSeamCallLog(true);
  StartCycle(kOut, 3);
  Ticks(1250);
  EXPECT_FALSE(Has(kOut, vxq::E_SS1_NOBWD));
  EXPECT_EQ(Ch(kOut)->Ss1.TxR2, 3);
  Step();
  EXPECT_EQ(MachineEvents(kOut), std::vector<int32_t>{vxq::E_SS1_NOBWD});
  EXPECT_EQ(Ch(kOut)->Ss1.TxR2, 0);
  EXPECT_EQ(Ch(kOut)->Ss1.CycleState, 0u);

  vxq::SetSeamCallLog(true);
  StartCycle(kOut, 4, 1);  // KD: the answer is KB, 20 s = 2500 ticks
  Ticks(2500);
  EXPECT_FALSE(Has(kOut, vxq::E_SS1_NOBWD));
  Step();
  EXPECT_TRUE(Has(kOut, vxq::E_SS1_NOBWD));

  vxq::SetSeamCallLog(true);
  StartCycle(kOut, 3);
  ASSERT_EQ(TqmSendR2(kIn, TQM_R2_BACKWARD, 2), 0);
  ASSERT_TRUE(StepUntil([&] { return Ch(kOut)->Ss1.CycleState == 2; }, 20));
  EXPECT_EQ(Ch(kOut)->Ss1.TxR2, 0);  // the forward signal went off
  Ticks(1250 - Ch(kOut)->Ss1.CycleTicks);
  EXPECT_FALSE(Has(kOut, vxq::E_SS1_NOBWDSTOP));
  Step();
  EXPECT_TRUE(Has(kOut, vxq::E_SS1_NOBWDSTOP));
  EXPECT_EQ(Ch(kOut)->Ss1.CycleState, 0u);
  // A cancel stops the signal of a cycle under way.
  StartCycle(kOut, 6);
  {
    plat::CriticalSectionGuard hold(vxq::ChOperationLock);
    vxq::Ss1CancelMfcCycle(Ch(kOut));
  }
  EXPECT_EQ(Ch(kOut)->Ss1.CycleState, 0u);
  EXPECT_EQ(Ch(kOut)->Ss1.TxR2, 0);
  EXPECT_EQ(LastCmd(27, kOut).length, 0);
}

TEST_F(Ss1SignallingTest, ExportsCheckTheChannelAndTheRightToDriveIt) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Directions();
  sim_.SimClearLogs();
  EXPECT_EQ(TqmQueryOpSS1(kIn), 1);
  EXPECT_EQ(TqmQueryOpSS1(kIsupCh), 0);
  // The channel with an automatic direction is the call module's until the application asks for it.
  EXPECT_EQ(TqmSendCAS(kIn, 0x0D), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 6);
  EXPECT_EQ(LastErrText(), "Basic SS1 Function unopen! \"Ch=30\"");
  EXPECT_EQ(Cmds(29, kIn), 0u);
  uint32_t flag = 7;
  ASSERT_EQ(TqmGetSendCASFlag(kIn, &flag), 0);
  EXPECT_EQ(flag, 0u);
  ASSERT_EQ(TqmSetSendCASFlag(kIn, 1), 0);
  ASSERT_EQ(TqmGetSendCASFlag(kIn, &flag), 0);
  EXPECT_EQ(flag, 1u);
  ASSERT_EQ(TqmSendCAS(kIn, 0x0D), 0);
  EXPECT_EQ(LastCmd(29, kIn).data[0], 0x0D);
  EXPECT_EQ(TqmGetSendingCAS(kIn), 0x0D);
  ASSERT_EQ(TqmSendCAS(1, 0x09), 0);  // no direction: always the application's

  struct R2Case {
    int32_t mode;
    uint8_t signal;
    bool ok;
  } r2[] = {{0, 7, false}, {1, 15, true}, {0, 6, true}, {1, 0, false}, {1, 16, false}, {2, 1, false}, {-1, 3, false}};
  ASSERT_EQ(TqmSetSendCASFlag(kOut, 1), 0);
  for (const R2Case& c : r2) {
    SCOPED_TRACE(c.signal);
    const uint32_t before = Cmds(26, kOut);
    EXPECT_EQ(TqmSendR2(kOut, c.mode, c.signal), c.ok ? 0 : -1);
    EXPECT_EQ(Cmds(26, kOut), before + (c.ok ? 1 : 0));
    if (!c.ok) {
      EXPECT_EQ(TqmGetLastErrCode(), 8);
      EXPECT_EQ(LastErrText(), "Invalid parameter!");
      continue;
    }
    const SimCmdRecord cmd = LastCmd(26, kOut);
    EXPECT_EQ(std::vector<uint8_t>(cmd.data, cmd.data + 6),
              (std::vector<uint8_t>{uint8_t(c.mode), c.signal, 0xFF, 0xFF, 0xFF, 0xFF}));
    uint32_t mode = 9;
    uint8_t signal = 99;
    ASSERT_EQ(TqmGetSendingR2(kOut, &mode, &signal), 0);
    EXPECT_EQ(mode, uint32_t(c.mode));
    EXPECT_EQ(signal, c.signal);
  }
  ASSERT_EQ(TqmStopSendR2(kOut), 0);
  uint32_t mode = 0;
  uint8_t signal = 1;
  ASSERT_EQ(TqmGetSendingR2(kOut, &mode, &signal), 0);
  EXPECT_EQ(signal, 0);
  EXPECT_EQ(TqmSetRxR2Mode(kOut, 2, 1), -1);
  EXPECT_EQ(LastErrText(), "Parameter out of range! \"RcvR2Mode=2\"");
  ASSERT_EQ(sim_.SimSetCmdResult(28, vxqtest::kSs1Board, 0, 0, 1), 0);
  EXPECT_EQ(TqmSetRxR2Mode(kOut, 0, 1), -1);  // the board refused

  // 100 ms are 12 ticks on the board: the signal sounds that long, then message 16.
  CaptureLineOut(kOut);
  vxq::SetSeamCallLog(true);
  ASSERT_EQ(TqmSendR2Ex(kOut, TQM_R2_FORWARD, 9, 100), 0);
  const SimCmdRecord ex = LastCmd(26, kOut);
  EXPECT_EQ(std::vector<uint8_t>(ex.data, ex.data + 6), (std::vector<uint8_t>{1, 9, 12, 0, 0, 0}));
  Step(14);
  const std::vector<vxqtest::Stretch> tone = vxqtest::SoundingStretches(LineOut(kOut));
  ASSERT_EQ(tone.size(), 1u);
  EXPECT_EQ(tone[0].length, 12u * 64);
  const std::vector<int32_t> ended = MachineEvents(kOut);
  EXPECT_EQ(std::count(ended.begin(), ended.end(), int32_t(vxq::E_SS1_R2SENT)), 1);
  EXPECT_EQ(TqmSendR2Ex(kOut, TQM_R2_FORWARD, 9, -8), -1);

  // Without SS1 on the channel: code 3, or -1 alone for the sending getters.
  vxq::SetLastErrCode(5);
  EXPECT_EQ(TqmGetSendingCAS(kIsupCh), -1);
  EXPECT_EQ(TqmGetSendingR2(kIsupCh, &mode, &signal), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 5);
  for (int32_t r : {TqmGetCAS(kIsupCh), TqmGetR2(kIsupCh), TqmSendCAS(kIsupCh, 1), TqmSetSendCASFlag(kIsupCh, 1)}) {
    EXPECT_EQ(r, -1);
    EXPECT_EQ(TqmGetLastErrCode(), 3);
    EXPECT_EQ(LastErrText(), "Unsupported operation! \"Ch=60\"");
  }
}

// The received values follow messages 19, 17 and 18; a CAS of 0 is kept but
// not reported, and messages without their value or for a channel without
// SS1 are dropped.
TEST_F(Ss1SignallingTest, ReceivedCasAndR2FollowTheBoardsMessages) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Directions();
  const uint16_t in = uint16_t(Ch(kIn)->BoardCh);
  vxq::SetSeamCallLog(true);
  const struct {
    uint8_t cas;
    int32_t event;
  } cas[] = {{0x09, vxq::E_SS1_CAS10}, {0x01, vxq::E_SS1_CAS00}, {0x05, vxq::E_SS1_CAS01}, {0x0D, vxq::E_SS1_CAS11},
             {0x00, -1}, {0x1B, vxq::E_SS1_CAS10}};
  std::vector<int32_t> events;
  std::vector<Event> posted;
  for (const auto& c : cas) {
    AwaitDelivered(sim_.SimCasBits(vxqtest::kSs1Board, in, c.cas));
    EXPECT_EQ(TqmGetCAS(kIn), c.cas);
    if (c.event < 0) continue;
    events.push_back(c.event);
    posted.push_back({E_RCV_CAS, kIn, c.cas});
  }
  AwaitDelivered(sim_.SimR2Tone(vxqtest::kSs1Board, in, 11));
  EXPECT_EQ(TqmGetR2(kIn), 11);
  AwaitDelivered(sim_.SimR2ToneStop(vxqtest::kSs1Board, in));
  EXPECT_EQ(TqmGetR2(kIn), 0);
  EXPECT_EQ(DrainEvents({E_RCV_CAS}), posted);
  events.push_back(vxq::E_SS1_RCVR2);
  events.push_back(vxq::E_SS1_RCVR2STOP);
  EXPECT_EQ(MachineEvents(kIn), events);
  EXPECT_EQ(SeamArgs("Ss1OnEvent", kOut), std::vector<int32_t>{});

  // Without a direction nothing goes to the call module; short and foreign messages change nothing.
  vxq::SetSeamCallLog(true);
  Ch(kIn)->CallData->Ss1Direction = 0;
  AwaitDelivered(sim_.SimCasBits(vxqtest::kSs1Board, in, 0x01));
  AwaitDelivered(sim_.SimInjectMsg(vxqtest::kSs1Board, 17, in, nullptr, 0));
  AwaitDelivered(sim_.SimInjectMsg(vxqtest::kSs1Board, 19, in, nullptr, 0));
  AwaitDelivered(sim_.SimCasBits(1, 0, 0x09));  // an ISUP channel
  AwaitDelivered(sim_.SimR2Tone(1, 0, 3));
  for (const vxq::SeamCall& c : vxq::SeamCalls()) EXPECT_NE(c.Name, "Ss1OnEvent") << c.Board << "/" << c.Ch;
  EXPECT_EQ(TqmGetCAS(kIn), 0x01);
  EXPECT_EQ(TqmGetR2(kIn), 0);
  EXPECT_EQ(vxq::AppChannel(kIsupCh)->Ss1.LastRxCas, 0x88);
  EXPECT_EQ(DrainEvents({E_RCV_CAS, E_RCV_R2}), (std::vector<Event>{{E_RCV_CAS, kIn, 1}}));
}

// With MfcR2ToRxCallerIdBuf every R2 value also lands in the raw caller-ID
// buffer, as far as it has room.
TEST_F(Ss1SignallingTest, R2ValuesFillTheRawCallerIdBufferWhenAsked) {
  ASSERT_NO_FATAL_FAILURE(Start("MfcR2ToRxCallerIdBuf=1\n"));
  const uint16_t in = uint16_t(Ch(kIn)->BoardCh);
  vxq::CallDataBlock& b = *Ch(kIn)->CallData;
  b.RawCallerIdLen = 253;
  AwaitDelivered(sim_.SimR2Tone(vxqtest::kSs1Board, in, 4));
  AwaitDelivered(sim_.SimR2ToneStop(vxqtest::kSs1Board, in));
  AwaitDelivered(sim_.SimR2Tone(vxqtest::kSs1Board, in, 6));
  EXPECT_EQ(b.RawCallerIdLen, 255u);
  EXPECT_EQ(b.RawCallerId[253], 4);
  EXPECT_EQ(b.RawCallerId[254], 0);
  EXPECT_EQ(DrainEvents({E_CHG_CIDExBuf}), (std::vector<Event>{{E_CHG_CIDExBuf, kIn, 254}, {E_CHG_CIDExBuf, kIn, 255}}));
}

TEST_F(Ss1SignallingTest, TheAsbVariantHearsEveryCasValueAsItsOwnEvent) {
  ASSERT_NO_FATAL_FAILURE(Start("ProtocolType=2\n"));
  Directions();
  const uint16_t in = uint16_t(Ch(kIn)->BoardCh);
  vxq::SetSeamCallLog(true);
  for (uint8_t cas : {0x05, 0x00, 0x1F}) AwaitDelivered(sim_.SimCasBits(vxqtest::kSs1Board, in, cas));
  EXPECT_EQ(MachineEvents(kIn), (std::vector<int32_t>{69, 64}));
  EXPECT_EQ(DrainEvents({E_RCV_CAS}, kIn),
            (std::vector<Event>{{E_RCV_CAS, kIn, 5}, {E_RCV_CAS, kIn, 0}, {E_RCV_CAS, kIn, 0x1F}}));
}

// The close sends the release CAS on outgoing channels and, with
// IsBlockSS1In, the blocking CAS on incoming ones; every SS1 channel's R2
// sender stops. The China table: release 1011, block 1111.
TEST_F(Ss1SignallingTest, CloseReleasesOutgoingAndBlocksIncomingChannels) {
  ASSERT_NO_FATAL_FAILURE(Start("IsBlockSS1In=1\n"));
  Directions();
  Ch(kIn + 1)->CallData->Ss1Direction = 0;
  sim_.SimClearLogs();
  EXPECT_EQ(vxq::Ss1CloseBoardChs(-1), 1u);
  EXPECT_EQ(LastCmd(29, kOut).data[0], 11);
  EXPECT_EQ(LastCmd(29, kIn).data[0], 15);
  EXPECT_EQ(Cmds(29, kIn + 1), 0u);
  EXPECT_EQ(sim_.SimCmdCount(29, -1, -1), 2u);
  EXPECT_EQ(sim_.SimCmdCount(27, vxqtest::kSs1Board, -1), 60u);
  EXPECT_EQ(sim_.SimCmdCount(27, 1, -1), 0u);  // no SS1 channels there

  // The real close does the same; without IsBlockSS1In incoming channels keep theirs.
  TqmCloseCti();
  sim_.SimReset();
  ASSERT_NO_FATAL_FAILURE(Start());
  Directions();
  sim_.SimClearLogs();
  TqmCloseCti();
  EXPECT_EQ(sim_.SimCmdCount(29, -1, -1), 1u);
  SimCmdRecord r{};
  ASSERT_EQ(sim_.SimGetCmd(29, vxqtest::kSs1Board, 0, -1, &r), 1);
  EXPECT_EQ(r.data[0], 11);
}

// After a board restart the channels of its links in synchronisation hear
// that their link is there.
TEST_F(Ss1SignallingTest, ARestartTellsTheChannelsOfLinksInSynchronisation) {
  ASSERT_NO_FATAL_FAILURE(Start());
  AwaitDelivered(sim_.SimPcmLinkStatus(vxqtest::kSs1Board, 1, 0x0002));
  EXPECT_EQ(vxq::BoardHasSs1Link(0), 1u);
  EXPECT_EQ(vxq::BoardHasSs1Link(1), 0u);
  vxq::SetSeamCallLog(true);
  vxq::Ss1OnBoardRestart(0);
  for (int32_t ch = 0; ch < 60; ++ch) {
    EXPECT_EQ(SeamArgs("Ss1OnEvent", ch), ch < 30 ? std::vector<int32_t>{vxq::E_PCM_SYNCOK} : std::vector<int32_t>{})
        << ch;
  }
}

// Each bad [SS1Config] value stops the start with its text.
TEST_F(Ss1SignallingTest, BadSs1ConfigValuesStopTheStart) {
  const std::string id51(51, '5');
  const struct {
    std::string keys;
    std::string text;  // what the error text ends with
  } cases[] = {
      {"PhoNumHoldup=3\n", "\"[SS1Config] PhoNumHoldup=3\"  parameter is out of range, must be 0 or 1 or 2!"},
      {"DefaultRcvPhoNumLen=41\n", "DefaultRcvPhoNumLen=41\n\nValue of DefaultRcvPhoNumLen out of range!"},
      {"TxCallerId=" + id51 + "\n", "length=51 of caller-ID out of range!"},
      {"MaxPhoNumRule=1\n", "Rule[0]=\n\nRule[0] must be specified!"},
      {"MaxPhoNumRule=1\nRule[0]=12,8,0\n", "Rule[0]=12,8,0\n\nprefix-format error!"},
      {"MaxPhoNumRule=1\nRule[0]=\"1x\",8,0\n", "prefix must be number 0..9!"},
      {"MaxPhoNumRule=1\nRule[0]=\"\",8,0\n", "prefix can not be empty!"},
      {"MaxPhoNumRule=1\nRule[0]=\"01\",1,0\n", "MaxPhoNum must be greater or equal to length of prefix!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    EXPECT_EQ(TqmStartCti(WriteConfig(vxqtest::E1FixtureConfig("", vxqtest::Ss1Section(c.keys))).c_str(), nullptr),
              -1);
    EXPECT_EQ(TqmGetLastErrCode(), 0);
    const std::string text = LastErrText();
    EXPECT_TRUE(text.size() >= c.text.size() && text.compare(text.size() - c.text.size(), c.text.size(), c.text) == 0)
        << text;
    EXPECT_EQ(vxq::Ss1NumRuleTable, nullptr);
  }
  ASSERT_NO_FATAL_FAILURE(Start("MaxPhoNumRule=2\nRule[0]=\"010\",11,1\nRule[1]=\"02\",2,0\n"));
  ASSERT_NE(vxq::Ss1NumRuleTable, nullptr);
  TqmCloseCti();
  EXPECT_EQ(vxq::Ss1NumRuleTable, nullptr);
}

std::vector<std::string> Files(const std::string& dir) {
  std::vector<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] != '.') out.push_back(e->d_name);
    }
    closedir(d);
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::string ReadAll(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Both line forms reach the SS1 log file; per channel only SS1 channels
// get files; switch 2 sends the lines to the debugger output.
TEST_F(Ss1SignallingTest, TheSignallingLogWritesBothLineForms) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_EQ(TqmSetLogEnable(1, 1, 0), 0) << LastErrText();
  ASSERT_EQ(TqmSendCAS(1, 0x0B), 0);
  ASSERT_EQ(TqmSendR2(1, TQM_R2_FORWARD, 12), 0);
  AwaitDelivered(sim_.SimCasBits(vxqtest::kSs1Board, 1, 0x0D));
  AwaitDelivered(sim_.SimR2Tone(vxqtest::kSs1Board, 1, 3));
  const std::string folder = dir_.Path() + "/RiRuvLog/RiRuvSs1Log";
  std::vector<std::string> files = Files(folder);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].rfind("RiRuvSs1_", 0), 0u);
  const std::string text = ReadAll(folder + "/" + files[0]);
  for (const char* line : {"TX  [", "]   ch=1\tCAS=b\n", "]   ch=1\tR2=c\n", "RX  [", "]   ch=1\tCAS=d\n",
                           "]   ch=1\tR2=3\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  }

  const std::string single = files[0];
  ASSERT_EQ(TqmSetLogEnable(1, 1, 1), 0);
  ASSERT_EQ(TqmSendCAS(2, 0x09), 0);
  files = Files(folder);
  const auto perChannel = std::count_if(files.begin(), files.end(), [](const std::string& f) {
    return f.rfind("RiRuvSs1_Ch", 0) == 0;
  });
  EXPECT_EQ(perChannel, 60) << "the SS1 channels, not the other boards'";
  EXPECT_NE(std::find(files.begin(), files.end(), single), files.end());
  const auto two = std::find_if(files.begin(), files.end(), [](const std::string& f) {
    return f.rfind("RiRuvSs1_Ch0002_", 0) == 0;
  });
  ASSERT_NE(two, files.end());
  EXPECT_NE(ReadAll(folder + "/" + *two).find("]   ch=2\tCAS=9\n"), std::string::npos);

  ASSERT_EQ(TqmSetLogEnable(1, 2, 0), 0);
  plat::DebugCapture debug;
  ASSERT_EQ(TqmSendCAS(3, 0x01), 0);
  EXPECT_NE(debug.All().find("]   ch=3\tCAS=1\n"), std::string::npos) << debug.All();
}

}  // namespace
