// Pre-recording on a recording line of the simulated board: once the line
// is off hook the board records into the ring, and a recording to file then
// begins with the last insert-time milliseconds of it. The board's record
// log tells what it recorded; the file must be the tail of that log from
// the first inserted byte on, in each place the insert can begin.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/play_fixture.h"
#include "voice/record_engine.h"
#include "vxq_j8/vxq_j8.h"

namespace {

using vxqtest::Bytes;
using vxqtest::LastErrText;
using vxqtest::ReadBytes;

constexpr uint8_t kOffHook = 12;  // raw voltage at or below the hang-up voltage
constexpr uint32_t kRing = 16384;
constexpr uint32_t kInsert = 4000;  // 500 ms of A-law

class PrerecordTest : public vxqtest::PlayTest {
 protected:
  PrerecordTest() : PlayTest("prerec") {}

  void Start(const std::string& keys) {
    ASSERT_NO_FATAL_FAILURE(StartDriver(
        {.system = "RecordBufSize=16384\n" + keys,
         .boards = "[BoardId=0]\nBoardModel=VXQ-AT8\n\n[AppChToBoardChTable]\nTotalAppCh=8\nAppCh[0]=0,0..7\n"
                   "\n[HwSimBoard=0]\nPreset=RecordingLine\nChannels=8\n"},
        SIM_TICK_MANUAL));
    PollEvents();
    Bytes noise(60000);
    uint32_t x = 99;
    for (uint8_t& b : noise) b = uint8_t((x = x * 1103515245 + 12345) >> 16);
    ASSERT_EQ(sim_.SimSourceBytes(0, 0, noise.data(), uint32_t(noise.size()), 1), 0);
  }

  // The line off hook from now on, until the call state says so.
  void OffHook() {
    const uint8_t pair[2] = {kOffHook, 0};
    ASSERT_EQ(sim_.SimLineScript(0, 0, pair, 1, 1), 0);
    for (int i = 0; i < 100 && TqmGetChState(0) != S_CALL_PICKUPED; ++i) StepTicks(0, 1);
    ASSERT_EQ(TqmGetChState(0), S_CALL_PICKUPED);
  }

  uint64_t Recorded() {
    SimMediaStatus st{};
    EXPECT_EQ(sim_.SimGetMediaStatus(0, 0, &st), 0);
    return st.recorded;
  }
  uint64_t LogLength() { return sim_.SimRecordedLength(0, 0); }
  Bytes Log(uint64_t from, uint64_t length) {
    Bytes b(length);
    b.resize(sim_.SimRecordedRead(0, 0, from, b.data(), uint32_t(b.size())));
    return b;
  }
};

TEST_F(PrerecordTest, TheAudioFromBeforeTheStartLeadsTheFileInEachInsertCase) {
  ASSERT_NO_FATAL_FAILURE(Start("PrerecordEnable=1\nPrerecordMode=1\nPrerecordInsertTime=500\nPrerecordCodec=6\n"));
  ASSERT_NO_FATAL_FAILURE(OffHook());
  // Ticks of 64 bytes: the board's offset R mod 16384 when the file starts.
  struct Case {
    const char* what;
    uint32_t ticks;
    uint32_t state;  // the half state the start leaves
  } cases[] = {
      {"all of it (R <= B)", 40, vxq::REC_HALF_FIRST},                 // R 2560
      {"from the first half, O < H", 94, vxq::REC_HALF_PRE_TO_HALF},   // O 6016, insert start 2016
      {"from the first half, O >= H", 157, vxq::REC_HALF_SECOND},      // O 10048, insert start 6048, written at once
      {"from the second half", 219, vxq::REC_HALF_PRE_TO_END},         // O 14016, insert start 10016
      {"across the ring's end", 287, vxq::REC_HALF_FIRST},             // O 2112 after a wrap, insert start 14496
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A file recording's end arms pre-recording again: it starts afresh.
    StepTicks(0, 1);
    ASSERT_NE(Ch(0)->LineVoltage.Prerecord.Running, 0u);
    const uint64_t begin = LogLength() - Recorded();
    for (uint32_t t = 1; t < c.ticks; t += 8) TicksThenPass(std::min(8u, c.ticks - t));
    const uint64_t r = Recorded();
    const std::string f = Path("pre" + std::to_string(n++) + ".wav");
    ASSERT_EQ(TqmRecToFile(0, f.c_str(), 6, 0, 100000, 0, 0), 0) << LastErrText();
    EXPECT_EQ(Ch(0)->LineVoltage.Prerecord.Running, 0u);
    EXPECT_EQ(Ch(0)->Record.RecHalfState, c.state);
    for (int i = 0; i < 20; ++i) TicksThenPass(8);
    ASSERT_EQ(TqmStopRecToFile(0), 0);
    const uint64_t end = LogLength();
    const Bytes file = ReadBytes(f);
    const uint64_t first = begin + (r > kInsert ? r - kInsert : 0);
    ASSERT_EQ(file.size(), 58 + (end - first)) << "R=" << r;
    EXPECT_EQ(Bytes(file.begin() + 58, file.end()), Log(first, end - first));
  }
}

TEST_F(PrerecordTest, ALimitInsideTheInsertedAudioEndsTheStartAtOnce) {
  ASSERT_NO_FATAL_FAILURE(Start("PrerecordEnable=1\nPrerecordMode=1\nPrerecordInsertTime=500\nPrerecordCodec=6\n"));
  ASSERT_NO_FATAL_FAILURE(OffHook());
  for (int i = 0; i < 20; ++i) TicksThenPass(8);
  const uint64_t r = Recorded();
  const uint64_t first = LogLength() - kInsert;
  ASSERT_GT(r, kInsert);
  const std::string f = Path("short.wav");
  EXPECT_EQ(TqmRecToFile(0, f.c_str(), 6, 0, 1000, 0, 0), -1);
  EXPECT_EQ(LastErrText(), "Record operation end for reach appointed time or bytes!");
  EXPECT_EQ(TqmCheckRecord(0), TQM_RECEND_LIMIT);
  EXPECT_EQ(TqmGetRecType(0), TQM_REC_NONE);
  const Bytes file = ReadBytes(f);
  ASSERT_EQ(file.size(), 58u + 1000);
  EXPECT_EQ(Bytes(file.begin() + 58, file.end()), Log(first, 1000));
}

TEST_F(PrerecordTest, SettingsAreCheckedStoredAndReadBack) {
  ASSERT_NO_FATAL_FAILURE(Start("PrerecordEnable=0\n"));
  uint32_t mode = 9, format = 9;
  uint16_t time = 9;
  EXPECT_EQ(TqmGetPrerecordState(0, &mode, &time, &format), 0);
  EXPECT_EQ(mode, 9u);
  EXPECT_EQ(TqmSetPrerecord(0, 1, 2, 500, 6), -1);
  EXPECT_EQ(LastErrText(), "Invalid pre-record mode! mode=2");
  EXPECT_EQ(TqmSetPrerecord(0, 1, 1, 1025, 6), -1);
  EXPECT_EQ(LastErrText(), "Invalid insert-time for pre-record ! InsertTime=1025");
  EXPECT_EQ(TqmSetPrerecord(0, 1, 1, 500, 49), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 7);
  EXPECT_EQ(TqmSetPrerecord(0, 0, 2, 500, 6), 0) << LastErrText();
  EXPECT_EQ(TqmSetPrerecord(0, 1, 1, 250, 7), 0) << LastErrText();
  EXPECT_EQ(TqmGetPrerecordState(0, &mode, &time, &format), 1);
  EXPECT_EQ(mode, 1u);
  EXPECT_EQ(time, 250u);
  EXPECT_EQ(format, 7u);
  EXPECT_EQ(Ch(0)->LineVoltage.Prerecord.InsertBytes, 2000u);

  // Pre-recording u-law now: a file of another format is refused.
  ASSERT_NO_FATAL_FAILURE(OffHook());
  StepTicks(0, 2);
  ASSERT_NE(Ch(0)->LineVoltage.Prerecord.Running, 0u);
  EXPECT_EQ(TqmRecToFile(0, Path("x.wav").c_str(), 6, 0, 1000, 0, 0), -1);
  EXPECT_EQ(LastErrText(), "Inconsistent format! pre-record format=7, format=6, ch=0!");
  EXPECT_EQ(TqmGetLastErrCode(), 7);
}

}  // namespace
