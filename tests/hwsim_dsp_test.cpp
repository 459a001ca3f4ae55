// The simulated board's DSP on its own, driven as the driver drives it:
// DTMF digits of command 19 on the line with their on and off times (what
// multimon-ng decodes from the sink and the line-out), the tone of command
// 7 in frequency and cadence (measured with sox), and the receivers: DTMF
// and Bell MF made by sox in the line source come back as messages 4 and
// 64, and a receiver switched off or absent hears nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/dtmf_tools.h"
#include "tests/support/hwsim_client.h"
#include "tests/support/ini_fixture.h"
#include "tests/support/media_tools.h"
#include "tests/support/sim_board_fixture.h"

namespace {

using vxqtest::Bytes;
using vxqtest::HwSimClient;

using Msg = vxqtest::SimMsg;

// The data bytes of the messages of one type, in order.
std::string DataOf(const std::vector<Msg>& msgs, uint8_t type) {
  std::string s;
  for (const Msg& m : msgs) {
    if (m.type == type && !m.data.empty()) s += char(m.data[0]);
  }
  return s;
}

size_t CountOf(const std::vector<Msg>& msgs, uint8_t type) {
  size_t n = 0;
  for (const Msg& m : msgs) n += m.type == type ? 1 : 0;
  return n;
}

void PutU32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

class HwSimDsp : public vxqtest::SimBoardTest {
 protected:
  // Command 7: gain and frequency of both oscillators, on and off ticks.
  void StartTone(uint16_t ch, uint32_t gain1, uint32_t f1, uint32_t gain2, uint32_t f2, uint32_t on, uint32_t off) {
    Bytes d;
    for (uint32_t v : {gain1, f1, gain2, f2, on, off}) PutU32(d, v);
    ASSERT_EQ(1, Send(7, ch, d));
  }
  double BandRms(const std::vector<int16_t>& samples, int freq) {
    return vxqtest::BandRms(dir_.Path(), samples, freq);
  }

  vxqtest::TempDir dir_;
};

TEST_F(HwSimDsp, DigitsGoOutWithTheirTimesAndMultimonDecodesThemFromSinkAndLineOut) {
  ASSERT_EQ(0, sim_.SimSetLineCapture(0, 1, 1));
  ASSERT_EQ(1, Send(20, 1, {80, 0, 64, 0}));  // 80 ms on, 64 ms off: 18 ticks a digit
  const std::string digits = "159*#0D";
  const uint8_t ids[] = {1, 5, 9, 14, 15, 0, 13};
  for (uint8_t id : ids) ASSERT_EQ(1, Send(19, 1, {id}));
  SimLineDspStatus st{};
  ASSERT_EQ(0, sim_.SimGetLineDspStatus(0, 1, &st));
  EXPECT_EQ(st.digits_waiting, 7u);
  // One message 3 per digit, each after its 18 ticks.
  for (size_t i = 0; i < digits.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(CountOf(Ticks(17), 3), 0u);
    EXPECT_EQ(CountOf(Ticks(1), 3), 1u);
  }
  ASSERT_EQ(0, sim_.SimGetLineDspStatus(0, 1, &st));
  EXPECT_EQ(st.digits_waiting, 0u);
  EXPECT_EQ(st.digits_sent, 7u);
  // The sink holds the digits with their off times, A-law, nothing else.
  EXPECT_EQ(sim_.SimSinkLength(0, 1), uint64_t(7 * 144 * 8));
  EXPECT_EQ(sim_.SimSinkCodecAt(0, 1, 0), 6);
  EXPECT_EQ(vxqtest::SinkDigits(sim_, dir_.Path(), 0, 1), digits);
  const std::vector<int16_t> out = vxqtest::LineOutSamples(sim_, 0, 1);
  EXPECT_EQ(vxqtest::DecodeDtmf(dir_.Path(), out), digits);
  // Each digit's tone starts 144 ms after the one before.
  const std::vector<size_t> starts = vxqtest::BurstStarts(out);
  ASSERT_EQ(starts.size(), 7u);
  for (size_t i = 1; i < starts.size(); ++i) EXPECT_EQ(starts[i] - starts[i - 1], 144u * 8);
  // Other channels stay silent.
  EXPECT_EQ(sim_.SimSinkLength(0, 2), 0u);
}

TEST_F(HwSimDsp, AnUnknownDigitOrTheBoardsOwnEndStopsTheSendingWithMessage40) {
  ASSERT_EQ(1, Send(19, 2, {3}));
  ASSERT_EQ(1, Send(19, 2, {4}));
  Ticks(2);
  EXPECT_EQ(1, sim_.SimEndDtmfSend(0, 2));
  std::vector<Msg> seen = Ticks(40);
  EXPECT_EQ(CountOf(seen, 40), 1u);
  EXPECT_EQ(CountOf(seen, 3), 0u);
  EXPECT_EQ(0, sim_.SimEndDtmfSend(0, 2));  // nothing left to end
  ASSERT_EQ(1, Send(19, 2, {16}));           // no such digit
  seen = Ticks(1);
  EXPECT_EQ(CountOf(seen, 40), 1u);
}

TEST_F(HwSimDsp, TheToneHasItsFrequenciesLevelAndCadence) {
  ASSERT_EQ(0, sim_.SimSetLineCapture(0, 3, 1));
  // 350 + 440 Hz at gain 16, 25 ticks on and 25 off.
  StartTone(3, 16, 350, 16, 440, 25, 25);
  Ticks(200);
  const std::vector<int16_t> out = vxqtest::LineOutSamples(sim_, 0, 3);
  ASSERT_EQ(out.size(), 200u * 64);
  EXPECT_EQ(vxqtest::BurstStarts(out), (std::vector<size_t>{0, 3200, 6400, 9600}));
  const double at350 = BandRms(out, 350), at440 = BandRms(out, 440), at600 = BandRms(out, 600);
  // -13 dBm0 a frequency is an RMS of about 3600; half the time on.
  EXPECT_GT(at350, 1500);
  EXPECT_GT(at440, 1500);
  EXPECT_LT(at600, at350 / 10);
  SimLineDspStatus st{};
  ASSERT_EQ(0, sim_.SimGetLineDspStatus(0, 3, &st));
  EXPECT_EQ(st.tone_on, 1);
  EXPECT_EQ(st.tone_freq[1], 440);
  // Gain 128 is 18 dB above gain 16; gain 0 silences its oscillator.
  StartTone(4, 128, 1000, 0, 2000, 0xFFFFFFFF, 0);
  ASSERT_EQ(0, sim_.SimSetLineCapture(0, 4, 1));
  Ticks(50);
  const std::vector<int16_t> loud = vxqtest::LineOutSamples(sim_, 0, 4);
  EXPECT_GT(BandRms(loud, 1000), 5.0 * at350);
  EXPECT_LT(BandRms(loud, 2000), 50);
  // Command 8 ends it with message 39, then the line is quiet.
  ASSERT_EQ(1, Send(8, 3));
  EXPECT_EQ(CountOf(Ticks(1), 39), 1u);
  const uint64_t quietFrom = sim_.SimLineOutLength(0, 3);
  Ticks(10);
  EXPECT_TRUE(vxqtest::BurstStarts(vxqtest::LineOutSamples(sim_, 0, 3, quietFrom)).empty());
}

TEST_F(HwSimDsp, DtmfAndMfInTheLineSourceComeBackAsDigitMessages) {
  // DTMF made by sox, 60 ms on and off.
  const std::vector<int16_t> dtmf = vxqtest::SoxDtmf(dir_.Path(), "14A*#0D9", 60, 60);
  ASSERT_FALSE(dtmf.empty());
  for (int ch : {0, 1, 2}) ASSERT_EQ(0, sim_.SimSourceSamples(0, ch, dtmf.data(), uint32_t(dtmf.size()), 0));
  ASSERT_EQ(1, Send(22, 1));  // channel 1's receiver off
  ASSERT_EQ(0, sim_.SimSetCap(0, 2, 0x04, 0));  // channel 2 cannot receive
  std::vector<Msg> seen = Ticks(uint32_t(dtmf.size() / 64 + 10));
  std::vector<Msg> on0, on1, on2;
  for (const Msg& m : seen) (m.channel == 0 ? on0 : m.channel == 1 ? on1 : on2).push_back(m);
  EXPECT_EQ(DataOf(on0, 4), "14A*#0D9");
  EXPECT_EQ(DataOf(on1, 4), "");
  EXPECT_EQ(DataOf(on2, 4), "");
  // Switched on again, the same sound is heard.
  ASSERT_EQ(1, Send(21, 1));
  ASSERT_EQ(0, sim_.SimSourceSamples(0, 1, dtmf.data(), uint32_t(dtmf.size()), 0));
  EXPECT_EQ(DataOf(Ticks(uint32_t(dtmf.size() / 64 + 10)), 4), "14A*#0D9");

  // Bell MF by sox: KP 1 2 ST (KP 100 ms, the rest 68 ms, 68 ms apart).
  std::vector<int16_t> mf;
  const int pairs[][3] = {{1100, 1700, 100}, {700, 900, 68}, {700, 1100, 68}, {1500, 1700, 68}};
  for (const auto& p : pairs) {
    const std::vector<int16_t> tone = vxqtest::SoxTones(dir_.Path(), p[0], p[1], p[2]);
    mf.insert(mf.end(), tone.begin(), tone.end());
    mf.insert(mf.end(), 68 * 8, 0);
  }
  ASSERT_EQ(0, sim_.SimSourceSamples(0, 3, mf.data(), uint32_t(mf.size()), 0));
  EXPECT_EQ(DataOf(Ticks(uint32_t(mf.size() / 64 + 10)), 64), "");  // no MF receiver yet
  ASSERT_EQ(0, sim_.SimSetValue(0, 3, "MfDetect", 1));
  ASSERT_EQ(0, sim_.SimSourceSamples(0, 3, mf.data(), uint32_t(mf.size()), 0));
  seen = Ticks(uint32_t(mf.size() / 64 + 10));
  EXPECT_EQ(DataOf(seen, 64), "*12#");
  EXPECT_EQ(DataOf(seen, 4), "");  // MF is no DTMF
  // The keypad helpers make what the receivers hear.
  ASSERT_EQ(0, sim_.SimSourceDtmf(0, 5, "2580", 50, 50, -10));
  EXPECT_EQ(DataOf(Ticks(60), 4), "2580");
  EXPECT_EQ(-1, sim_.SimSourceDtmf(0, 5, "1", 0, 50, -10));
  EXPECT_EQ(-1, sim_.SimSourceDtmf(0, 5, nullptr, 50, 50, -10));
}

}  // namespace
