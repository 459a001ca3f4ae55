// The voice index on the simulated board: "ZkIndex.ini" read at start-up
// (and its refusals), segments loaded driver-wide and per channel, index
// strings and lists played back to back, and segments held while they play.
// Segment files are made by sox; what the line carries is compared with
// what sox reads of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/play_fixture.h"
#include "voice/codec.h"
#include "vxq_j8/vxq_j8.h"

namespace {

using vxqtest::Bytes;
using vxqtest::LastErrText;

class IndexPlayTest : public vxqtest::PlayTest {
 protected:
  IndexPlayTest() : PlayTest("idxplay") {}

  void SetUp() override {
    PlayTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(Tool("sox -n -r 8000 -c 1 -e a-law -t al {seg12.al} synth 0.3 sine 500 vol 0.4"));
    ASSERT_NO_FATAL_FAILURE(Tool("sox -n -r 8000 -c 1 -e a-law -t al {seg7.al} synth 0.2 sine 900 vol 0.4"));
    ASSERT_NO_FATAL_FAILURE(Tool("sox -n -r 8000 -c 1 -e u-law {hello.wav} synth 0.25 sine 700 vol 0.4"));
    ASSERT_NO_FATAL_FAILURE(Tool("sox -n -r 8000 -c 1 -e a-law -t al {own12.al} synth 0.15 sine 1300 vol 0.4"));
  }

  std::string Index(const std::string& body) { return dir_.Write("ZkIndex.ini", body); }

  std::string GoodIndex() {
    return Index("[System]\nMaxIndexSeg=16\n\n[SegNo=12]\nFileName=" + Path("seg12.al") +
                 "\nCodecFormat=6\n\n[SegNo=3]\nFileName=" + Path("hello.wav") +
                 "\nAlias=hello\n\n[SegNo=5]\nFileName=\n\n[SegNo=7]\nFileName=" + Path("seg7.al") + "\n");
  }

  void Start(const std::string& index, const std::string& extra = "") {
    ASSERT_NO_FATAL_FAILURE(StartDriver({.system = "PlayBufSize=4096\n" + extra, .boards = vxqtest::kPlayBoard},
                                        SIM_TICK_MANUAL, index.c_str()));
    PollEvents();
  }

  Bytes Alaw(const std::string& file) { return vxqtest::ReadBytes(Path(file)); }
  Bytes HelloAlaw() {
    Bytes b = RawOf("hello.wav", "ul");
    vxq::ConvertSamples(b.data(), b.size(), vxq::CONV_ULAW_TO_ALAW);
    return b;
  }
  static Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  }
};

TEST_F(IndexPlayTest, AnIndexStringPlaysItsSegmentsBackToBackAndAChannelsOwnSegmentWins) {
  ASSERT_NO_FATAL_FAILURE(Start(GoodIndex()));
  EXPECT_EQ(TqmGetTotalIndexSeg(), 16);
  struct Case {
    const char* text;
    Bytes want;
  } cases[] = {
      {"12,hello,7", Cat({Alaw("seg12.al"), HelloAlaw(), Alaw("seg7.al")})},
      {",,3,", HelloAlaw()},
      {"12abc", Alaw("seg12.al")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const uint64_t from = sim_.SimSinkLength(0, 0);
    ASSERT_EQ(TqmPlayIndexString(0, c.text), 0) << LastErrText();
    EXPECT_EQ(TqmGetPlayType(0), TQM_PLAY_INDEX);
    EXPECT_EQ(PlayToEnd(0), std::vector<uint32_t>{TQM_CHKPLAY_NORMAL_END}) << "one end for the whole string";
    EXPECT_TRUE(Sink(0, from) == c.want);
  }
  // The channel's own segment 12 wins until it is freed.
  ASSERT_EQ(TqmLoadChIndexData(0, 12, "", 6, Path("own12.al").c_str(), 0, -1), 0) << LastErrText();
  for (const Bytes& want : {Alaw("own12.al"), Alaw("seg12.al")}) {
    const uint64_t from = sim_.SimSinkLength(0, 0);
    ASSERT_EQ(TqmPlayIndexString(0, "12"), 0) << LastErrText();
    EXPECT_EQ(PlayToEnd(0), std::vector<uint32_t>{TQM_CHKPLAY_NORMAL_END});
    EXPECT_TRUE(Sink(0, from) == want);
    ASSERT_EQ(TqmFreeChIndexData(0, 12), 0);
  }
  const uint16_t list[] = {7, 12};
  const uint64_t from = sim_.SimSinkLength(0, 0);
  ASSERT_EQ(TqmPlayIndexList(0, 2, list), 0) << LastErrText();
  EXPECT_EQ(PlayToEnd(0), std::vector<uint32_t>{TQM_CHKPLAY_NORMAL_END});
  EXPECT_TRUE(Sink(0, from) == Cat({Alaw("seg7.al"), Alaw("seg12.al")}));
}

TEST_F(IndexPlayTest, BadStringsAndLoadsAreRefusedWithTheirTexts) {
  ASSERT_NO_FATAL_FAILURE(Start(GoodIndex()));
  struct Case {
    const char* text;
    std::string error;
  } strings[] = {
      {"", "No index segment found!"},
      {",", "No index segment found!"},
      {" 12", "Invalid index alias! alias=\" 12\""},
      {"5", "Voice data for specified segment not loaded! SegNo=5"},
      {"16", "Invalid index-segment-number! SegNo=16!"},
      {"12,nobody", "Invalid index alias! alias=\"nobody\""},
  };
  for (const Case& c : strings) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TqmPlayIndexString(0, c.text), -1);
    EXPECT_EQ(LastErrText(), c.error);
    EXPECT_EQ(TqmGetPlayType(0), TQM_PLAY_IDLE);
  }
  struct Load {
    uint16_t seg;
    const char* alias;
    std::string file;
    std::string error;
  } loads[] = {
      {1, "abcdefghijklmnopqrstu", Path("seg7.al"), "Length of alias must less than 21 !"},
      {1, "hello", Path("seg7.al"), "Alias already exists! alias=\"hello\""},
      {12, "", Path("seg7.al"), "Index data already exists, free it first! SegNo=12"},
      {16, "", Path("seg7.al"), "Invalid index-segment-number! SegNo=16!"},
      {1, "", Path("none.al"), ""},
  };
  for (const Load& l : loads) {
    SCOPED_TRACE(l.error);
    EXPECT_EQ(TqmLoadIndexData(l.seg, l.alias, 6, l.file.c_str(), 0, -1), -1);
    if (!l.error.empty()) {
      EXPECT_EQ(LastErrText(), l.error);
    }
  }
  EXPECT_EQ(TqmLoadIndexData(1, "twenty-characters-ok", 6, Path("seg7.al").c_str(), 0, -1), 0) << LastErrText();
  EXPECT_EQ(TqmPlayIndexString(0, "twenty-characters-ok"), 0) << LastErrText();
  EXPECT_EQ(PlayToEnd(0), std::vector<uint32_t>{TQM_CHKPLAY_NORMAL_END});
  // A list longer than the play list may hold.
  const std::string many = [] {
    std::string s = "12";
    for (int i = 0; i < 256; ++i) s += ",12";
    return s;
  }();
  EXPECT_EQ(TqmPlayIndexString(0, many.c_str()), -1);
  EXPECT_EQ(LastErrText(), "Total index segments must less than or equal to 256!");
  EXPECT_EQ(TqmStopPlayIndex(0), -1);
  EXPECT_EQ(LastErrText(), "Channel is not playing index!");
}

TEST_F(IndexPlayTest, ASegmentHeldByAPlayCannotBeFreedEvenByMoreThan255Positions) {
  // 300 positions of one segment: a count of 8 bits would wrap to 44.
  ASSERT_NO_FATAL_FAILURE(Start(GoodIndex(), "MaxPlayIndexList=400\n"));
  std::vector<uint16_t> list(300, 7);
  ASSERT_EQ(TqmPlayIndexList(0, uint16_t(list.size()), list.data()), 0) << LastErrText();
  ASSERT_EQ(TqmPlayIndexString(1, "7"), 0) << LastErrText();
  ASSERT_EQ(TqmStopPlayIndex(1), 0);
  EXPECT_EQ(TqmFreeIndexData(7), -1);
  EXPECT_EQ(LastErrText(), "Index data is in use, stop it first! SegNo=7!");
  EXPECT_EQ(TqmSetMaxIdxSeg(10), -1);
  EXPECT_EQ(LastErrText(), "Fata error: some segment is in use! SegNo=7");
  TicksThenPass(40);
  ASSERT_EQ(TqmStopPlayIndex(0), 0);
  Settle();
  EXPECT_EQ(PlayEnds(0), std::vector<uint32_t>{TQM_CHKPLAY_APPLICATION_END});
  EXPECT_EQ(TqmFreeIndexData(7), 0);
  EXPECT_EQ(TqmSetMaxIdxSeg(0), -1);
  EXPECT_EQ(LastErrText(), "Invalid parameter: MaxIdxSeg=0!");
  ASSERT_EQ(TqmSetMaxIdxSeg(10), 0);
  EXPECT_EQ(TqmGetTotalIndexSeg(), 10);
  EXPECT_EQ(TqmPlayIndexString(0, "3"), -1) << "a resize frees every segment";
  EXPECT_EQ(LastErrText(), "Voice data for specified segment not loaded! SegNo=3");
}

TEST_F(IndexPlayTest, TheIndexFileIsCheckedAtStartUp) {
  struct Case {
    const char* name;
    std::string body;  // empty: no file
    std::string error;
  } cases[] = {
      {"missing file", "", "Index config-file not found! file name="},
      {"MaxIndexSeg too large", "[System]\nMaxIndexSeg=70000\n",
       "Error loading index config-file: MaxIndexSeg=70000 out of range!"},
      {"a segment's file missing", "[System]\nMaxIndexSeg=4\n[SegNo=2]\nFileName=/nonexistent/x.al\n",
       "Error opening file: FileName=\"/nonexistent/x.al"},
      {"an alias too long", "[System]\nMaxIndexSeg=4\n[SegNo=2]\nFileName=" + Path("seg7.al") +
                                "\nAlias=abcdefghijklmnopqrstuvwxyz\n",
       "Length of alias must less than 21 !"},
      {"a start beyond the data", "[System]\nMaxIndexSeg=4\n[SegNo=2]\nFileName=" + Path("seg7.al") +
                                      "\nStartOffset=1600\n",
       "Invalid parameter: StartPos=1600, FileDataSize=1600!"},
  };
  const std::string cfg = WriteConfig({.system = "PlayBufSize=4096\n", .boards = vxqtest::kPlayBoard});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string idx = c.body.empty() ? Path("absent.ini") : Index(c.body);
    EXPECT_EQ(TqmStartCti(cfg.c_str(), idx.c_str()), -1);
    EXPECT_EQ(LastErrText().substr(0, c.error.size()), c.error);
  }
  // No segments: the driver starts without an index.
  ASSERT_EQ(TqmStartCti(cfg.c_str(), Index("[System]\nMaxIndexSeg=0\n").c_str()), 0) << LastErrText();
  EXPECT_EQ(TqmGetTotalIndexSeg(), 0);
  EXPECT_EQ(TqmGetLastErrCode(), 4);
  EXPECT_EQ(TqmPlayIndexString(0, "1"), -1);
  EXPECT_EQ(LastErrText(), "Index operation is unavailable!");
  TqmCloseCti();
}

}  // namespace
