// Each recording and each play through the codec module holds only its own
// stream: GSM recorded twice and played twice on one channel, the second
// file judged by sox against its own source; and MP3 plays as long as the
// file and no longer, whatever the play buffer's size, judged by length and
// by SNR against mpg123's decoding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/play_fixture.h"
#include "vxq_j8/vxq_j8.h"

namespace {

using vxqtest::Bytes;
using vxqtest::LastErrText;

class VoiceStreamTest : public vxqtest::PlayTest {
 protected:
  VoiceStreamTest() : PlayTest("vstream") {}

  // Ticks and timer passes until the channel records no more.
  void RecordToEnd(int32_t ch) {
    for (uint32_t t = 0; t < 4000 && TqmGetRecType(ch) != TQM_REC_NONE; t += 8) TicksThenPass(8);
    ASSERT_EQ(TqmGetRecType(ch), TQM_REC_NONE);
    Settle();
  }

  // A file as sox decodes it, 16-bit samples.
  std::vector<int16_t> Decoded(const std::string& file) {
    Tool("sox {" + file + "} -t s16 -r 8000 -c 1 {" + file + ".s16}");
    return vxqtest::S16Of(vxqtest::ReadBytes(Path(file + ".s16")));
  }
  // What the board played onto channel 0's line since `from`, as sox reads u-law.
  std::vector<int16_t> Line(uint64_t from, const std::string& name) {
    vxqtest::WriteBytes(Path(name + ".ul"), Sink(0, from));
    Tool("sox -t ul -r 8000 -c 1 {" + name + ".ul} -t s16 {" + name + ".s16}");
    return vxqtest::S16Of(vxqtest::ReadBytes(Path(name + ".s16")));
  }
};

std::vector<int16_t> Head(const std::vector<int16_t>& s, size_t n) {
  return std::vector<int16_t>(s.begin(), s.begin() + long(std::min(n, s.size())));
}

TEST_F(VoiceStreamTest, ASecondGsmRecordingHoldsNothingOfTheFirst) {
  ASSERT_NO_FATAL_FAILURE(StartPlay(40960, true));
  Tool("sox -n -r 8000 -c 1 -b 16 -e signed {tone.wav} synth 2 sine 1000 vol 0.5");
  ASSERT_EQ(sim_.SimSourceFile(0, 0, Path("tone.wav").c_str(), SIM_SOURCE_SAMPLES, 44, 1), 0);
  // One second of the tone, then a second of a silent line, both by the module.
  ASSERT_EQ(TqmRecToFile(0, Path("tone_rec.wav").c_str(), 49, 0, 65 * 25, 0, 0), 0) << LastErrText();
  ASSERT_NO_FATAL_FAILURE(RecordToEnd(0));
  ASSERT_EQ(sim_.SimSourceSilence(0, 0), 0);
  ASSERT_EQ(TqmRecToFile(0, Path("quiet_rec.wav").c_str(), 49, 0, 65 * 25, 0, 0), 0) << LastErrText();
  ASSERT_NO_FATAL_FAILURE(RecordToEnd(0));
  const std::vector<int16_t> tone = Decoded("tone_rec.wav");
  const std::vector<int16_t> quiet = Decoded("quiet_rec.wav");
  ASSERT_EQ(quiet.size(), 8000u);
  EXPECT_GT(vxqtest::Rms(tone), 5000);
  // The first 100 ms are as silent as the rest: no tail of the tone.
  EXPECT_LT(vxqtest::Rms(Head(quiet, 800)), 400) << "the second file starts with the first's audio";
  EXPECT_LT(vxqtest::Rms(quiet), 400);
}

TEST_F(VoiceStreamTest, ASecondGsmPlayStartsWithAFreshDecoder) {
  ASSERT_NO_FATAL_FAILURE(StartPlay(40960, true));
  ASSERT_NO_FATAL_FAILURE(MakeSource());
  Tool("sox {src.wav} -e gsm-full-rate {first.wav}");
  Tool("sox -n -r 8000 -c 1 -b 16 -e signed {other.wav} synth 3 sine 2500-400 sine 700 vol 0.4");
  Tool("sox {other.wav} -e gsm-full-rate {second.wav}");
  for (const char* file : {"first.wav", "second.wav"}) {
    SCOPED_TRACE(file);
    const uint64_t from = sim_.SimSinkLength(0, 0);
    ASSERT_EQ(TqmPlayFile(0, Path(file).c_str(), -1, 0, -1), 0) << LastErrText();
    EXPECT_EQ(PlayToEnd(0), std::vector<uint32_t>{TQM_CHKPLAY_NORMAL_END});
    const std::vector<int16_t> want = Decoded(file);
    const std::vector<int16_t> got = Line(from, std::string(file) + ".line");
    ASSERT_EQ(got.size(), want.size());
    // u-law on the line against sox's own decoding of the file, from the first sample on.
    EXPECT_GT(vxqtest::SnrDb(Head(want, 1600), Head(got, 1600)), 30);
    EXPECT_GT(vxqtest::SnrDb(want, got), 30);
  }
}

struct Mp3Case {
  const char* name;
  uint32_t playBufSize;
  int kbps;
};
void PrintTo(const Mp3Case& c, std::ostream* os) { *os << c.name; }

class Mp3PlayLengthTest : public VoiceStreamTest, public testing::WithParamInterface<Mp3Case> {};

TEST_P(Mp3PlayLengthTest, AnMp3PlaysForItsOwnLengthWithoutGaps) {
  const Mp3Case& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartPlay(c.playBufSize, true));
  ASSERT_NO_FATAL_FAILURE(MakeSource(3.17));
  Tool("lame --quiet -m m -b " + std::to_string(c.kbps) + " {src.wav} {f.mp3}");
  Tool("mpg123 -q -m -r 8000 -e s16 -s {f.mp3} > {f.s16}");
  const std::vector<int16_t> want = vxqtest::S16Of(vxqtest::ReadBytes(Path("f.s16")));
  ASSERT_EQ(TqmPlayFile(0, Path("f.mp3").c_str(), 85, 0, -1), 0) << LastErrText();
  uint32_t playedMs = 0;
  for (uint32_t t = 0; t < 20000 && TqmGetPlayType(0) != TQM_PLAY_IDLE; t += 8) {
    playedMs = std::max(playedMs, TqmGetPlayedTime(0));
    TicksThenPass(8);
  }
  Settle();
  EXPECT_EQ(PlayEnds(0), std::vector<uint32_t>{TQM_CHKPLAY_NORMAL_END});
  const std::vector<int16_t> got = Line(0, "line");
  EXPECT_NEAR(double(got.size()), double(want.size()), 1152) << "samples on the line";
  EXPECT_NEAR(double(playedMs), 3170, 200);
  EXPECT_GT(vxqtest::SnrDb(want, got), 25);
}

INSTANTIATE_TEST_SUITE_P(Buffers, Mp3PlayLengthTest,
                         testing::Values(Mp3Case{"Default8k", 131072, 8}, Mp3Case{"Default16k", 131072, 16},
                                         Mp3Case{"Small8k", 32768, 8}, Mp3Case{"Smallest8k", 4096, 8}),
                         [](const testing::TestParamInfo<Mp3Case>& info) { return std::string(info.param.name); });

}  // namespace
