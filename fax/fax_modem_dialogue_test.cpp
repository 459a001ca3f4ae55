// The modem dialogue's pure parts: the speed codes and the commands built
// for each channel type, and the end-result rule.
#include "fax/fax_modem_dialogue.h"

#include <gtest/gtest.h>

#include <string>

#include "fax/fax_engine.h"
#include "fax/fax_record.h"
#include "frame/tables/channel_record.h"

namespace vxq {
namespace {

struct RateCase {
  uint32_t speed;
  bool transmit;
  bool longColumn;
  const char* at;
  const char* letter;
};

TEST(FaxModemDialogue, RateCommandsByChannelType) {
  const RateCase cases[] = {
      {24, false, true, "AT+FRM=24\r", "E"},  {24, true, false, "AT+FTM=24\r", "I"},
      {48, false, false, "AT+FRM=48\r", "F"}, {72, true, true, "AT+FTM=72\r", "K"},
      {73, false, true, "AT+FRM=73\r", "h"},  {73, false, false, "AT+FRM=74\r", "g"},
      {73, true, true, "AT+FTM=73\r", "X"},   {73, true, false, "AT+FTM=74\r", "W"},
      {96, false, true, "AT+FRM=96\r", "H"},  {96, true, false, "AT+FTM=96\r", "L"},
      {97, false, true, "AT+FRM=97\r", "f"},  {97, false, false, "AT+FRM=98\r", "e"},
      {97, true, true, "AT+FTM=97\r", "V"},   {97, true, false, "AT+FTM=98\r", "U"},
      {120, false, true, "AT+FRM=12\r", "d"}, {120, false, false, "AT+FRM=13\r", "c"},
      {120, true, true, "AT+FTM=12\r", "T"},  {120, true, false, "AT+FTM=13\r", "S"},
      {121, true, true, "AT+FTM=13\r", "S"},  {144, false, true, "AT+FRM=14\r", "b"},
      {144, false, false, "AT+FRM=15\r", "a"}, {144, true, true, "AT+FTM=14\r", "Q"},
      {144, true, false, "AT+FTM=15\r", "R"}, {145, false, true, "AT+FRM=15\r", "a"},
  };
  for (const RateCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.speed) + (c.transmit ? " tx" : " rx") + (c.longColumn ? " long" : " short"));
    char out[30];
    FaxRateCommand(FAX_CH, c.transmit, c.speed, c.longColumn, out);
    EXPECT_STREQ(out, c.at);
    FaxRateCommand(SOFTFAX_CH, c.transmit, c.speed, c.longColumn, out);
    EXPECT_STREQ(out, c.letter);
  }
  char out[30] = "x";
  FaxRateCommand(FAX_CH, true, 50, true, out);
  EXPECT_STREQ(out, "");
}

TEST(FaxModemDialogue, CommandTextsByChannelType) {
  struct Case {
    FaxCmd cmd;
    const char* at;
    const char* letter;
  };
  const Case cases[] = {
      {FaxCmd::kAnswer, "ATA\r", "A"},          {FaxCmd::kDial, "ATD\r", "B"},
      {FaxCmd::kRecvFrames, "AT+FRH=3\r", "C"}, {FaxCmd::kSendFrames, "AT+FTH=3\r", "D"},
      {FaxCmd::kRecvSilence, "AT+FRS=3\r", "M"}, {FaxCmd::kSendSilence, "AT+FTS=16\r", "P"},
      {FaxCmd::kStopRecv, "AT+FRS=Z\r", "Z"},   {FaxCmd::kHangUp, "ATZ\r", ""},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(FaxCommandText(FAX_CH, c.cmd), c.at);
    EXPECT_STREQ(FaxCommandText(SOFTFAX_CH, c.cmd), c.letter);
  }
}

TEST(FaxModemDialogue, RateBitsAndSpeedCodes) {
  // b11 b12 b13 b14 as a 4-bit number, b11 the highest.
  EXPECT_EQ(FaxSpeedOfRateBits(0x0), 24u);
  EXPECT_EQ(FaxSpeedOfRateBits(0x4), 48u);
  EXPECT_EQ(FaxSpeedOfRateBits(0xC), 72u);
  EXPECT_EQ(FaxSpeedOfRateBits(0xD), 73u);
  EXPECT_EQ(FaxSpeedOfRateBits(0x8), 96u);
  EXPECT_EQ(FaxSpeedOfRateBits(0x9), 97u);
  EXPECT_EQ(FaxSpeedOfRateBits(0x5), 120u);
  EXPECT_EQ(FaxSpeedOfRateBits(0x6), 121u);
  EXPECT_EQ(FaxSpeedOfRateBits(0x1), 144u);
  EXPECT_EQ(FaxSpeedOfRateBits(0x2), 145u);
  EXPECT_EQ(FaxSpeedOfRateBits(0xF), 0u);
}

// The end result, by the record's words; running stands for the done flag
// (the engine's end) or a fax still running (the check export).
TEST(FaxModemDialogue, EndResultRule) {
  struct Case {
    bool running;
    uint8_t completed;
    uint32_t pending, fail;
    uint32_t result;
    uint32_t pendingAfter;
  };
  const Case cases[] = {
      {true, 1, 1, 0, 3, 1}, {true, 0, 1, 0, 0, 1}, {true, 0, 1, 1, 2, 1}, {true, 1, 0, 1, 1, 0},
      {false, 1, 1, 0, 1, 0}, {false, 0, 1, 0, 2, 0}, {false, 0, 0, 0, 1, 0}, {false, 1, 0, 1, 1, 0},
      {false, 0, 0, 1, 2, 0}, {false, 0, 1, 1, 2, 0},
  };
  for (const Case& c : cases) {
    FaxRecord f;
    f.Completed = c.completed;
    f.ResultPending = c.pending;
    f.FailFlag = c.fail;
    EXPECT_EQ(FaxEndResult(f, c.running), c.result);
    EXPECT_EQ(f.ResultPending.load(), c.pendingAfter);
    EXPECT_EQ(f.FailFlag.load(), 0u);
  }
}

}  // namespace
}  // namespace vxq
