// The play engine on the simulated board: when the timer refills, the
// board's end messages and their reasons, the stops of a hang-up and of a
// board, the stop and control exports' refusals, the settings, the play
// progress event, and a play driven by the real timer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "callctl/call_model.h"
#include "frame/tables/channel_record.h"
#include "signal/tone_analyser.h"
#include "tests/support/play_fixture.h"
#include "board/board_play_record.h"
#include "voice/file_play.h"
#include "voice/play_engine.h"

namespace {

using vxqtest::Bytes;
using vxqtest::Event;
using vxqtest::LastErrText;

class PlayEngineTest : public vxqtest::PlayTest {
 protected:
  PlayEngineTest() : PlayTest("pengine") {}

  // The driver with A-law and 16-bit PCM versions of a source of `seconds`.
  void StartWithFiles(uint32_t playBufSize, double seconds = 3, const std::string& extra = "") {
    ASSERT_NO_FATAL_FAILURE(StartPlay(playBufSize, false, extra));
    ASSERT_NO_FATAL_FAILURE(MakeSource(seconds));
    ASSERT_NO_FATAL_FAILURE(Tool("sox {src.wav} -e a-law {a.wav}"));
  }
  std::string A() const { return Path("a.wav"); }
};

// The half the board has left is refilled on the first pass after the
// board passed the middle, never earlier: an offset at the middle itself
// refills nothing.
TEST_F(PlayEngineTest, AHalfIsRefilledOnTheFirstPassAfterTheBoardPassedItNeverEarlier) {
  ASSERT_NO_FATAL_FAILURE(StartWithFiles(4096));
  vxq::PlayBlock& p = Ch(0)->Play;
  ASSERT_EQ(TqmPlayFile(0, A().c_str(), -1, 0, -1), 0);
  EXPECT_EQ(p.PlayRefillState, vxq::REFILL_STARTED);
  EXPECT_EQ(p.File.DataLeft, 24000u - 2048);
  vxq::OnRecPlayTimer(vxqtest::kTestTimerId, 0);
  EXPECT_EQ(p.PlayRefillState, vxq::REFILL_FILE_2);
  vxq::OnRecPlayTimer(vxqtest::kTestTimerId, 0);  // the board is in the first half: the second is filled
  EXPECT_EQ(p.PlayRefillState, vxq::REFILL_FILE_1);
  EXPECT_EQ(p.File.DataLeft, 24000u - 4096);
  ASSERT_NO_FATAL_FAILURE(StepTicks(0, 32));  // 32 x 64 bytes: the offset is at the middle
  EXPECT_EQ(vxq::GetBoardPlayOffset(0, 0), 2048u);
  for (int i = 0; i < 3; ++i) vxq::OnRecPlayTimer(vxqtest::kTestTimerId, 0);
  EXPECT_EQ(p.PlayRefillState, vxq::REFILL_FILE_1);
  EXPECT_EQ(p.File.DataLeft, 24000u - 4096);
  TicksThenPass(1);
  EXPECT_EQ(p.PlayRefillState, vxq::REFILL_FILE_2);
  EXPECT_EQ(p.File.DataLeft, 24000u - 6144);
  // The same at the end of the buffer: the second half only once the board is back in the first.
  ASSERT_NO_FATAL_FAILURE(StepTicks(0, 30));
  EXPECT_EQ(vxq::GetBoardPlayOffset(0, 0), 4096u - 64);
  vxq::OnRecPlayTimer(vxqtest::kTestTimerId, 0);
  EXPECT_EQ(p.File.DataLeft, 24000u - 6144);
  TicksThenPass(1);
  EXPECT_EQ(p.File.DataLeft, 24000u - 8192);
  EXPECT_EQ(p.PlayRefillState, vxq::REFILL_FILE_1);
}

// The board's end messages: the first reason is kept and reported once.
TEST_F(PlayEngineTest, TheFirstEndMessageGivesTheReasonAndOneEvent) {
  ASSERT_NO_FATAL_FAILURE(StartWithFiles(8192));
  struct Case {
    const char* name;
    std::vector<uint8_t> msgs;
    uint32_t reason;
  };
  const Case cases[] = {
      {"end of data", {12}, TQM_CHKPLAY_NORMAL_END},
      {"DTMF, then the end of data", {13, 12}, TQM_CHKPLAY_DTMF_END},
      {"barge-in", {14}, TQM_CHKPLAY_BURGEIN},
      {"the board's own end", {38}, TQM_CHKPLAY_BOARD_END},
      {"an FSK end names no reason", {36}, TQM_CHKPLAY_PLAYING},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(TqmPlayFile(0, A().c_str(), -1, 0, -1), 0);
    TicksThenPass(2);
    for (uint8_t m : c.msgs) AwaitDelivered(sim_.SimInjectMsg(0, m, 0, nullptr, 0));
    if (c.reason == TQM_CHKPLAY_PLAYING) {
      EXPECT_TRUE(PlayEnds(0).empty());
      EXPECT_EQ(TqmGetPlayType(0), TQM_PLAY_FILE);
      ASSERT_EQ(TqmStopPlayFileEx(0, 0), 0);
      continue;
    }
    EXPECT_EQ(PlayEnds(0), std::vector<uint32_t>{c.reason});
    EXPECT_EQ(TqmCheckPlay(0), int32_t(c.reason));
    EXPECT_EQ(TqmGetPlayType(0), TQM_PLAY_IDLE);
    EXPECT_EQ(Ch(0)->Play.File.Handle, -1);
    AwaitDelivered(sim_.SimInjectMsg(0, 12, 0, nullptr, 0));  // once ended, another end changes nothing
    EXPECT_TRUE(PlayEnds(0).empty());
    EXPECT_EQ(TqmCheckPlay(0), int32_t(c.reason));
  }
}

// The board stops the play itself on a digit of the stop set and on
// barge-in, as the stop-play flags handed over at the start say.
TEST_F(PlayEngineTest, TheBoardStopsThePlayOnADigitOfTheStopSetAndOnBargeIn) {
  ASSERT_NO_FATAL_FAILURE(StartWithFiles(8192));
  ASSERT_EQ(TqmSetDtmfStopPlay(0, 1), 0);
  EXPECT_EQ(TqmGetDtmfStopPlayFlag(0), 1);
  ASSERT_EQ(TqmSetDTMFStopPlayCharSet(0, "#*"), 1);
  char set[20] = "";
  EXPECT_EQ(TqmGetDTMFStopPlayCharSet(0, set), 2);
  EXPECT_STREQ(set, "#*");
  ASSERT_EQ(TqmPlayFile(0, A().c_str(), -1, 0, -1), 0);
  TicksThenPass(4);
  AwaitDelivered(sim_.SimDtmfDigit(0, 0, '5'));  // not in the set
  TicksThenPass(4);
  EXPECT_EQ(TqmGetPlayType(0), TQM_PLAY_FILE);
  AwaitDelivered(sim_.SimDtmfDigit(0, 0, '#'));
  TicksThenPass(2);
  Settle();
  EXPECT_EQ(PlayEnds(0), std::vector<uint32_t>{TQM_CHKPLAY_DTMF_END});

  ASSERT_EQ(TqmSetDtmfStopPlay(0, 0), 0);
  Ch(0)->VoiceDetect.VoiceDetectCap = 1;  // the voice detector's set-up gives it (query 13)
  ASSERT_EQ(TqmSetBargeinStopPlay(0, 1), 0) << LastErrText();
  EXPECT_EQ(TqmGetBargeinStopPlayFlag(0), 1);
  ASSERT_EQ(TqmPlayFile(0, A().c_str(), -1, 0, -1), 0);
  TicksThenPass(4);
  AwaitDelivered(sim_.SimDtmfDigit(0, 0, '#'));  // the flag is off now
  AwaitDelivered(sim_.SimBargeIn(0, 0, 1));
  TicksThenPass(2);
  Settle();
  EXPECT_EQ(PlayEnds(0), std::vector<uint32_t>{TQM_CHKPLAY_BURGEIN});
}

// A hang-up stops the play with reason 4 where the hang-up flag is set;
// where it is cleared the play goes on after the call.
TEST_F(PlayEngineTest, AHangUpEndsThePlayWithReason4UnlessTheHangUpFlagIsCleared) {
  ASSERT_NO_FATAL_FAILURE(StartWithFiles(8192));
  ASSERT_EQ(TqmPickup(0), 0) << LastErrText();
  ASSERT_EQ(TqmPlayFile(0, A().c_str(), -1, 0, -1), 0);
  TicksThenPass(4);
  ASSERT_EQ(TqmHangup(0), 0) << LastErrText();
  EXPECT_EQ(PlayEnds(0), std::vector<uint32_t>{TQM_CHKPLAY_REMOTEHANGUP_END});
  EXPECT_EQ(TqmCheckPlay(0), TQM_CHKPLAY_REMOTEHANGUP_END);
  SimMediaStatus st{};
  ASSERT_EQ(sim_.SimGetMediaStatus(0, 0, &st), 0);
  EXPECT_EQ(st.playing, 0);

  // The far end hangs up (the analyser hears busy tone) while the play runs.
  ASSERT_EQ(TqmPickup(1), 0);
  ASSERT_EQ(TqmPlayFile(1, A().c_str(), -1, 0, -1), 0);
  TicksThenPass(4);
  vxq::SendToneCallEvent(Ch(1), vxq::E_HANDLER_BUSYTONE);
  EXPECT_EQ(PlayEnds(1), std::vector<uint32_t>{TQM_CHKPLAY_REMOTEHANGUP_END});

  ASSERT_EQ(TqmSetHangupStopPlayFlag(6, 0), 0);
  ASSERT_EQ(TqmPickup(6), 0);
  ASSERT_EQ(TqmPlayFile(6, A().c_str(), -1, 0, -1), 0);
  TicksThenPass(4);
  ASSERT_EQ(TqmHangup(6), 0);
  EXPECT_EQ(TqmGetPlayType(6), TQM_PLAY_FILE);
  EXPECT_EQ(PlayToEnd(6), std::vector<uint32_t>{TQM_CHKPLAY_NORMAL_END});
}

// A board stop (and the close) ends every play of the board with reason 5, without an event.
TEST_F(PlayEngineTest, ABoardStopEndsEveryPlayWithReason5AndNoEvent) {
  ASSERT_NO_FATAL_FAILURE(StartWithFiles(8192));
  for (int32_t ch : {0, 6, 7}) ASSERT_EQ(TqmPlayFile(ch, A().c_str(), -1, 0, -1), 0);
  ASSERT_EQ(TqmPausePlay(7), 0);
  TicksThenPass(4);
  PlayEnds(7);
  vxq::StopBoardMedia(-1);
  Settle();
  for (int32_t ch : {0, 6, 7}) {
    SCOPED_TRACE(ch);
    EXPECT_EQ(TqmCheckPlay(ch), TQM_CHKPLAY_APPLICATION_END);
    EXPECT_EQ(TqmGetPlayType(ch), TQM_PLAY_IDLE);
    EXPECT_EQ(Ch(ch)->Play.File.Handle, -1);
    EXPECT_TRUE(PlayEnds(ch).empty());
  }
}

TEST_F(PlayEngineTest, TheStopAndControlExportsEndOrRefuseAsTheyShould) {
  ASSERT_NO_FATAL_FAILURE(StartWithFiles(8192));
  EXPECT_EQ(TqmCheckPlay(0), TQM_CHKPLAY_NORMAL_END) << "before any play";
  struct Refusal {
    const char* name;
    int32_t (*call)(int32_t);
    std::string text;
  };
  const Refusal idle[] = {
      {"TqmStopPlay", TqmStopPlay, "Channel is not in playing state!"},
      {"TqmStopPlayFile", TqmStopPlayFile, "Channel is not playing a file!"},
      {"TqmPausePlay", TqmPausePlay, "Channel is not playing a file!"},
      {"TqmRestartPlay", TqmRestartPlay, "No playing process is paused!"},
      {"TqmFastFwdPlay", TqmFastFwdPlay, "Channel is not playing a file , and also No playing process is paused!"},
  };
  for (const Refusal& r : idle) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.call(0), -1);
    EXPECT_EQ(TqmGetLastErrCode(), 6);
    EXPECT_EQ(LastErrText(), r.text);
  }
  // A resume of a play that is not paused changes nothing.
  ASSERT_EQ(TqmPlayFile(0, A().c_str(), -1, 0, -1), 0);
  EXPECT_EQ(TqmRestartPlay(0), -1);
  EXPECT_EQ(TqmGetPlayType(0), TQM_PLAY_FILE);
  ASSERT_EQ(TqmStopPlayFile(0), 0);
  EXPECT_EQ(PlayEnds(0), std::vector<uint32_t>{TQM_CHKPLAY_APPLICATION_END});
  ASSERT_EQ(TqmPlayFile(0, A().c_str(), -1, 0, -1), 0);
  ASSERT_EQ(TqmStopPlayFileEx(0, 0x10), 0);
  EXPECT_TRUE(PlayEnds(0).empty());
  EXPECT_EQ(TqmCheckPlay(0), TQM_CHKPLAY_APPLICATION_END);
  ASSERT_EQ(TqmPlayFile(0, A().c_str(), -1, 0, -1), 0);
  ASSERT_EQ(TqmStopPlay(0), 0);
  EXPECT_EQ(PlayEnds(0), std::vector<uint32_t>{TQM_CHKPLAY_APPLICATION_END});

  // Seeks to or past the end end the play with reason 5 and no event.
  struct Seek {
    const char* name;
    int32_t (*call)(int32_t);
    uint32_t percent;
  };
  const Seek seeks[] = {{"100 %", nullptr, 100}, {"fast forward past the end", TqmFastFwdPlay, 0}};
  for (const Seek& s : seeks) {
    SCOPED_TRACE(s.name);
    ASSERT_EQ(TqmPlayFile(0, A().c_str(), -1, 0, -1), 0);
    if (s.call == nullptr) {
      EXPECT_EQ(TqmSetPlayPrct(0, s.percent), -1);
    } else {
      EXPECT_EQ(TqmSetPlayTime(0, 2500), 0);
      EXPECT_EQ(s.call(0), -1);  // FastPlayTime 1 s
    }
    EXPECT_EQ(LastErrText(), "End of file reached!");
    EXPECT_EQ(TqmGetLastErrCode(), 6);
    EXPECT_EQ(TqmGetPlayType(0), TQM_PLAY_IDLE);
    EXPECT_EQ(TqmCheckPlay(0), TQM_CHKPLAY_APPLICATION_END);
    EXPECT_EQ(Ch(0)->Play.File.Handle, -1);
    EXPECT_TRUE(PlayEnds(0).empty());
  }
}

TEST_F(PlayEngineTest, SettingsGoToTheBoardAndTheFormatQueryKnowsTheChannels) {
  ASSERT_NO_FATAL_FAILURE(StartPlay(8192, true));
  EXPECT_EQ(TqmSetPlayVolume(0, 7), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 8);
  EXPECT_EQ(LastErrText(), "Parameter out of range! PlayVolume=7");
  EXPECT_EQ(TqmSetPlayVolume(0, -6), 0);
  EXPECT_EQ(Ch(0)->Play.PlayVolume, -6);
  int64_t volume = 0;
  ASSERT_EQ(sim_.SimGetValue(0, 0, "HwGetPlayVolume", &volume), 1);
  EXPECT_EQ(volume, -6);
  ASSERT_EQ(TqmSetPlayGain(0, 0x1234), 0);
  SimCmdRecord cmd{};
  ASSERT_EQ(sim_.SimGetCmd(0, 0, 0, -1, &cmd), 1);
  EXPECT_EQ(cmd.length, 1);
  EXPECT_EQ(cmd.data[0], 0x34);
  EXPECT_EQ(cmd.lock_passed, 1);
  EXPECT_EQ(TqmSetDTMFStopPlayCharSet(0, nullptr), -1);
  EXPECT_EQ(LastErrText(), "Invalid parameter: DtmfCharSet is NULL!");
  EXPECT_EQ(TqmSetDTMFStopPlayCharSet(0, "0123456789ABCD*#0123"), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 8);
  EXPECT_EQ(LastErrText(), "Invalid Parameter ch 0, lpstrDtmfCharSet 0123456789ABCD*#0123");

  struct Query {
    int32_t ch, format, answer;
  };
  const Query queries[] = {
      {0, 6, 1},  {0, 7, 1},  {0, 1, 2},  {0, -2, 2},  {0, 17, 0},    {4, 17, 1}, {0, 23, 0},
      {2, 23, 2}, {3, 23, 1}, {0, 49, 2}, {0, 85, 2},  {0, 65411, 2}, {0, 99, 0},
  };
  for (const Query& q : queries) EXPECT_EQ(TqmQueryPlayFormat(q.ch, q.format), q.answer) << q.ch << " " << q.format;
  EXPECT_EQ(TqmQueryPlayFormat(99, 6), 0);
  TqmCloseCti();
  EXPECT_EQ(TqmQueryPlayFormat(0, 6), 0) << "no channel once closed";
}

TEST_F(PlayEngineTest, TheProgressEventAndTheGettersFollowThePlay) {
  ASSERT_NO_FATAL_FAILURE(StartWithFiles(8192));
  uintptr_t words[TQM_EVSET_COUNT] = {TQM_EVENT_POLLING, 0, 80, 1, 0};  // every 80 ms, the time played
  ASSERT_EQ(TqmSetEvent(E_PROC_PlayFile, 0, 1, words), 0) << LastErrText();
  ASSERT_EQ(TqmPlayFile(0, A().c_str(), -1, 8000, -1), 0);  // from 1 s of the data on
  uint32_t codec = 0, ms = 0;
  EXPECT_EQ(TqmGetPlayingFileInfo(0, &codec, &ms), 0);
  EXPECT_EQ(codec, 6u);
  EXPECT_EQ(ms, 3000u);
  for (int i = 0; i < 10; ++i) TicksThenPass(5);  // 50 ticks, 400 ms
  Settle();
  std::vector<uint32_t> times;
  for (const Event& e : vxqtest::DrainEvents({E_PROC_PlayFile}, 0)) times.push_back(e.param);
  EXPECT_EQ(times, (std::vector<uint32_t>{80, 160, 240, 320, 400}));
  EXPECT_EQ(TqmGetPlayedTime(0), 400u);
  EXPECT_EQ(TqmGetPlayedTimeEx(0), 1400u);
  EXPECT_EQ(TqmGetPlayedPercentage(0), 3200 * 100 / 16000);
  EXPECT_EQ(TqmGetDataBytesToPlay(0), 16000u - 3200);
  EXPECT_EQ(vxq::GetPlayedBytes(Ch(0)), 3200u);
}

// With the real timer and the board ticking on its own the file still
// reaches the line whole.
TEST_F(PlayEngineTest, ThePlayRunsOnTheRealTimerAndTheLiveBoard) {
  vxq::CreateRecPlayTimer = plat::TimeSetEvent;
  ASSERT_NO_FATAL_FAILURE(StartPlay(32768));
  ASSERT_EQ(sim_.SimSetTickMode(-1, SIM_TICK_REALTIME), 0);
  ASSERT_NO_FATAL_FAILURE(MakeSource());
  ASSERT_NO_FATAL_FAILURE(Tool("sox {src.wav} -e a-law {a.wav}"));
  const uint64_t passes = vxq::RecPlayTimerPasses();
  ASSERT_EQ(TqmPlayFile(0, Path("a.wav").c_str(), -1, 0, -1), 0);
  PlainEventRecord e{};
  do {
    ASSERT_EQ(TqmWaitForEvent(kWait, &e), 0) << "no E_PROC_PlayEnd";
  } while (e.wEvent != E_PROC_PlayEnd);
  EXPECT_EQ(e.nReference, 0);
  EXPECT_EQ(e.dwParam, uint32_t(TQM_CHKPLAY_NORMAL_END));
  EXPECT_TRUE(Sink(0) == RawOf("a.wav", "al"));
  EXPECT_GT(vxq::RecPlayTimerPasses(), passes + 5);
}

}  // namespace
