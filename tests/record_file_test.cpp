// Recording to file on the simulated board, with the record/play timer in
// the test's hands. The board records the line source (a sox-made file) and
// keeps every byte it wrote into the ring in its record log: what the file
// holds is checked against that log and, for the headers and durations,
// against soxi and ffprobe.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <mutex>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/play_fixture.h"
#include "voice/play_engine.h"
#include "voice/record_engine.h"
#include "vxq_j8/vxq_j8.h"

namespace {

using vxqtest::Bytes;
using vxqtest::Event;
using vxqtest::LastErrText;
using vxqtest::ReadBytes;
using vxqtest::RunTool;

class RecordFileTest : public vxqtest::PlayTest {
 protected:
  RecordFileTest() : PlayTest("recfile") {}

  void Start(const std::string& extra = "") {
    // Channel 0 also hears voice (capability 13) for the start on voice.
    ASSERT_NO_FATAL_FAILURE(StartDriver(
        {.system = "PlayBufSize=16384\nRecordBufSize=16384\n" + extra,
         .boards = "[BoardId=0]\nBoardModel=VXQ-AT8\n\n[AppChToBoardChTable]\nTotalAppCh=8\nAppCh[0]=0,0..7\n"
                   "\n[HwSimBoard=0]\nPreset=AnalogTrunk\nChannels=8\nCodec=0\nCapsAdd.0=0x0d\n"},
        SIM_TICK_MANUAL));
    PollEvents();
    ASSERT_NO_FATAL_FAILURE(MakeSource(6));
    ASSERT_EQ(sim_.SimSourceFile(0, 0, Path("src.wav").c_str(), SIM_SOURCE_SAMPLES, 44, 1), 0);
  }

  // Ticks and timer passes until the channel records no more (or maxTicks).
  // Ticks stepped one by one (oneByOne) are each serviced with their own
  // count, as the progress events need; in batches a loaded machine may
  // service several with the last count.
  void RecordToEnd(int32_t ch, uint32_t maxTicks = 4000, bool oneByOne = false) {
    for (uint32_t t = 0; t < maxTicks && TqmGetRecType(ch) != TQM_REC_NONE; t += 8) {
      if (!oneByOne) {
        TicksThenPass(8);
        continue;
      }
      for (uint32_t i = 0; i < 8; ++i) StepTicks(0, 1);
      vxq::OnRecPlayTimer(vxqtest::kTestTimerId, 0);
    }
    ASSERT_EQ(TqmGetRecType(ch), TQM_REC_NONE);
    Settle();
  }

  static std::vector<uint32_t> RecordEnds(int32_t ch) {
    std::vector<uint32_t> out;
    for (const Event& e : vxqtest::DrainEvents({E_PROC_RecordEnd}, ch)) out.push_back(e.param);
    return out;
  }

  // What the board wrote into the channel's ring from `from` on.
  Bytes Log(int32_t ch, uint64_t from, uint64_t length) {
    Bytes b(length);
    b.resize(sim_.SimRecordedRead(0, ch, from, b.data(), uint32_t(b.size())));
    return b;
  }
  uint64_t LogLength(int32_t ch) { return sim_.SimRecordedLength(0, ch); }

  std::string Out(const std::string& command) {
    std::string c = command;
    for (size_t at = c.find('{'); at != std::string::npos; at = c.find('{')) {
      const size_t end = c.find('}', at);
      c.replace(at, end - at + 1, vxqtest::Quoted(Path(c.substr(at + 1, end - at - 1))));
    }
    const vxqtest::ToolRun r = RunTool(c);
    EXPECT_EQ(r.status, 0) << c;
    return r.out;
  }
  double Seconds(const std::string& file) { return std::stod(Out("soxi -D {" + file + "}")); }
  double ProbeSeconds(const std::string& file) {
    return std::stod(Out("ffprobe -v error -show_entries format=duration -of csv=p=0 {" + file + "}"));
  }
};

Bytes Tail(const Bytes& b, size_t from) { return Bytes(b.begin() + long(std::min(from, b.size())), b.end()); }

TEST_F(RecordFileTest, AByteLimitWritesExactlyTheLimitInEachFormatWithOneEndEvent) {
  ASSERT_NO_FATAL_FAILURE(Start());
  struct Case {
    const char* file;
    int32_t format;
    uint32_t header;   // data start in the file
    uint32_t perSec;   // bytes a second
    const char* sox;   // sox type of the raw data for its own decoding
  } cases[] = {
      {"a.wav", 6, 58, 8000, "al"},    {"u.wav", 7, 58, 8000, "ul"}, {"p8.wav", 1, 44, 8000, "u8"},
      {"p16.wav", -2, 58, 16000, "s16"}, {"raw.alaw", 6, 0, 8000, nullptr},
  };
  // The recorded time every 200 ms.
  uintptr_t every200ms[TQM_EVSET_COUNT] = {TQM_EVENT_POLLING, 0, 200, 0, 0};
  ASSERT_EQ(TqmSetEvent(E_PROC_RecordFile, 0, 1, every200ms), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    vxqtest::DrainEvents({E_PROC_RecordFile}, 0);
    const uint32_t limit = c.perSec * 3 / 2 + 2;  // beyond a half, not a multiple of it
    const uint64_t from = LogLength(0);
    ASSERT_EQ(TqmRecToFile(0, Path(c.file).c_str(), c.format, 0, limit, 0, 0), 0) << LastErrText();
    EXPECT_EQ(TqmGetRecType(0), TQM_REC_FILE);
    const bool first = c.format == 6 && c.header != 0;
    ASSERT_NO_FATAL_FAILURE(RecordToEnd(0, 4000, first));
    std::vector<uint32_t> progress, ends;
    for (const Event& e : vxqtest::DrainEvents({E_PROC_RecordFile, E_PROC_RecordEnd}, 0)) {
      (e.code == E_PROC_RecordEnd ? ends : progress).push_back(e.param);
    }
    EXPECT_EQ(ends, std::vector<uint32_t>{TQM_RECEND_LIMIT});
    EXPECT_EQ(TqmCheckRecord(0), TQM_RECEND_LIMIT);
    EXPECT_EQ(TqmChkRecToFile(0), 0);
    if (first) {
      ASSERT_GE(progress.size(), 6u);
      EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
      // Every 200 ms from the start, the board a tick or two ahead.
      EXPECT_NEAR(double(progress[4]), 1000.0, 32.0);
    }
    const Bytes file = ReadBytes(Path(c.file));
    ASSERT_EQ(file.size(), c.header + limit);
    // The data are the board's own bytes, as recorded.
    EXPECT_EQ(Tail(file, c.header), Log(0, from, limit));
    if (c.header != 0) {
      EXPECT_NEAR(Seconds(c.file), double(limit) / c.perSec, 0.001);
      // sox's own reading of the data gives the same bytes again.
      EXPECT_EQ(RawOf(c.file, c.sox), Tail(file, c.header));
    }
  }
}

TEST_F(RecordFileTest, GsmAndMp3ThroughTheModuleHoldTheLineAudio) {
  ASSERT_NO_FATAL_FAILURE(Start("GsmCodecEnable=3\nMp3EncodingBitRate=1\n"));
  // GSM 6.10: the limit in encoded bytes, 65 a block of 40 ms.
  const uint64_t from = LogLength(0);
  ASSERT_EQ(TqmRecToFile(0, Path("g.wav").c_str(), 49, 0, 65 * 60, 0, 0), 0) << LastErrText();
  ASSERT_NO_FATAL_FAILURE(RecordToEnd(0));
  EXPECT_EQ(RecordEnds(0), std::vector<uint32_t>{TQM_RECEND_LIMIT});
  const Bytes gsm = ReadBytes(Path("g.wav"));
  ASSERT_EQ(gsm.size(), 60u + 65 * 60);
  EXPECT_NEAR(Seconds("g.wav"), 2.4, 0.001);
  EXPECT_NEAR(ProbeSeconds("g.wav"), 2.4, 0.01);
  // Decoded by sox, it is the u-law the board recorded, within GSM's reach.
  const Bytes mu = Log(0, from, 8000 * 24 / 10);
  vxqtest::WriteBytes(Path("log.ul"), mu);
  Tool("sox -t ul -r 8000 -c 1 {log.ul} -t s16 {log.s16}");
  Tool("sox {g.wav} -t s16 {g.s16}");
  const auto ref = vxqtest::S16Of(ReadBytes(Path("log.s16")));
  const auto got = vxqtest::S16Of(ReadBytes(Path("g.s16")));
  ASSERT_EQ(got.size(), ref.size());
  EXPECT_GT(vxqtest::SnrDb(ref, got), 6.0);

  // MP3 named ".mp3": an ID3 head, the stream from its first frame header.
  ASSERT_EQ(TqmRecToFile(0, Path("m.mp3").c_str(), 6, 0, 3000, 0, 0), 0) << LastErrText();
  ASSERT_NO_FATAL_FAILURE(RecordToEnd(0));
  EXPECT_EQ(RecordEnds(0), std::vector<uint32_t>{TQM_RECEND_LIMIT});
  const Bytes mp3 = ReadBytes(Path("m.mp3"));
  ASSERT_EQ(mp3.size(), 21u + 3000 + 128);
  EXPECT_EQ(std::string(mp3.begin(), mp3.begin() + 3), "ID3");
  EXPECT_EQ(Bytes(mp3.begin() + 21, mp3.begin() + 25), (Bytes{0xFF, 0xE2, 0x18, 0xC8}));
  EXPECT_EQ(std::string(mp3.end() - 128, mp3.end() - 125), "TAG");
  // 8 kbit/s: 3000 bytes are 3 s, less the part frame at the cut.
  EXPECT_NEAR(ProbeSeconds("m.mp3"), 3.0, 0.2);
  EXPECT_EQ(Out("ffprobe -v error -show_entries stream=sample_rate,channels -of csv=p=0 {m.mp3}"), "8000,1\n");
  // Read-only once it ended, as Mp3IsOnlyRead (default 1) asks.
  struct stat st {};
  ASSERT_EQ(stat(Path("m.mp3").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0222, 0u);
}

TEST_F(RecordFileTest, AppendPauseRestartAndStopAddUpAndRewriteTheHeader) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const std::string f = Path("x.wav");
  const uint64_t first = LogLength(0);
  ASSERT_EQ(TqmRecToFile(0, f.c_str(), 6, 0, 4000, 0, 0), 0) << LastErrText();
  ASSERT_NO_FATAL_FAILURE(RecordToEnd(0));
  RecordEnds(0);
  const Bytes before = ReadBytes(f);
  ASSERT_EQ(before.size(), 58u + 4000);

  // Continued after its data; the format comes from the file (u-law asked).
  const uint64_t second = LogLength(0);
  ASSERT_EQ(TqmRecToFile(0, f.c_str(), 7, 0xFFFFFFFF, 100000, 0, 0), 0) << LastErrText();
  TicksThenPass(100);
  ASSERT_EQ(TqmPauseRecToFile(0), 0) << LastErrText();
  EXPECT_EQ(TqmPauseRecToFile(0), -1);
  EXPECT_STREQ(LastErrText().c_str(), "Channel recording process already paused!");
  EXPECT_EQ(TqmChkRecToFile(0), 2);
  Settle();
  EXPECT_EQ(RecordEnds(0), std::vector<uint32_t>{TQM_RECEND_PAUSED_BOARD});
  const uint32_t pausedMs = TqmGetRecTime(0);
  EXPECT_NEAR(double(pausedMs), 800.0, 16.0);
  const uint64_t segment1 = LogLength(0) - second;
  TicksThenPass(50);  // nothing of this goes into the file
  const uint64_t third = LogLength(0);
  ASSERT_EQ(TqmRestartRecToFile(0), 0) << LastErrText();
  EXPECT_EQ(TqmRestartRecToFile(0), -1);
  EXPECT_STREQ(LastErrText().c_str(), "Recording process not paused!");
  TicksThenPass(60);
  ASSERT_EQ(TqmStopRecToFile(0), 0);
  EXPECT_EQ(TqmStopRecToFile(0), -1);
  EXPECT_STREQ(LastErrText().c_str(), "channel is not recording To File!");
  Settle();
  EXPECT_EQ(RecordEnds(0), std::vector<uint32_t>{TQM_RECEND_APPLICATION});
  const uint64_t segment2 = LogLength(0) - third;
  EXPECT_NEAR(double(TqmGetRecTime(0)), double(segment1 + segment2) / 8, 2.0);

  const Bytes after = ReadBytes(f);
  ASSERT_EQ(after.size(), 58u + 4000 + segment1 + segment2);
  EXPECT_EQ(Bytes(after.begin() + 58, after.begin() + 58 + 4000), Log(0, first, 4000));
  Bytes expected = Log(0, second, segment1);
  const Bytes more = Log(0, third, segment2);
  expected.insert(expected.end(), more.begin(), more.end());
  EXPECT_EQ(Tail(after, 58 + 4000), expected);
  EXPECT_NEAR(Seconds("x.wav"), double(4000 + segment1 + segment2) / 8000, 0.001);

  // Start position 0 keeps the header and overwrites the data.
  ASSERT_EQ(TqmRecToFile(0, f.c_str(), 6, 0, 800, 0, 0), 0) << LastErrText();
  ASSERT_NO_FATAL_FAILURE(RecordToEnd(0));
  EXPECT_EQ(ReadBytes(f).size(), 58u + 800);
  EXPECT_NEAR(Seconds("x.wav"), 0.1, 0.001);
}

TEST_F(RecordFileTest, TailTruncationStopsAtTheHeaderOfTheFormat) {
  ASSERT_NO_FATAL_FAILURE(Start("GsmCodecEnable=3\n"));
  ASSERT_EQ(TqmSetTruncateTail(0, 100), 0);
  EXPECT_EQ(TqmGetTruncateTailTime(0), 100u);
  ASSERT_EQ(TqmRecToFile(0, Path("t.wav").c_str(), 6, 0, 100000, 0, 0), 0) << LastErrText();
  TicksThenPass(80);
  ASSERT_EQ(TqmStopRecToFile(0), 0);
  const uint32_t kept = uint32_t(ReadBytes(Path("t.wav")).size()) - 58;
  EXPECT_EQ(kept % 8, 0u);
  EXPECT_NEAR(Seconds("t.wav"), double(kept) / 8000, 0.001);

  // Longer than the audio: back to the header, an ID3 head of 21 bytes included.
  ASSERT_EQ(TqmSetTruncateTail(0, 60000), 0);
  for (const char* name : {"short.wav", "short.mp3", "short.alaw"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(TqmRecToFile(0, Path(name).c_str(), 6, 0, 100000, 0, 0), 0) << LastErrText();
    TicksThenPass(40);
    ASSERT_EQ(TqmStopRecToFile(0), 0);
  }
  EXPECT_EQ(ReadBytes(Path("short.wav")).size(), 58u);
  EXPECT_EQ(Seconds("short.wav"), 0.0);
  const Bytes mp3 = ReadBytes(Path("short.mp3"));
  ASSERT_EQ(mp3.size(), 21u + 128);
  EXPECT_EQ(std::string(mp3.begin(), mp3.begin() + 3), "ID3");
  EXPECT_EQ(ReadBytes(Path("short.alaw")).size(), 0u);
}

TEST_F(RecordFileTest, AFailedWriteEndsWithReason6KeepingTheDataAndAValidHeader) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const std::string f = Path("full.wav");
  ASSERT_EQ(TqmRecToFile(0, f.c_str(), 6, 0, 100000, 0, 0), 0) << LastErrText();
  TicksThenPass(150);  // a half is in the file
  const size_t written = ReadBytes(f).size();
  ASSERT_GT(written, 58u);
  // The disk is full from here: a larger file cannot be written.
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit full = old;
  full.rlim_cur = written;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
  for (int i = 0; i < 40 && TqmGetRecType(0) != TQM_REC_NONE; ++i) TicksThenPass(8);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(TqmGetRecType(0), TQM_REC_NONE);
  Settle();
  EXPECT_EQ(RecordEnds(0), std::vector<uint32_t>{TQM_RECEND_WRITE_ERROR});
  EXPECT_EQ(TqmCheckRecord(0), TQM_RECEND_WRITE_ERROR);
  EXPECT_EQ(ReadBytes(f).size(), written);
  EXPECT_NEAR(Seconds("full.wav"), double(written - 58) / 8000, 0.001);
}

TEST_F(RecordFileTest, StartOnVoiceWritesNothingBeforeTheVoiceThenThePreVoiceAudioFirst) {
  ASSERT_NO_FATAL_FAILURE(Start());
  // Bytes the board records as they are, so each position is known.
  Bytes noise(48000);
  uint32_t x = 12345;
  for (uint8_t& b : noise) b = uint8_t((x = x * 1103515245 + 12345) >> 16);
  ASSERT_EQ(sim_.SimSourceBytes(0, 0, noise.data(), uint32_t(noise.size()), 1), 0);
  // The voice detector's set-up is not the record engine's: the channel is given it.
  Ch(0)->VoiceDetect.VoiceDetectCap = 1;
  const std::string f = Path("v.wav");
  const uint64_t from = LogLength(0);
  EXPECT_EQ(TqmRecToFileEx(0, f.c_str(), 49, 0, 100000, 0, 0, 1, 200), -1);
  EXPECT_STREQ(LastErrText().c_str(), "nFormat=49 not supported");
  ASSERT_EQ(TqmRecToFileEx(0, f.c_str(), 6, 0, 100000, 0, 0, 1, 200), 0) << LastErrText();
  TicksThenPass(160);  // more than a half, all before the voice
  EXPECT_EQ(ReadBytes(f).size(), 58u);
  EXPECT_EQ(TqmGetRecTime(0), 0u);
  AwaitDelivered(sim_.SimBargeIn(0, 0, 1));
  // The voice step runs on the next even tick.
  StepTicks(0, 2);
  const uint64_t atVoice = LogLength(0) - from;
  TicksThenPass(100);
  ASSERT_EQ(TqmStopRecToFile(0), 0);
  const uint64_t total = LogLength(0) - from;
  const Bytes file = ReadBytes(f);
  // The 200 ms before the voice, then everything after it.
  const uint64_t start = atVoice - 1600;
  ASSERT_GE(file.size(), 58u + 1600);
  const Bytes data = Tail(file, 58);
  const uint64_t begin = total - data.size();
  EXPECT_NEAR(double(begin), double(start), 128.0);
  EXPECT_NEAR(double(TqmGetRecTime(0)), double(data.size()) / 8, 1.0);
  EXPECT_EQ(data, Log(0, from + begin, data.size()));
}

TEST_F(RecordFileTest, StartsAreRefusedWithTheirCodesAndTextsAndLeaveARunningRecordingAlone) {
  ASSERT_NO_FATAL_FAILURE(Start());
  struct Case {
    const char* name;
    int32_t format;
    uint32_t limit;
    uint32_t mode;
    int32_t code;
    const char* text;
  } cases[] = {
      {nullptr, 6, 100, 0, 8, "parameter pszFileName invalid!"},
      {"r.wav", 49, 100, 0, 7, "Unsupported CODEC-format: CodecFormat=49!"},
      {"r.wav", 6, 0, 0, 8, "Error recording data length!"},
      {"r.wav", 17, 255, 0, 7, "Unsupported CODEC-format: CodecFormat=17!"},
      {"r.wav", 6, 100, 2, 8, "Invalid limit mode! LimitMode=2"},
      {"nodir/r.wav", 6, 100, 0, 9, "Error creating file!Error Message: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string name = c.name != nullptr ? Path(c.name) : std::string();
    EXPECT_EQ(TqmRecToFile(0, c.name != nullptr ? name.c_str() : nullptr, c.format, 0, c.limit, 0, c.mode), -1);
    EXPECT_EQ(TqmGetLastErrCode(), c.code);
    EXPECT_EQ(LastErrText(), c.text);
    EXPECT_EQ(TqmGetRecType(0), TQM_REC_NONE);
  }
  EXPECT_EQ(access(Path("r.wav").c_str(), F_OK), -1);
  const std::string longName(300, 'a');
  EXPECT_EQ(TqmRecToFile(0, longName.c_str(), 6, 0, 100, 0, 0), -1);
  EXPECT_EQ(LastErrText(), "Length of pszFileName must less than 260");

  ASSERT_EQ(TqmRecToFile(0, Path("run.wav").c_str(), 6, 0, 100000, 0, 0), 0);
  TicksThenPass(20);
  EXPECT_EQ(TqmRecToFile(0, Path("other.wav").c_str(), 6, 0, 100, 0, 0), -1);
  EXPECT_EQ(LastErrText(), "Channel is busy recording!");
  EXPECT_EQ(TqmGetRecType(0), TQM_REC_FILE);
  EXPECT_EQ(TqmChkRecToFile(0), 1);
  EXPECT_EQ(TqmCheckRecord(0), TQM_RECEND_RUNNING);
  EXPECT_GT(TqmGetDataBytesToRecord(0), 0);
  ASSERT_EQ(TqmStopRecToFile(0), 0);

  // The settings and queries of the channel's recording.
  EXPECT_EQ(TqmSetRecVolume(0, -7), 0);
  EXPECT_EQ(TqmSetRecVolume(0, 6), 0);
  EXPECT_EQ(TqmSetRecVolume(0, 7), -1);
  EXPECT_EQ(LastErrText(), "Parameter out of range! RecordVolume=7");
  EXPECT_EQ(TqmSetRecVolume(0, -8), -1);
  EXPECT_EQ(TqmSetDTMFStopRecCharSet(0, "0123456789*#ABCD12"), 0);
  EXPECT_EQ(TqmSetDTMFStopRecCharSet(0, "0123456789*#ABCD123"), -1);
  EXPECT_EQ(LastErrText(), "Invalid parameter: length of CharSet must <19");
  char chars[32] = {};
  EXPECT_GE(TqmGetDTMFStopRecCharSet(0, chars), 0);
  // Read back from the board, which keeps 16 of them.
  EXPECT_STREQ(chars, "0123456789*#ABCD");
  for (int32_t f : {1, -2, 6, 7}) EXPECT_GE(TqmQueryRecFormat(0, f), 1) << f;
  EXPECT_EQ(TqmQueryRecFormat(0, 1), 2);
  EXPECT_EQ(TqmQueryRecFormat(0, 49), 0);
  EXPECT_EQ(TqmQueryRecFormat(0, 99), 0);
}

// What the data callbacks received, and a stop made from inside one.
struct Received {
  std::mutex lock;
  Bytes data;
  int calls = 0;
  int stopAfter = -1;  // the callback stops the recording on this call
  int stopResult = 1;
};
Received g_received;

void OnRecData(int32_t ch, const uint8_t* data, uint32_t length, uintptr_t user) {
  Received& r = *reinterpret_cast<Received*>(user);
  bool stop = false;
  {
    std::lock_guard<std::mutex> guard(r.lock);
    r.data.insert(r.data.end(), data, data + length);
    stop = ++r.calls == r.stopAfter;
  }
  if (stop) r.stopResult = TqmStopRecToFile(ch);
}

void OnRecDataPlain(int32_t ch, const uint8_t* data, uint32_t length) {
  OnRecData(ch, data, length, reinterpret_cast<uintptr_t>(&g_received));
}

TEST_F(RecordFileTest, DataCallbacksGetWhatIsWrittenHalfByHalfOrInBlocksAndMayStopTheRecording) {
  ASSERT_NO_FATAL_FAILURE(Start());
  // Every half as it is written, and the flush of the stop.
  Received halves;
  ASSERT_EQ(TqmRecToFileB(0, Path("cb.wav").c_str(), 6, 0, 100000, 0, 0, OnRecData,
                          reinterpret_cast<uintptr_t>(&halves)),
            0)
      << LastErrText();
  for (int i = 0; i < 40; ++i) TicksThenPass(8);
  ASSERT_EQ(TqmStopRecToFile(0), 0);
  EXPECT_EQ(halves.data, Tail(ReadBytes(Path("cb.wav")), 58));
  EXPECT_GE(halves.calls, 2);

  // Blocks of 100 ms from the 5-ms service, which the callback stops on its
  // third block; the recording ends with reason 1.
  ASSERT_NE(TqmSetFlag(0, 6, 100), -1) << LastErrText();
  g_received.stopAfter = 3;
  ASSERT_EQ(TqmRecToFileA(0, Path("blocks.wav").c_str(), 6, 0, 100000, 0, 0, OnRecDataPlain), 0) << LastErrText();
  for (int i = 0; i < 100 && TqmGetRecType(0) != TQM_REC_NONE; ++i) TicksThenPass(4);
  EXPECT_EQ(TqmGetRecType(0), TQM_REC_NONE);
  Settle();
  EXPECT_EQ(g_received.stopResult, 0);
  EXPECT_EQ(RecordEnds(0).back(), TQM_RECEND_APPLICATION);
  std::lock_guard<std::mutex> guard(g_received.lock);
  ASSERT_GE(g_received.data.size(), 3u * 800);
  const Bytes file = Tail(ReadBytes(Path("blocks.wav")), 58);
  ASSERT_GE(file.size(), 2400u);
  EXPECT_EQ(Bytes(g_received.data.begin(), g_received.data.begin() + 2400), Bytes(file.begin(), file.begin() + 2400));
}

TEST_F(RecordFileTest, HangupAndBoardStopsEndTheRecordingWithTheirReasons) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_EQ(TqmRecToFile(0, Path("h.wav").c_str(), 6, 0, 100000, 0, 0), 0);
  TicksThenPass(40);
  vxq::StopChannelMedia(Ch(0));
  EXPECT_EQ(TqmGetRecType(0), TQM_REC_NONE);
  Settle();
  EXPECT_EQ(RecordEnds(0), std::vector<uint32_t>{TQM_RECEND_HANGUP});
  EXPECT_NEAR(Seconds("h.wav"), 40 * 0.008, 0.017);

  // Without the hang-up flag a hang-up leaves it running.
  ASSERT_EQ(TqmSetHangupStopRecFlag(0, 0), 0);
  ASSERT_EQ(TqmRecToFile(0, Path("h2.wav").c_str(), 6, 0, 100000, 0, 0), 0);
  vxq::StopChannelMedia(Ch(0));
  EXPECT_EQ(TqmGetRecType(0), TQM_REC_FILE);
  // The board ends it itself (a stop-record digit): reason 2, the file closed.
  ASSERT_EQ(sim_.SimEndRecord(0, 0, 0), 1);
  Settle();
  Settle();
  EXPECT_EQ(TqmGetRecType(0), TQM_REC_NONE);
  EXPECT_EQ(TqmCheckRecord(0), TQM_RECEND_BOARD);
  EXPECT_EQ(RecordEnds(0), std::vector<uint32_t>{TQM_RECEND_BOARD});
  EXPECT_EQ(TqmChkRecToFile(0), 0);

  ASSERT_EQ(TqmRecToFile(0, Path("h3.wav").c_str(), 6, 0, 100000, 0, 0), 0);
  vxq::StopBoardMedia(0);
  EXPECT_EQ(TqmGetRecType(0), TQM_REC_NONE);
  EXPECT_EQ(TqmCheckRecord(0), TQM_RECEND_APPLICATION);
}

}  // namespace
