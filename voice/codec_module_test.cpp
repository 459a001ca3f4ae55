// The codec-conversion module: its binding and load failures, and its
// coders against sox, mpg123 and bcg729, on several channels at once.
#include "voice/codec_module.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

extern "C" {
#include <bcg729/encoder.h>
}

#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "board/hw_binding.h"
#include "frame/tables/channel_record.h"
#include "frame/api/last_error.h"
#include "tests/support/ini_fixture.h"
#include "tests/support/media_tools.h"
#include "voice/codec.h"
#include "voice/wave_header.h"

namespace vxq {
namespace {

using vxqtest::Bytes;
using vxqtest::Quoted;
using vxqtest::ReadBytes;
using vxqtest::RunTool;
using vxqtest::WriteBytes;

bool FileHeld(const char* name) {
  void* h = dlopen((std::string(HwModuleDirectory()) + "/" + name).c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (h == nullptr) return false;
  dlclose(h);
  return true;
}

class CodecModuleBinding : public ::testing::Test {
 protected:
  void TearDown() override {
    FreeCodecModule();
    SetCodecModuleFile(nullptr);
  }
};

TEST_F(CodecModuleBinding, LoadFailuresGiveTheirTextsAndFreeingLeavesNothing) {
  struct Case {
    const char* file;
    const char* text;
    bool held;  // the module stays loaded after the failure
  };
  const Case cases[] = {
      {"libvxqcodec_absent.so", "Initialization failed while loading libvxqcodec_absent.so!", false},
      {"libvxqcodec_nodecomp.so", "Init error: \"DeCompressBlock()\" not found! DLL=libvxqcodec_nodecomp.so!", true},
      {"libvxqcodec_noworkend.so", "Init error: \"WorkEnd()\" not found! DLL=libvxqcodec_noworkend.so!", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    SetCodecModuleFile(c.file);
    char text[kLastErrMsgSize] = "";
    EXPECT_EQ(LoadCodecModule(text), 0u);
    EXPECT_STREQ(text, c.text);
    EXPECT_EQ(CodecModuleLoaded(), c.held);
    EXPECT_EQ(FileHeld(c.file), c.held);
    EXPECT_EQ(CodecFunctions.DeCompressBlock, nullptr);
    EXPECT_EQ(StreamCvtInit(8), 0);  // nothing bound answers 0
    EXPECT_EQ(FreeCodecModule(), 1u);
    EXPECT_FALSE(CodecModuleLoaded());
    EXPECT_FALSE(FileHeld(c.file));
  }
  SetCodecModuleFile(nullptr);
  char text[kLastErrMsgSize] = "";
  ASSERT_EQ(LoadCodecModule(text), 1u) << text;
  EXPECT_EQ(LoadCodecModule(text), 1u);  // taken again, not loaded twice
  SetMP3CodecSpd(1);
  EXPECT_EQ(StreamCvtInit(4), 31);
  CodecModuleReady = 1;
  WorkEnd();
  FreeCodecModule();
  EXPECT_EQ(CodecModuleReady, 0u);
  EXPECT_FALSE(FileHeld(CODEC_MODULE_FILE));
  SetCodecModuleFile("libvxqcodec_nomp3.so");
  ASSERT_EQ(LoadCodecModule(text), 1u);
  EXPECT_EQ(StreamCvtInit(4), CODEC_MASK_GSM_RECORD | CODEC_MASK_GSM_PLAY | CODEC_MASK_G729_PLAY);
  EXPECT_EQ(StreamCvtInit(0), 0);
}

class CodecModuleCoders : public ::testing::Test {
 protected:
  static constexpr int32_t kChannels = 8;

  void SetUp() override {
    for (const char* tool : {"sox", "mpg123"}) {
      ASSERT_TRUE(vxqtest::ToolOnPath(tool)) << tool << " is needed (scripts/deps.sh)";
    }
    char text[kLastErrMsgSize] = "";
    ASSERT_EQ(LoadCodecModule(text), 1u) << text;
    SetMP3CodecSpd(1);
    ASSERT_EQ(StreamCvtInit(kChannels), 31);
  }
  void TearDown() override {
    WorkEnd();
    FreeCodecModule();
  }

  std::string Path(const std::string& name) const { return dir_.Path() + "/" + name; }

  static Bytes Ulaw(const std::vector<int16_t>& s) {
    Bytes u(s.size());
    for (size_t i = 0; i < s.size(); ++i) u[i] = LinearToUlaw(s[i] / 4);
    return u;
  }
  static std::vector<int16_t> Linear(const Bytes& u) {
    std::vector<int16_t> s(u.size());
    for (size_t i = 0; i < u.size(); ++i) s[i] = int16_t(UlawToLinear(u[i]) * 4);
    return s;
  }
  // Something like speech: a few partials under a syllable-rate envelope.
  static std::vector<int16_t> SpeechLike(size_t n) {
    std::vector<int16_t> s(n);
    for (size_t i = 0; i < n; ++i) {
      const double t = double(i) / 8000;
      const double env = 0.55 + 0.45 * std::sin(2 * M_PI * 4 * t);
      const double v = std::sin(2 * M_PI * 220 * t) + 0.6 * std::sin(2 * M_PI * 660 * t) +
                       0.3 * std::sin(2 * M_PI * 1320 * t + 1.0);
      s[i] = int16_t(std::lround(6000 * env * v));
    }
    return s;
  }

  vxqtest::TempDir dir_;
};

TEST_F(CodecModuleCoders, GsmFromASoxMadeWav49FileDecodesAsSoxDoes) {
  WriteBytes(Path("in.raw"), vxqtest::BytesOfS16(SpeechLike(16000)));
  ASSERT_EQ(RunTool("sox -D -t s16 -r 8000 -c 1 " + Quoted(Path("in.raw")) + " -e gsm-full-rate " +
                    Quoted(Path("g.wav")))
                .status,
            0);
  ASSERT_EQ(RunTool("sox -D " + Quoted(Path("g.wav")) + " -t s16 " + Quoted(Path("sox.raw"))).status, 0);
  int32_t fmt = 0;
  uint32_t offset = 0, length = 0;
  ASSERT_EQ(ReadWaveHeader(Path("g.wav").c_str(), &fmt, &offset, &length), 1);
  ASSERT_EQ(fmt, CODEC_GSM610);
  ASSERT_EQ(length % 65, 0u);
  const Bytes file = ReadBytes(Path("g.wav"));
  // Decoded in place, as the file refill does, in pieces of uneven size.
  Bytes data(file.begin() + offset, file.begin() + offset + length);
  Bytes ours;
  for (size_t at = 0; at < data.size();) {
    const size_t n = std::min<size_t>(at % 2 == 0 ? 650 : 97, data.size() - at);
    Bytes piece(CODEC_DECODE_MAX(CODEC_KIND_GSM, n));
    std::memcpy(piece.data(), data.data() + at, n);
    const int32_t d = DeCompressBlock(0, piece.data(), piece.data(), int32_t(n), CODEC_KIND_GSM, 0, 0);
    ASSERT_GE(d, 0);
    ASSERT_LE(uint64_t(d), CODEC_DECODE_MAX(CODEC_KIND_GSM, n));
    ours.insert(ours.end(), piece.begin(), piece.begin() + d);
    at += n;
  }
  const std::vector<int16_t> sox = vxqtest::S16Of(ReadBytes(Path("sox.raw")));
  ASSERT_EQ(ours.size(), length / 65 * 320);
  ASSERT_EQ(ours.size(), sox.size());
  // The same GSM decoding; ours then stands as u-law, which costs about 37 dB.
  EXPECT_GT(vxqtest::SnrDb(sox, Linear(ours)), 30.0);
}

TEST_F(CodecModuleCoders, GsmRecordingReadsBackThroughSox) {
  const std::vector<int16_t> in = SpeechLike(16000);
  Bytes u = Ulaw(in);
  // In place, two halves of 8000 bytes: 25 blocks each.
  Bytes enc;
  for (size_t at = 0; at < u.size(); at += 8000) {
    const int32_t n = CompressBlock(1, u.data() + at, u.data() + at, 0, nullptr, 8000, CODEC_KIND_GSM);
    ASSERT_EQ(n, 25 * 65);
    enc.insert(enc.end(), u.begin() + ptrdiff_t(at), u.begin() + ptrdiff_t(at) + n);
  }
  // Wrapped in our own header, sox reads it.
  auto ch = std::make_unique<ChannelRecord>();
  ch->Record.RecCodec = CODEC_GSM610;
  uint8_t head[70];
  ASSERT_EQ(BuildWaveHeader(ch->Record, true, enc.size(), head), 60u);
  Bytes file(head, head + 60);
  file.insert(file.end(), enc.begin(), enc.end());
  WriteBytes(Path("rec.wav"), file);
  ASSERT_EQ(RunTool("sox -D " + Quoted(Path("rec.wav")) + " -t s16 " + Quoted(Path("out.raw"))).status, 0);
  const std::vector<int16_t> back = vxqtest::S16Of(ReadBytes(Path("out.raw")));
  ASSERT_EQ(back.size(), in.size());
  EXPECT_GT(vxqtest::SnrDb(in, back), 5.0);  // GSM 6.10 keeps the waveform roughly
  EXPECT_NEAR(vxqtest::Rms(back) / vxqtest::Rms(in), 1.0, 0.3);
}

TEST_F(CodecModuleCoders, Mp3WrittenByTheModuleDecodesCleanlyWithMpg123) {
  for (int32_t rate : {1, 2, 3}) {
    SCOPED_TRACE(rate);
    SetMP3CodecSpd(rate);
    const std::vector<int16_t> in = SpeechLike(24000);
    const Bytes u = Ulaw(in);
    Bytes mp3;
    int64_t represented = 0;
    for (size_t at = 0; at < u.size(); at += 4000) {
      int32_t word = at == 0 ? CODEC_MP3_NEW_STREAM : 0;
      if (at + 4000 >= u.size()) word |= CODEC_MP3_FLUSH;
      Bytes out(CODEC_ENCODE_MAX(CODEC_KIND_MP3, 4000));
      int32_t held = 12345;
      const int32_t n = CompressBlock(2, u.data() + at, out.data(), word, &held, 4000, CODEC_KIND_MP3);
      ASSERT_GE(n, 0);
      represented += 4000 - held;
      mp3.insert(mp3.end(), out.begin(), out.begin() + n);
    }
    // After the flush everything given is represented.
    EXPECT_EQ(represented, int64_t(u.size()));
    const uint8_t rateByte[] = {0, 0x18, 0x28, 0x48};
    ASSERT_GE(mp3.size(), 4u);
    EXPECT_EQ(mp3[0], 0xFF);
    EXPECT_EQ(mp3[1], 0xE2);
    EXPECT_EQ(mp3[2], rateByte[rate]);
    EXPECT_EQ(mp3[3], 0xC8);
    WriteBytes(Path("m.mp3"), mp3);
    const vxqtest::ToolRun check = RunTool("mpg123 -t " + Quoted(Path("m.mp3")) + " 2>&1");
    EXPECT_EQ(check.status, 0);
    EXPECT_EQ(check.out.find("rror"), std::string::npos) << check.out;
    EXPECT_EQ(check.out.find("arning"), std::string::npos) << check.out;

    // And back through the module's own decoder, in pieces.
    Bytes dec;
    for (size_t at = 0; at < mp3.size(); at += 500) {
      const size_t n = std::min<size_t>(500, mp3.size() - at);
      Bytes out(CODEC_DECODE_MAX(CODEC_KIND_MP3, n));
      const int32_t d = DeCompressBlock(3, mp3.data() + at, out.data(), int32_t(n), CODEC_KIND_MP3, at == 0,
                                        at + n == mp3.size());
      ASSERT_GE(d, 0);
      dec.insert(dec.end(), out.begin(), out.begin() + d);
    }
    EXPECT_NEAR(double(dec.size()), double(u.size()), 2400.0);
    EXPECT_GT(vxqtest::Rms(Linear(dec)), 0.3 * vxqtest::Rms(in));
  }
}

TEST_F(CodecModuleCoders, G729FramesRoundTripToSpeechLikeEnergy) {
  const std::vector<int16_t> in = SpeechLike(8000);
  bcg729EncoderChannelContextStruct* enc = initBcg729EncoderChannel(0);
  ASSERT_NE(enc, nullptr);
  Bytes frames;
  for (size_t at = 0; at + 80 <= in.size(); at += 80) {
    uint8_t f[10];
    uint8_t len = 0;
    bcg729Encoder(enc, in.data() + at, f, &len);
    ASSERT_EQ(len, 10);
    frames.insert(frames.end(), f, f + 10);
  }
  closeBcg729EncoderChannel(enc);
  ASSERT_EQ(frames.size(), 1000u);
  Bytes buf(CODEC_DECODE_MAX(CODEC_KIND_G729, frames.size()));
  std::memcpy(buf.data(), frames.data(), frames.size());
  const int32_t d = DeCompressBlock(4, buf.data(), buf.data(), int32_t(frames.size()), CODEC_KIND_G729, 0, 0);
  ASSERT_EQ(d, 8000);
  buf.resize(size_t(d));
  const std::vector<int16_t> out = Linear(buf);
  // The speech coder keeps the level and the envelope, not the waveform.
  const double ratio = vxqtest::Rms(out) / vxqtest::Rms(in);
  EXPECT_GT(ratio, 0.5);
  EXPECT_LT(ratio, 1.5);
  // The envelope peaks at 1/16 s (sample 500) and dips at 3/16 s (1500).
  const std::vector<int16_t> loud(out.begin() + 400, out.begin() + 650);
  const std::vector<int16_t> quiet(out.begin() + 1400, out.begin() + 1650);
  EXPECT_GT(vxqtest::Rms(loud), 2 * vxqtest::Rms(quiet));
}

TEST_F(CodecModuleCoders, ChannelsConvertOnTheirThreadsAtOnce) {
  const Bytes u = Ulaw(SpeechLike(16000));
  // One channel alone gives the reference.
  Bytes ref(u.size());
  ASSERT_EQ(CompressBlock(0, u.data(), ref.data(), 0, nullptr, int32_t(u.size()), CODEC_KIND_GSM), 50 * 65);
  ref.resize(50 * 65);
  StreamCvtInit(kChannels);  // every channel's coders afresh
  std::vector<Bytes> got(kChannels);
  std::vector<std::thread> threads;
  for (int32_t ch = 0; ch < kChannels; ++ch) {
    threads.emplace_back([&, ch] {
      Bytes out;
      for (size_t at = 0; at < u.size(); at += 320) {
        uint8_t block[65];
        const int32_t n = CompressBlock(ch, u.data() + at, block, 0, nullptr, 320, CODEC_KIND_GSM);
        out.insert(out.end(), block, block + n);
        Bytes dec(320);
        DeCompressBlock(ch, block, dec.data(), n, CODEC_KIND_GSM, 0, 0);
      }
      got[size_t(ch)] = out;
    });
  }
  for (std::thread& t : threads) t.join();
  for (int32_t ch = 0; ch < kChannels; ++ch) EXPECT_EQ(got[size_t(ch)], ref) << ch;
  // Outside the table, or an unknown kind: nothing.
  uint8_t x[320] = {};
  EXPECT_EQ(CompressBlock(kChannels, x, x, 0, nullptr, 320, CODEC_KIND_GSM), 0);
  EXPECT_EQ(CompressBlock(-1, x, x, 0, nullptr, 320, CODEC_KIND_GSM), 0);
  EXPECT_EQ(DeCompressBlock(0, x, x, 65, 5, 0, 0), 0);
  EXPECT_EQ(CompressBlock(0, x, x, 0, nullptr, 320, CODEC_KIND_G729), 0);
}

}  // namespace
}  // namespace vxq
