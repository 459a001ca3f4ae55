// Tone generation through the exports on a simulated trunk: the command
// the board gets for each tone type and volume, the fixed tone of a board
// without settable parameters, the refusals, the end message and a refused
// command, and the tone the line carries (cadence and frequencies measured
// on the line-out with sox).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "signal/tx_tone.h"
#include "tests/support/media_tools.h"
#include "tests/support/signal_fixture.h"

namespace {

using vxqtest::LastErrText;

std::vector<uint32_t> Words(const std::vector<uint8_t>& data) {
  std::vector<uint32_t> w;
  for (size_t i = 0; i + 3 < data.size(); i += 4) {
    w.push_back(data[i] | data[i + 1] << 8 | data[i + 2] << 16 | uint32_t(data[i + 3]) << 24);
  }
  return w;
}

class ToneTest : public vxqtest::SignalTest {
 protected:
  ToneTest() : SignalTest("tone") {}

  // The six words of the channel's last command 7.
  std::vector<uint32_t> ToneCmd(int32_t ch) {
    SimCmdRecord rec{};
    if (sim_.SimGetCmd(7, 0, ch, -1, &rec) != 1) return {};
    return Words(std::vector<uint8_t>(rec.data, rec.data + rec.stored));
  }

  double BandRms(const std::vector<int16_t>& samples, int freq) {
    return vxqtest::BandRms(dir_.Path(), samples, freq);
  }
};

TEST_F(ToneTest, EachToneTypeSendsItsCadenceInTicksAndTheGainsOfItsVolumes) {
  const int32_t ch = 0;  // settable: 450 Hz volume 0, no second tone from the board
  struct Case {
    const char* name;
    int32_t type;  // 4: TqmSendToneEx with the times below
    uint32_t onMs, offMs;
    uint32_t onTicks, offTicks;
  };
  const Case cases[] = {
      {"dial tone", 0, 0, 0, 536870911, 0},    {"busy tone", 1, 0, 0, 43, 43},
      {"ring-back tone", 2, 0, 0, 125, 500},   {"second cadence", 3, 0, 0, 43, 43},
      {"the caller's cadence", 4, 100, 7, 12, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.type == 4 ? TqmSendToneEx(ch, c.onMs, c.offMs) : TqmSendTone(ch, c.type), 0) << LastErrText();
    EXPECT_EQ(ToneCmd(ch), (std::vector<uint32_t>{16, 450, 0, 0, c.onTicks, c.offTicks}));
    int32_t type = -1;
    EXPECT_EQ(TqmChkSendTone(ch, &type), 1);
    EXPECT_EQ(type, c.type);
    ASSERT_EQ(TqmStopSendTone(ch), 0);
    EXPECT_EQ(TqmChkSendTone(ch, &type), 0);
    EXPECT_EQ(type, 5);
    // What the board says of the stopped tone arrives on the poll thread:
    // let it land before the next tone, which it must not end.
    Settle();
  }
  // The gain table, volume -7 to 6.
  const uint32_t gains[14] = {0, 2, 3, 4, 5, 7, 10, 16, 23, 32, 45, 63, 88, 128};
  for (int32_t v = -7; v <= 6; ++v) {
    SCOPED_TRACE(v);
    ASSERT_EQ(TqmSetTxTonePara(ch, 1000, v, 3400, 6 - (v + 7)), 0) << LastErrText();
    ASSERT_EQ(TqmSendTone(ch, 0), 0);
    const std::vector<uint32_t> words = ToneCmd(ch);
    ASSERT_EQ(words.size(), 6u);
    EXPECT_EQ(words[0], gains[v + 7]);
    EXPECT_EQ(words[1], 1000u);
    EXPECT_EQ(words[2], gains[13 - (v + 7)]);
    EXPECT_EQ(words[3], 3400u);
    ASSERT_EQ(TqmStopSendTone(ch), 0);
    Settle();
  }
  int32_t f1, v1, f2, v2;
  ASSERT_EQ(TqmGetTxTonePara(ch, &f1, &v1, &f2, &v2), 0);
  EXPECT_EQ((std::vector<int32_t>{f1, v1, f2, v2}), (std::vector<int32_t>{1000, 6, 3400, -7}));
  // A board with fixed parameters plays 450 Hz at volume 0, nothing else.
  ASSERT_EQ(TqmSendTone(1, 1), 0);
  EXPECT_EQ(ToneCmd(1), (std::vector<uint32_t>{16, 450, 0, 0, 43, 43}));
  EXPECT_EQ(TqmSetTxTonePara(1, 450, 0, 0, -7), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 3);
  EXPECT_EQ(LastErrText(), "Operation not supported on Ch=1!");
}

TEST_F(ToneTest, RefusalsTheEndMessageAndARefusedCommand) {
  const int32_t ch = 0;
  EXPECT_EQ(TqmQueryOpSendTone(ch), 1);
  EXPECT_EQ(TqmQueryOpSendTone(3), 0);
  EXPECT_EQ(TqmSendTone(3, 0), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 3);
  EXPECT_EQ(LastErrText(), "Operation not supported");
  EXPECT_EQ(TqmSendTone(ch, 5), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 8);
  EXPECT_EQ(LastErrText(), "unsupported tone-type!");
  EXPECT_EQ(TqmStopSendTone(ch), -1);
  EXPECT_EQ(LastErrText(), "Specified channel is not sending tone!");
  EXPECT_EQ(sim_.SimCmdCount(8, 0, ch), 0u);  // nothing to stop: nothing sent
  for (auto [f1, v1, f2, v2] : {std::array{3401, 0, 0, -7}, std::array{450, 7, 0, -7}, std::array{450, 0, -1, -7},
                                std::array{450, 0, 0, -8}}) {
    EXPECT_EQ(TqmSetTxTonePara(ch, f1, v1, f2, v2), -1);
    EXPECT_EQ(TqmGetLastErrCode(), 8);
    EXPECT_EQ(LastErrText(), "Parameter(s) out of range! Ch=0");
  }
  EXPECT_EQ(TqmSetTxTonePara(ch, 3400, 6, 0, -7), 0);

  ASSERT_EQ(TqmSendTone(ch, 1), 0);
  EXPECT_EQ(TqmSendTone(ch, 2), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 6);
  EXPECT_EQ(LastErrText(), "ch=0 is sending tone, stop it first!");
  // The board's end message leaves the channel idle.
  AwaitDelivered(sim_.SimInjectMsg(0, 39, 0, nullptr, 0));
  int32_t type = -1;
  EXPECT_EQ(TqmChkSendTone(ch, &type), 0);
  EXPECT_EQ(type, 5);
  // A command the board refuses leaves the channel idle too.
  sim_.SimSetCmdResult(7, 0, ch, 0, 1);
  EXPECT_EQ(TqmSendTone(ch, 1), -1);
  EXPECT_EQ(TqmChkSendTone(ch, &type), 0);
  EXPECT_EQ(type, 5);
  EXPECT_EQ(TqmSendTone(ch, 1), 0);
}

TEST_F(ToneTest, TheLineCarriesTheToneWithItsFrequenciesAndCadence) {
  const int32_t ch = 2;
  ASSERT_EQ(sim_.SimSetLineCapture(0, ch, 1), 0);
  ASSERT_EQ(TqmSetTxTonePara(ch, 350, 0, 440, 0), 0);
  const uint64_t from = sim_.SimLineOutLength(0, ch);
  ASSERT_EQ(TqmSendTone(ch, 1), 0);  // busy: 43 ticks on, 43 off
  Ticks(ch, 300);
  ASSERT_EQ(TqmStopSendTone(ch), 0);
  Ticks(ch, 20);
  const std::vector<int16_t> out = vxqtest::LineOutSamples(sim_, 0, ch, from);
  const std::vector<size_t> starts = vxqtest::BurstStarts(out);
  ASSERT_EQ(starts.size(), 4u);
  for (size_t i = 1; i < starts.size(); ++i) EXPECT_EQ(starts[i] - starts[i - 1], 86u * 64);
  EXPECT_GT(BandRms(out, 350), 1000);
  EXPECT_GT(BandRms(out, 440), 1000);
  EXPECT_LT(BandRms(out, 800), 100);
  // After the stop the line is quiet.
  EXPECT_TRUE(vxqtest::BurstStarts(std::vector<int16_t>(out.end() - 15 * 64, out.end())).empty());
}

}  // namespace
