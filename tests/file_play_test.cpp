// File play end to end on the simulated board: a file of every format,
// made by sox, lame or bcg729, plays to its end and the board's line sink
// holds the expected board stream; pause, seek and resume land where they
// say; the start refusals; a file that cannot be read any more.
// bcg729's headers declare no C linkage of their own.
extern "C" {
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
}
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "frame/tables/channel_record.h"
#include "frame/api/last_error.h"
#include "tests/support/play_fixture.h"
#include "voice/codec.h"

namespace {

using vxqtest::Bytes;
using vxqtest::LastErrText;
using vxqtest::ReadBytes;

// Bytes of a WAV file's data chunk, found by walking its chunks.
Bytes WavData(const Bytes& file) {
  for (size_t p = 12; p + 8 <= file.size();) {
    const uint32_t size = file[p + 4] | file[p + 5] << 8 | file[p + 6] << 16 | uint32_t(file[p + 7]) << 24;
    if (std::memcmp(&file[p], "data", 4) == 0) {
      return Bytes(file.begin() + long(p + 8), file.begin() + long(std::min<size_t>(file.size(), p + 8 + size)));
    }
    p += 8 + size + (size & 1);
  }
  return {};
}

std::vector<int16_t> UlawToS16(const Bytes& b) {
  std::vector<int16_t> s;
  for (uint8_t c : b) s.push_back(int16_t(vxq::UlawToLinear(c) * 4));
  return s;
}
// OKI data plays in whole blocks of 256 bytes.
Bytes OkiBlocks(Bytes vox) {
  vox.resize(vox.size() & ~size_t(255));
  return vox;
}

Bytes OkiDecoded(const Bytes& all) {
  const Bytes vox = OkiBlocks(all);
  Bytes out(vox.size() * 2);
  std::copy(vox.begin(), vox.end(), out.begin());
  vxq::OkiDecodeState state;
  vxq::OkiToAlaw(out.data(), uint32_t(vox.size()), vxq::CONV_OKI_TO_ALAW, state);
  return out;
}

// G.729A frames of the source, and what bcg729 decodes them to.
void G729Of(const std::vector<int16_t>& src, Bytes* frames, std::vector<int16_t>* decoded) {
  bcg729EncoderChannelContextStruct* enc = initBcg729EncoderChannel(0);
  bcg729DecoderChannelContextStruct* dec = initBcg729DecoderChannel();
  for (size_t at = 0; at + 80 <= src.size(); at += 80) {
    uint8_t f[10] = {};
    uint8_t len = 0;
    bcg729Encoder(enc, src.data() + at, f, &len);
    frames->insert(frames->end(), f, f + 10);
    int16_t pcm[80];
    bcg729Decoder(dec, f, 10, 0, 0, 0, pcm);
    decoded->insert(decoded->end(), pcm, pcm + 80);
  }
  closeBcg729EncoderChannel(enc);
  closeBcg729DecoderChannel(dec);
}

class FilePlayTest : public vxqtest::PlayTest {
 protected:
  FilePlayTest() : PlayTest("fplay") {}
};

// What one format's case makes and expects.
struct FormatCase {
  const char* name;
  int32_t ch;
  uint32_t playBufSize;
  bool module;
  std::string make;  // the tool line that writes the file
  const char* file;
  int32_t format;      // the format argument (a WAV file's header wins)
  int32_t boardCodec;  // what the board is started with
  // The board stream expected byte for byte; or (snr) the line signal to
  // compare with and how the line's bytes decode.
  std::function<Bytes(vxqtest::PlayTest&)> expected;
  std::function<std::vector<int16_t>(vxqtest::PlayTest&)> reference = nullptr;
  double snr = 0;
  bool progress = true;  // the getters read 100 % and 0 bytes left at the end
};

TEST_F(FilePlayTest, AFileOfEveryFormatPlaysToItsEndAndTheLineCarriesItsBoardStream) {
  using T = vxqtest::PlayTest;
  auto raw = [](const char* file, const char* type) { return [=](T& t) { return t.RawOf(file, type); }; };
  auto converted = [](const char* file, const char* type, uint16_t mode) {
    return [=](T& t) {
      Bytes b = t.RawOf(file, type);
      vxq::ConvertSamples(b.data(), b.size(), mode);
      return b;
    };
  };
  std::vector<FormatCase> cases = {
      {"A-law as stored", 0, 8192, false, "sox {src.wav} -e a-law {f.wav}", "f.wav", -1, 6, raw("f.wav", "al")},
      {"u-law to A-law", 0, 8192, false, "sox {src.wav} -e u-law {f.wav}", "f.wav", -1, 6,
       converted("f.wav", "ul", vxq::CONV_ULAW_TO_ALAW)},
      {"A-law to u-law", 1, 8192, false, "sox {src.wav} -e a-law {f.wav}", "f.wav", -1, 7,
       converted("f.wav", "al", vxq::CONV_ALAW_TO_ULAW)},
      {"8-bit PCM to A-law", 0, 8192, false, "sox {src.wav} -b 8 -e unsigned {f.wav}", "f.wav", -1, 6,
       converted("f.wav", "u8", vxq::CONV_PCM8_TO_ALAW)},
      {"16-bit PCM to A-law", 0, 8192, false, "cp {src.wav} {f.wav}", "f.wav", -1, 6,
       [](T& t) {
         Bytes s = t.RawOf("f.wav", "s16");
         Bytes a(s.size() / 2);
         vxq::ConvertPcm16ToAlaw(s.data(), a.size(), a.data());
         return a;
       }},
      {"OKI decoded to A-law", 2, 8192, false, "sox {src.wav} -t vox {f.vox}", "f.vox", 23, 6,
       [](T& t) { return OkiDecoded(ReadBytes(t.Path("f.vox"))); }},
      {"OKI as stored", 3, 8192, false, "sox {src.wav} -t vox {f.vox}", "f.vox", 23, 23,
       [](T& t) { return OkiBlocks(ReadBytes(t.Path("f.vox"))); }, nullptr, 0, false},
      {"IMA as stored", 4, 8192, false, "sox {src.wav} -e ima-adpcm {f.wav}", "f.wav", -1, 17,
       [](T& t) {
         Bytes d = WavData(ReadBytes(t.Path("f.wav")));
         d.resize(d.size() & ~size_t(255));
         return d;
       }},
      {"GSM decoded by the module", 0, 40960, true, "sox {src.wav} -e gsm-full-rate {f.wav}", "f.wav", -1, 7,
       nullptr, [](T& t) { return UlawToS16(t.RawOf("f.wav", "ul")); }, 30},
      {"MP3 decoded by the module", 0, 40960, true, "lame --quiet -m m -b 8 {src.wav} {f.mp3}", "f.mp3", 85, 7,
       nullptr,
       [](T& t) {
         t.Tool("mpg123 -q -m -r 8000 -e s16 -s {f.mp3} > {f.s16}");
         return vxqtest::S16Of(ReadBytes(t.Path("f.s16")));
       },
       25},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(StartPlay(c.playBufSize, c.module));
    ASSERT_NO_FATAL_FAILURE(MakeSource());
    ASSERT_NO_FATAL_FAILURE(Tool(c.make));
    ASSERT_EQ(TqmPlayFile(c.ch, Path(c.file).c_str(), c.format, 0, -1), 0) << LastErrText();
    EXPECT_EQ(TqmGetPlayType(c.ch), TQM_PLAY_FILE);
    EXPECT_EQ(TqmCheckPlay(c.ch), TQM_CHKPLAY_PLAYING);
    EXPECT_EQ(PlayToEnd(c.ch), std::vector<uint32_t>{TQM_CHKPLAY_NORMAL_END});
    const Bytes sink = Sink(c.ch);
    EXPECT_EQ(sim_.SimSinkCodecAt(0, c.ch, 0), c.boardCodec);
    if (c.snr == 0) {
      const Bytes want = c.expected(*this);
      ASSERT_FALSE(want.empty());
      EXPECT_EQ(sink.size(), want.size());
      EXPECT_TRUE(sink == want) << "the line differs from the file's board stream";
      if (c.progress) {
        EXPECT_EQ(TqmGetPlayedPercentage(c.ch), 100);
        EXPECT_EQ(TqmGetDataBytesToPlay(c.ch), 0u);
      }
    } else {
      const std::vector<int16_t> ref = c.reference(*this);
      const std::vector<int16_t> got = UlawToS16(sink);
      EXPECT_NEAR(double(got.size()), double(ref.size()), 1152) << "samples on the line";
      EXPECT_GT(vxqtest::SnrDb(ref, got), c.snr);
    }
    EXPECT_EQ(TqmCheckPlay(c.ch), TQM_CHKPLAY_NORMAL_END);
    EXPECT_EQ(TqmGetPlayType(c.ch), TQM_PLAY_IDLE);
    EXPECT_EQ(Ch(c.ch)->Play.File.Handle, -1) << "the file is closed";
    EXPECT_TRUE(PlayEnds(c.ch).empty()) << "one E_PROC_PlayEnd";
    ASSERT_NO_FATAL_FAILURE(StopPlayDriver());
  }
}

TEST_F(FilePlayTest, G729AFramesPlayThroughTheModuleAsBcg729DecodesThem) {
  ASSERT_NO_FATAL_FAILURE(StartPlay(40960, true));
  ASSERT_NO_FATAL_FAILURE(MakeSource());
  const std::vector<int16_t> src = vxqtest::S16Of(RawOf("src.wav", "s16"));
  Bytes frames;
  std::vector<int16_t> decoded;
  G729Of(src, &frames, &decoded);
  vxqtest::WriteBytes(Path("f.729"), frames);
  ASSERT_EQ(TqmPlayFile(0, Path("f.729").c_str(), 65411, 0, -1), 0) << LastErrText();
  EXPECT_EQ(PlayToEnd(0), std::vector<uint32_t>{TQM_CHKPLAY_NORMAL_END});
  const std::vector<int16_t> got = UlawToS16(Sink(0));
  EXPECT_EQ(got.size(), decoded.size());
  EXPECT_GT(vxqtest::SnrDb(decoded, got), 30);
  // G.729A keeps the sound, not the waveform: the level is the source's.
  EXPECT_NEAR(vxqtest::Rms(got) / vxqtest::Rms(src), 1.0, 0.5);
}

// The line of a play paused, moved and resumed is the file's stream from
// each new position on: the paused part, then the rest from where the
// resume or seek says, OKI's decoder state included.
TEST_F(FilePlayTest, PauseSeekAndResumeLandExactlyWhereTheySay) {
  struct Case {
    const char* name;
    int32_t ch;
    std::string make;
    const char* file;
    int32_t format;
    std::function<Bytes(vxqtest::PlayTest&)> stream;
    uint32_t unitsPerMs;  // board bytes a millisecond of the stream holds
  };
  const Case cases[] = {
      {"A-law", 0, "sox {src.wav} -e a-law {f.wav}", "f.wav", -1, [](vxqtest::PlayTest& t) { return t.RawOf("f.wav", "al"); },
       8},
      {"16-bit PCM", 0, "cp {src.wav} {f.wav}", "f.wav", -1,
       [](vxqtest::PlayTest& t) {
         Bytes s = t.RawOf("f.wav", "s16");
         Bytes a(s.size() / 2);
         vxq::ConvertPcm16ToAlaw(s.data(), a.size(), a.data());
         return a;
       },
       8},
      {"OKI decoded", 2, "sox {src.wav} -t vox {f.vox}", "f.vox", 23,
       [](vxqtest::PlayTest& t) { return OkiDecoded(ReadBytes(t.Path("f.vox"))); }, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(StartPlay(4096, false, "FastPlayTime=5000\n"));
    ASSERT_NO_FATAL_FAILURE(MakeSource(4));
    ASSERT_NO_FATAL_FAILURE(Tool(c.make));
    const Bytes stream = c.stream(*this);
    const std::string file = Path(c.file);

    // Paused after 1.3 s of board time and resumed: nothing lost, nothing twice.
    ASSERT_EQ(TqmPlayFile(c.ch, file.c_str(), c.format, 0, -1), 0) << LastErrText();
    for (int i = 0; i < 20; ++i) TicksThenPass(8);
    ASSERT_NO_FATAL_FAILURE(StepTicks(0, 3));
    ASSERT_EQ(TqmPausePlay(c.ch), 0) << LastErrText();
    EXPECT_EQ(TqmCheckPlay(c.ch), TQM_CHKPLAY_PAUSED);
    EXPECT_EQ(TqmGetPlayType(c.ch), TQM_PLAY_FILE_PAUSED);
    EXPECT_EQ(PlayEnds(c.ch), std::vector<uint32_t>{TQM_CHKPLAY_PAUSED});
    EXPECT_EQ(TqmGetPlayedTime(c.ch), 163u * 64 / c.unitsPerMs);
    TicksThenPass(30);  // the line is silent while paused
    ASSERT_EQ(TqmRestartPlay(c.ch), 0) << LastErrText();
    for (int i = 0; i < 20; ++i) TicksThenPass(8);
    // Seek while paused: the play stays paused, the resume starts exactly there.
    ASSERT_EQ(TqmPausePlay(c.ch), 0);
    EXPECT_EQ(PlayEnds(c.ch), std::vector<uint32_t>{TQM_CHKPLAY_PAUSED});
    ASSERT_EQ(TqmSetPlayTime(c.ch, 700), 0) << LastErrText();
    EXPECT_EQ(TqmCheckPlay(c.ch), TQM_CHKPLAY_PAUSED);
    EXPECT_EQ(TqmGetPlayedTime(c.ch), 700u);
    const uint64_t seekAt = sim_.SimSinkLength(0, c.ch);
    ASSERT_EQ(TqmRestartPlay(c.ch), 0) << LastErrText();
    for (int i = 0; i < 10; ++i) TicksThenPass(8);
    // Seek while playing, then fast backward past the start: back to 0.
    const uint64_t seek2At = sim_.SimSinkLength(0, c.ch);
    ASSERT_EQ(TqmSetPlayPrct(c.ch, 50), 0) << LastErrText();
    for (int i = 0; i < 10; ++i) TicksThenPass(8);
    const uint64_t backAt = sim_.SimSinkLength(0, c.ch);
    ASSERT_EQ(TqmFastBwdPlay(c.ch), 0) << LastErrText();  // by FastPlayTime, 5 s
    EXPECT_EQ(PlayToEnd(c.ch), std::vector<uint32_t>{TQM_CHKPLAY_NORMAL_END});
    const Bytes sink = Sink(c.ch);

    ASSERT_GE(sink.size(), backAt);
    const Bytes first(sink.begin(), sink.begin() + long(seekAt));
    EXPECT_TRUE(first == Bytes(stream.begin(), stream.begin() + long(seekAt))) << "paused and resumed";
    const size_t at700 = 700 * c.unitsPerMs;
    const Bytes fromSeek(sink.begin() + long(seekAt), sink.begin() + long(seek2At));
    EXPECT_TRUE(fromSeek == Bytes(stream.begin() + long(at700), stream.begin() + long(at700 + fromSeek.size())))
        << "after the seek while paused";
    const size_t half = stream.size() / 2;
    const Bytes fromPrct(sink.begin() + long(seek2At), sink.begin() + long(backAt));
    EXPECT_TRUE(fromPrct == Bytes(stream.begin() + long(half), stream.begin() + long(half + fromPrct.size())))
        << "after 50 %";
    const Bytes fromStart(sink.begin() + long(backAt), sink.end());
    ASSERT_EQ(fromStart.size(), stream.size());
    EXPECT_EQ(std::mismatch(fromStart.begin(), fromStart.end(), stream.begin()).first - fromStart.begin(),
              long(stream.size()))
        << "after fast backward past the start";
    ASSERT_NO_FATAL_FAILURE(StopPlayDriver());
  }
}

TEST_F(FilePlayTest, StartsAreRefusedWithTheirCodesAndTexts) {
  ASSERT_NO_FATAL_FAILURE(StartPlay(8192, true));
  ASSERT_NO_FATAL_FAILURE(MakeSource());
  ASSERT_NO_FATAL_FAILURE(Tool("sox {src.wav} -e a-law {a.wav}"));
  ASSERT_NO_FATAL_FAILURE(Tool("sox {src.wav} -e gsm-full-rate {g.wav}"));
  ASSERT_NO_FATAL_FAILURE(Tool("lame --quiet -m m -b 8 {src.wav} {m.mp3}"));
  const std::string a = Path("a.wav");
  const std::string longName(260, 'x');
  struct Case {
    const char* name;
    int32_t ch;
    std::string file;
    int32_t format;
    uint32_t start;
    int32_t length;
    uint16_t code;
    std::string text;
  };
  const Case cases[] = {
      {"offset at the data size", 0, a, -1, 24000, -1, 8,
       "Invalid start offset! dwStartPos=24000, data size of file is24000!"},
      {"length 0", 0, a, -1, 0, 0, 8,
       "Operation failed because data length to play equals to 0! dwStartPos=0, FileSize=24058!"},
      {"missing file", 0, Path("none.wav"), -1, 0, -1, 9, "Error opening file: FileName=\"" + Path("none.wav") + "\"!"},
      {"name too long", 0, longName, -1, 0, -1, 8, "Length of pszFileName must less than 260"},
      {"GSM in a buffer below 16000", 0, Path("g.wav"), -1, 0, -1, 6,
       "Error play buffer size = 8192,must >= 16000 bytes! "},
      {"MP3 plays in any buffer", 0, Path("m.mp3"), 85, 0, -1, 0, ""},
      {"a WAV file ignores the format argument", 0, a, 99, 0, -1, 0, ""},
      {"raw data in a format no channel plays", 0, Path("m.mp3"), 99, 0, -1, 7,
       "Unsupported CODEC-format: CodecFormat=99!"},
      {"IMA on an A-law board", 0, Path("m.mp3"), 17, 0, -1, 7, "Unsupported CODEC-format: CodecFormat=17!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t r = TqmPlayFile(c.ch, c.file.c_str(), c.format, c.start, c.length);
    if (c.code == 0) {
      EXPECT_EQ(r, 0) << LastErrText();  // the header's A-law plays; MP3 in 8192 bytes
      ASSERT_EQ(TqmStopPlayFileEx(c.ch, 0), 0);
      continue;
    }
    EXPECT_EQ(r, -1);
    EXPECT_EQ(TqmGetLastErrCode(), c.code);
    EXPECT_EQ(LastErrText(), c.text);
    EXPECT_EQ(TqmGetPlayType(c.ch), TQM_PLAY_IDLE);
    EXPECT_EQ(Ch(c.ch)->Play.File.Handle, -1);
  }
  EXPECT_EQ(TqmPlayFile(0, nullptr, -1, 0, -1), -1);
  EXPECT_EQ(LastErrText(), "parameter pszFileName invalid!");
  // A play the board does not take would never end: the start fails instead.
  ASSERT_EQ(sim_.SimSetFnResult("HwStartPlay", 0, 1), 0);
  EXPECT_EQ(TqmPlayFile(0, a.c_str(), -1, 0, -1), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 12);
  EXPECT_EQ(LastErrText(), "The board refused to play! Filename=\"" + a + "\"!");
  EXPECT_EQ(TqmGetPlayType(0), TQM_PLAY_IDLE);
  EXPECT_EQ(Ch(0)->Play.File.Handle, -1);

  // A busy channel; a channel whose single output sends DTMF or a tone.
  ASSERT_EQ(TqmPlayFile(0, a.c_str(), -1, 0, -1), 0);
  EXPECT_EQ(TqmPlayFile(0, a.c_str(), -1, 0, -1), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 6);
  EXPECT_EQ(LastErrText(), "Channel is busy playing, stop it first!");
  // A dial string queued, then its digit on the line: both keep the output.
  ASSERT_EQ(TqmTxDtmf(5, "12"), 0) << LastErrText();
  vxq::SetLastError(vxq::ERR_HARDWARE, "before");
  EXPECT_EQ(TqmPlayFile(5, a.c_str(), -1, 0, -1), -1);
  EXPECT_EQ(LastErrText(), "Channel 5 is sending DTMF!");
  EXPECT_EQ(TqmGetLastErrCode(), vxq::ERR_HARDWARE) << "the code stays";
  StepTicks(0, 1);
  ASSERT_EQ(Ch(5)->TxDtmf.State, 2u) << "a digit is out";
  EXPECT_EQ(TqmPlayFile(5, a.c_str(), -1, 0, -1), -1);
  EXPECT_EQ(LastErrText(), "Channel 5 is sending DTMF!");
  for (int i = 0; i < 3000 && TqmChkTxDtmf(5) == 1; ++i) StepTicks(0, 1);
  ASSERT_EQ(TqmChkTxDtmf(5), 0);
  ASSERT_EQ(TqmSendTone(5, 0), 0) << LastErrText();
  EXPECT_EQ(TqmPlayFile(5, a.c_str(), -1, 0, -1), -1);
  EXPECT_EQ(LastErrText(), "Channel 5 is sending tone!");
  ASSERT_EQ(TqmSendTone(6, 0), 0) << LastErrText();  // without the exclusive output the tone is no obstacle
  EXPECT_EQ(TqmPlayFile(6, a.c_str(), -1, 0, -1), 0);
  ASSERT_EQ(TqmStopSendTone(5), 0);
  EXPECT_EQ(TqmPlayFile(5, a.c_str(), -1, 0, -1), 0);
  // And the play keeps the output from DTMF and tones.
  EXPECT_EQ(TqmTxDtmf(5, "1"), -1);
  EXPECT_EQ(LastErrText(), "Channel 5 is playing!");
  EXPECT_EQ(TqmSendTone(5, 0), -1);
  EXPECT_EQ(LastErrText(), "Channel 5 is playing!");
  EXPECT_EQ(TqmGetPlayType(5), TQM_PLAY_FILE);
}

// A file that shrinks under the play cannot be read any more: the play
// ends with reason 8 and the file is closed.
TEST_F(FilePlayTest, AFileThatCanNoLongerBeReadEndsThePlayWithReason8) {
  ASSERT_NO_FATAL_FAILURE(StartPlay(4096));
  ASSERT_NO_FATAL_FAILURE(MakeSource());
  ASSERT_NO_FATAL_FAILURE(Tool("sox {src.wav} -e a-law {a.wav}"));
  ASSERT_EQ(TqmPlayFile(0, Path("a.wav").c_str(), -1, 0, -1), 0);
  TicksThenPass(8);
  ASSERT_EQ(truncate(Path("a.wav").c_str(), 6000), 0);
  EXPECT_EQ(PlayToEnd(0), std::vector<uint32_t>{TQM_CHKPLAY_NETDISCONNECT});
  EXPECT_EQ(TqmCheckPlay(0), TQM_CHKPLAY_NETDISCONNECT);
  EXPECT_EQ(Ch(0)->Play.File.Handle, -1);
  SimMediaStatus st{};
  ASSERT_EQ(sim_.SimGetMediaStatus(0, 0, &st), 0);
  EXPECT_EQ(st.playing, 0) << "the board was stopped";
}

// A file that grows while it plays (a recording elsewhere) plays to its size at each refill.
TEST_F(FilePlayTest, AGrowingFilePlaysToItsSizeAtEachRefill) {
  ASSERT_NO_FATAL_FAILURE(StartPlay(4096));
  ASSERT_NO_FATAL_FAILURE(MakeSource());
  const Bytes all = RawOf("src.wav", "al");
  vxqtest::WriteBytes(Path("grow.al"), Bytes(all.begin(), all.begin() + 3000));
  ASSERT_EQ(TqmPlayFile(0, Path("grow.al").c_str(), 6, 0, -1), 0);
  vxqtest::WriteBytes(Path("grow.al"), all);
  EXPECT_EQ(PlayToEnd(0), std::vector<uint32_t>{TQM_CHKPLAY_NORMAL_END});
  EXPECT_TRUE(Sink(0) == all);
}

}  // namespace

namespace {

// Seeks by percentage and the getters in a long file: 64-bit products.
TEST_F(FilePlayTest, PercentageSeeksInALongFileLandWhereTheySay) {
  ASSERT_NO_FATAL_FAILURE(StartPlay(8192));
  const uint32_t size = 100000000;  // A-law: about 3.5 hours
  const std::string file = Path("long.al");
  vxqtest::WriteBytes(file, {});
  ASSERT_EQ(truncate(file.c_str(), off_t(size)), 0);  // sparse: zeros
  ASSERT_EQ(TqmPlayFile(0, file.c_str(), 6, 0, -1), 0) << LastErrText();
  ASSERT_EQ(TqmSetPlayPrct(0, 99), 0) << LastErrText();
  EXPECT_EQ(Ch(0)->Play.PlayPos, size / 100 * 99);
  EXPECT_EQ(TqmGetPlayedPercentage(0), 99);
  EXPECT_EQ(TqmGetDataBytesToPlay(0), size / 100);
  EXPECT_EQ(TqmGetPlayedTime(0), size / 100 * 99 / 8);
  ASSERT_EQ(TqmSetPlayPrct(0, 43), 0);
  EXPECT_EQ(TqmGetPlayedPercentage(0), 43);
  ASSERT_EQ(TqmStopPlayFile(0), 0);
}

}  // namespace
