// The channel's single output between play, DTMF and tone, the start-up
// warning of a play half shorter than the timer period, and the names the
// play numberings are logged by.
#include "voice/play_control.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/api/last_error.h"
#include "frame/logs/log_mode.h"
#include "frame/config/system_config.h"
#include "platform/debug_output.h"
#include "voice/play_engine.h"

namespace vxq {
namespace {

std::string ErrText() {
  char text[300];
  CopyLastErrMsg(text);
  return text;
}

TEST(ChOutputIdle, EachUseOfTheOutputIsRefusedByTheOthersInOrderLeavingTheCode) {
  struct Case {
    uint32_t mode;
    bool playing, dtmf, tone;
    const char* refusal;  // null: allowed
  };
  const Case cases[] = {
      {OUTPUT_FOR_PLAY, false, false, false, nullptr},
      {OUTPUT_FOR_PLAY, true, false, false, nullptr},  // a busy play is the start's own refusal
      {OUTPUT_FOR_PLAY, false, true, true, "Channel 4 is sending DTMF!"},
      {OUTPUT_FOR_PLAY, false, false, true, "Channel 4 is sending tone!"},
      {OUTPUT_FOR_DTMF, true, false, true, "Channel 4 is playing!"},
      {OUTPUT_FOR_DTMF, false, true, true, "Channel 4 is sending tone!"},
      {OUTPUT_FOR_DTMF, false, true, false, nullptr},
      {OUTPUT_FOR_TONE, true, true, false, "Channel 4 is playing!"},
      {OUTPUT_FOR_TONE, false, true, true, "Channel 4 is sending DTMF!"},
      {OUTPUT_FOR_TONE, false, false, true, nullptr},
      {7, true, true, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << c.playing << c.dtmf << c.tone);
    ChannelRecord ch;
    ch.AppCh = 4;
    SetPlayType(ch.Play, c.playing ? PLAY_FILE : PLAY_IDLE);
    ch.TxDtmf.State = c.dtmf ? 2 : 0;  // a digit out
    ch.TxTone.State = c.tone ? 1 : 5;
    SetLastError(ERR_HARDWARE, "before");
    EXPECT_EQ(CheckChOutputIdle(&ch, c.mode), c.refusal == nullptr ? 1u : 0u);
    EXPECT_EQ(ErrText(), c.refusal != nullptr ? c.refusal : "before");
    EXPECT_EQ(GetLastErrCode(), ERR_HARDWARE);
  }
}

TEST(ShortPlayHalf, AHalfShorterThanTheTimerPeriodIsWrittenAsAWarning) {
  struct Case {
    uint32_t bufSize, period;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {4096, 500,
       {"Vxq_j8: Warning a play half of \"PlayBufSize=4096\" lasts 256 ms, less than \"RecPlayTimer=500\"\n"}},
      {4096, 256, {}},
      {131072, 500, {}},
  };
  LogMode.store(1);
  for (const Case& c : cases) {
    PlayBufSize = c.bufSize;
    RecPlayTimer = c.period;
    plat::DebugCapture debug;
    WarnShortPlayHalf();
    EXPECT_EQ(debug.Lines(), c.lines);
  }
  LogMode.store(0);
}

TEST(PlayNames, EveryNumberingHasItsText) {
  EXPECT_STREQ(PlayEndReasonName(CHKPLAY_REMOTEHANGUP_END), "CHKPLAY_REMOTEHANGUP_END");
  EXPECT_STREQ(PlayEndReasonName(CHKPLAY_BOARD_END), "???");
  EXPECT_STREQ(PlayEndReasonName(CHKPLAY_NETDISCONNECT), "CHKPLAY_NETDISCONNECT");
  EXPECT_STREQ(PlayTypeName(PLAY_MEMORY_BLOCKS), "PLAY_MEMORY_BLOCKS");
  EXPECT_STREQ(PlayTypeName(40), "PLAY_UNKNOWN");
  EXPECT_STREQ(PlayRefillStateName(REFILL_FSK_2), "REFILL_FSK_2");
  EXPECT_STREQ(PlayRefillStateName(REFILL_IDLE), "REFILL_IDLE");
  EXPECT_STREQ(PlayRefillStateName(8), "REFILL_UNKNOWN");
}

}  // namespace
}  // namespace vxq
