// Sample conversion against sox, the OKI decoder against hand-worked steps
// and a sox-made VOX file, and the mode, support and size tables.
#include "voice/codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/tables/channel_record.h"
#include "frame/api/last_error.h"
#include "frame/config/system_config.h"
#include "tests/support/ini_fixture.h"
#include "tests/support/last_error_text.h"
#include "tests/support/media_tools.h"

namespace vxq {
namespace {

using vxqtest::Bytes;
using vxqtest::Quoted;
using vxqtest::ReadBytes;
using vxqtest::RunTool;
using vxqtest::WriteBytes;

class SoxTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(vxqtest::ToolOnPath("sox")) << "sox is needed (scripts/deps.sh)"; }

  // Runs sox on in (written from bytes) and returns what it wrote to out.
  Bytes Sox(const std::string& inType, const Bytes& in, const std::string& outType) {
    const std::string a = dir_.Path() + "/in.raw", b = dir_.Path() + "/out.raw";
    WriteBytes(a, in);
    const std::string cmd =
        "sox -D -t " + inType + " -r 8000 -c 1 " + Quoted(a) + " -t " + outType + " -r 8000 -c 1 " + Quoted(b);
    EXPECT_EQ(RunTool(cmd).status, 0) << cmd;
    return ReadBytes(b);
  }

  static Bytes AllCodes() {
    Bytes b(256);
    for (int i = 0; i < 256; ++i) b[size_t(i)] = uint8_t(i);
    return b;
  }

  vxqtest::TempDir dir_;
};

TEST_F(SoxTest, G711DecodingEqualsSoxForEveryCodeAfterScaling) {
  const std::vector<int16_t> alaw = vxqtest::S16Of(Sox("al", AllCodes(), "s16"));
  const std::vector<int16_t> ulaw = vxqtest::S16Of(Sox("ul", AllCodes(), "s16"));
  ASSERT_EQ(alaw.size(), 256u);
  ASSERT_EQ(ulaw.size(), 256u);
  for (int c = 0; c < 256; ++c) {
    EXPECT_EQ(AlawToLinear(uint8_t(c)) * 8, alaw[size_t(c)]) << "A-law code " << c;
    EXPECT_EQ(UlawToLinear(uint8_t(c)) * 4, ulaw[size_t(c)]) << "u-law code " << c;
  }
}

TEST_F(SoxTest, G711EncodingEqualsSoxForPositiveSamples) {
  // Every positive value at each law's scale, given to sox at 16 bits so it
  // has nothing to round.
  std::vector<int16_t> a16, u16;
  for (int32_t v = 1; v <= 4095; ++v) a16.push_back(int16_t(v * 8));
  for (int32_t v = 1; v <= 8191; ++v) u16.push_back(int16_t(v * 4));
  const Bytes alaw = Sox("s16", vxqtest::BytesOfS16(a16), "al");
  const Bytes ulaw = Sox("s16", vxqtest::BytesOfS16(u16), "ul");
  ASSERT_EQ(alaw.size(), a16.size());
  ASSERT_EQ(ulaw.size(), u16.size());
  int mismatches = 0;
  for (size_t i = 0; i < a16.size(); ++i) mismatches += LinearToAlaw(int32_t(i) + 1) != alaw[i];
  // The first u-law segment splits its steps of 2 at the even values (1
  // encodes like 0), where sox's biased encoder splits at the odd ones:
  // the 15 odd values below 31 are one code apart (pinned below).
  int firstSegmentOdd = 0;
  for (size_t i = 0; i < u16.size(); ++i) {
    const int32_t v = int32_t(i) + 1;
    if (v < 31 && v % 2 == 1) {
      firstSegmentOdd += LinearToUlaw(v) == ulaw[i] + 1;
    } else {
      mismatches += LinearToUlaw(v) != ulaw[i];
    }
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(firstSegmentOdd, 15);
}

// Zero and negative values follow the conversion's own rules, not sox's.
TEST(G711Rules, ZeroNegativeAndClampValues) {
  struct Case {
    int32_t v;
    uint8_t alaw, ulaw;
  };
  const Case cases[] = {
      {0, 0x55, 0x7F},          // zero encodes as a negative value
      {-1, 0x55, 0x7F},         // the smallest negative magnitude
      {1, 0xD5, 0xFF},          // the smallest positive one (sox: u-law 0xFE)
      {2, 0xD4, 0xFE},
      {29, 0xDB, 0xF1},         // sox: u-law 0xF0
      {4095, 0xAA, 0x8F},       // the A-law clip
      {5000, 0xAA, 0x8C},       // beyond it, the same code
      {8158, 0xAA, 0x80},       // the u-law clip
      {9000, 0xAA, 0x80},       // beyond it, the same code
      {-4095, 0x2A, 0x0F},
      {-9000, 0x2A, 0x00},
      {-32, 0x45, 0x6F},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LinearToAlaw(c.v), c.alaw) << c.v;
    EXPECT_EQ(LinearToUlaw(c.v), c.ulaw) << c.v;
  }
  uint8_t pcm8[] = {128, 0, 255};
  ConvertSamples(pcm8, 3, CONV_PCM8_TO_ALAW);
  EXPECT_EQ(pcm8[0], 0xD5);  // the positive zero, unlike LinearToAlaw(0)
  EXPECT_EQ(pcm8[1], LinearToAlaw(-4096));
  EXPECT_EQ(pcm8[2], LinearToAlaw(127 * 32));
}

TEST_F(SoxTest, AlawToUlawEqualsSoxForEveryCode) {
  const Bytes sox = Sox("al", AllCodes(), "ul");
  Bytes ours = AllCodes();
  ConvertSamples(ours.data(), ours.size(), CONV_ALAW_TO_ULAW);
  EXPECT_EQ(ours, sox);
}

TEST_F(SoxTest, UlawToAlawAndPcm8ToAlawEqualSoxOnThePositiveSide) {
  const Bytes soxUa = Sox("ul", AllCodes(), "al");
  const Bytes soxPa = Sox("u8", AllCodes(), "al");
  Bytes ua = AllCodes(), pa = AllCodes();
  ConvertSamples(ua.data(), ua.size(), CONV_ULAW_TO_ALAW);
  ConvertSamples(pa.data(), pa.size(), CONV_PCM8_TO_ALAW);
  for (int c = 129; c < 256; ++c) EXPECT_EQ(pa[size_t(c)], soxPa[size_t(c)]) << "PCM8 value " << c;
  // sox halves the 14-bit value with rounding; where it is even both agree.
  for (int c = 128; c < 255; ++c) {
    if (UlawToLinear(uint8_t(c)) % 2 == 0) {
      EXPECT_EQ(ua[size_t(c)], soxUa[size_t(c)]) << "u-law code " << c;
    }
  }
  // The negative side truncates toward zero: u-law 0x7E (-2) halves to -1.
  EXPECT_EQ(ua[0x7E], LinearToAlaw(-1));
}

TEST(ConvertSamples, AlawToPcm8AndModesThatLeaveTheBuffer) {
  struct Case {
    uint8_t alaw, pcm8;
  };
  // 128 + floor(x / 32), one less in segments 6 and 7.
  const Case cases[] = {{0xD5, 128}, {0x55, 127}, {0xAA, 253}, {0x2A, 1}, {0xB5, 128 + 1056 / 32 - 1}};
  for (const Case& c : cases) {
    uint8_t b = c.alaw;
    ConvertSamples(&b, 1, CONV_ALAW_TO_PCM8);
    EXPECT_EQ(b, c.pcm8) << int(c.alaw);
  }
  for (uint16_t mode : {0, 3, 5, 7, 8, 9, 200}) {
    uint8_t b[4] = {1, 2, 3, 4};
    ConvertSamples(b, 4, mode);
    EXPECT_EQ(b[0] + b[1] + b[2] + b[3], 10) << mode;
  }
  const Bytes pcm16 = vxqtest::BytesOfS16({0, 7, -7, 8, -8, 32767, -32768});
  Bytes out(7);
  ConvertPcm16ToAlaw(pcm16.data(), 7, out.data());
  EXPECT_EQ(out, (Bytes{0x55, 0x55, 0x55, 0xD5, 0x55, 0xAA, 0x2A}));
}

TEST(Oki, HandWorkedStepsAndTheClamps) {
  struct Step {
    uint8_t nibble;
    int16_t predictor, index;
  };
  // From the step table: 16 (7: 2+4+8+16), 34 (7: 4+8+17+34), 73 (15: -(9+18+36+73)), 157 (0: 19), 143 (8: -17).
  const Step steps[] = {{7, 30, 8}, {7, 93, 16}, {15, -43, 24}, {0, -24, 23}, {8, -41, 22}};
  OkiDecodeState st;
  for (const Step& s : steps) {
    EXPECT_EQ(OkiNibbleToLinear(s.nibble, st), s.predictor);
    EXPECT_EQ(st.StepIndex, s.index);
  }
  OkiDecodeState up, down;
  for (int i = 0; i < 40; ++i) {
    OkiNibbleToLinear(7, up);
    OkiNibbleToLinear(15, down);
  }
  EXPECT_EQ(up.Predictor, 2048);  // the upper bound is 2048, not 2047
  EXPECT_EQ(up.StepIndex, 48);
  EXPECT_EQ(down.Predictor, -2048);
  uint8_t buf[40] = {};
  for (int i = 0; i < 20; ++i) buf[i] = 0x77;
  OkiDecodeState s2;
  ASSERT_EQ(OkiToAlaw(buf, 20, CONV_OKI_TO_ALAW, s2), 1u);
  EXPECT_EQ(buf[39], 0xAA);  // the doubled 4096 is the largest code
  uint8_t keep[2] = {0x12, 0x34};
  OkiDecodeState s3;
  EXPECT_EQ(OkiToAlaw(keep, 1, CONV_PCM8_TO_ALAW, s3), 0u);
  EXPECT_EQ(keep[0], 0x12);
  EXPECT_EQ(s3.Predictor, 0);
}

TEST_F(SoxTest, VoxFileDecodesLikeSox) {
  std::vector<int16_t> tone = vxqtest::Sine(1000, 12000, 8000);
  const std::vector<int16_t> chirp = vxqtest::Sine(350, 6000, 8000);
  tone.insert(tone.end(), chirp.begin(), chirp.end());
  const Bytes vox = Sox("s16", vxqtest::BytesOfS16(tone), "vox");
  ASSERT_EQ(vox.size(), tone.size() / 2);
  const std::vector<int16_t> soxDecoded = vxqtest::S16Of(Sox("vox", vox, "s16"));
  std::vector<int16_t> ours;
  OkiDecodeState st;
  for (uint8_t b : vox) {
    ours.push_back(int16_t(OkiNibbleToLinear(b >> 4, st) * 16));
    ours.push_back(int16_t(OkiNibbleToLinear(b & 15, st) * 16));
  }
  ASSERT_EQ(ours.size(), soxDecoded.size());
  // The two decoders round a step differently and the predictor adds that
  // up into a slow drift; in the audio band they agree.
  EXPECT_GT(vxqtest::SnrDb(vxqtest::DcBlocked(soxDecoded), vxqtest::DcBlocked(ours)), 30.0);
}

constexpr const char* kByHw = "CODEC-format Specified in wave file is not supported by hardware!";
constexpr const char* kMix = "Operation failed because of incompatible format!";

struct ModeCase {
  uint32_t a;     // kind, or the first item's codec
  uint16_t mode;  // the first item's mode (list cases)
  int32_t codec;
  uint32_t result;
  uint16_t want;
  const char* text;  // with result 0
};

TEST(ConvModes, PlayConversionModeTable) {
  const ModeCase cases[] = {
      {A_LAW_ONLY, 0, CODEC_IMA_ADPCM, 0, 0, kByHw},
      {U_LAW_ONLY, 0, CODEC_IMA_ADPCM, 0, 0, kByHw},
      {HW_CODEC_OKI_SOFT, 0, CODEC_IMA_ADPCM, 1, CONV_NONE, nullptr},
      {U_LAW_ONLY, 0, CODEC_ALAW, 1, CONV_ALAW_TO_ULAW, nullptr},
      {A_LAW_ONLY, 0, CODEC_ALAW, 1, CONV_NONE, nullptr},
      {A_LAW_ONLY, 0, CODEC_ULAW, 1, CONV_ULAW_TO_ALAW, nullptr},
      {A_LAW_ONLY, 0, CODEC_PCM8, 1, CONV_PCM8_TO_ALAW, nullptr},
      {HW_CODEC_OKI_SOFT, 0, CODEC_PCM8, 1, CONV_PCM8_TO_ALAW, nullptr},
      {HW_CODEC_PCM8_ALAW, 0, CODEC_PCM8, 1, CONV_PCM8_TO_ALAW, nullptr},
      {U_LAW_ONLY, 0, CODEC_PCM8, 0, 0, kByHw},
      {HW_CODEC_AS_STORED, 0, CODEC_PCM8, 0, 0, kByHw},
      {U_LAW_ONLY, 0, CODEC_PCM16, 1, CONV_PCM16_TO_ALAW, nullptr},
      {HW_CODEC_OKI_SOFT, 0, CODEC_OKI_ADPCM, 1, CONV_OKI_TO_ALAW, nullptr},
      {HW_CODEC_PCM8_ALAW, 0, CODEC_OKI_ADPCM, 1, CONV_NONE, nullptr},
      {A_LAW_ONLY, 0, CODEC_GSM610, 1, CONV_NONE, nullptr},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(std::string(HwCodecTypeName(c.a)) + " " + CodecFormatName(c.codec));
    SetLastError(0, "before");
    uint16_t mode = 99;
    ASSERT_EQ(GetPlayConvMode(c.a, c.codec, &mode), c.result);
    if (c.result == 1) {
      EXPECT_EQ(mode, c.want);
      EXPECT_EQ(vxqtest::LastErrText(), "before");
    } else {
      EXPECT_EQ(GetLastErrCode(), ERR_CODEC);
      EXPECT_EQ(vxqtest::LastErrText(), c.text);
    }
  }
}

TEST(ConvModes, ListItemModeTable) {
  const ModeCase cases[] = {
      {CODEC_ALAW, CONV_NONE, CODEC_IMA_ADPCM, 0, 0, kMix},
      {CODEC_IMA_ADPCM, CONV_NONE, CODEC_ULAW, 0, 0, kMix},
      {CODEC_PCM8, CONV_PCM8_TO_ALAW, CODEC_PCM8, 1, CONV_PCM8_TO_ALAW, nullptr},
      {CODEC_ALAW, CONV_NONE, CODEC_ULAW, 1, CONV_ULAW_TO_ALAW, nullptr},
      // First item u-law on a u-law channel, then A-law.
      {CODEC_ULAW, CONV_NONE, CODEC_ALAW, 1, CONV_ALAW_TO_ULAW, nullptr},
      // First item u-law converted on an A-law channel: A-law plays as it is.
      {CODEC_ULAW, CONV_ULAW_TO_ALAW, CODEC_ALAW, 1, CONV_NONE, nullptr},
      {CODEC_ALAW, CONV_NONE, CODEC_PCM8, 1, CONV_PCM8_TO_ALAW, nullptr},
      {CODEC_ALAW, CONV_ALAW_TO_ULAW, CODEC_PCM8, 0, 0, kByHw},
      {CODEC_ULAW, CONV_NONE, CODEC_PCM8, 0, 0, kByHw},
      {CODEC_OKI_ADPCM, CONV_OKI_TO_ALAW, CODEC_ULAW, 1, CONV_ULAW_TO_ALAW, nullptr},
      {CODEC_ALAW, CONV_NONE, CODEC_OKI_ADPCM, 1, CONV_OKI_TO_ALAW, nullptr},
      {CODEC_ALAW, CONV_NONE, CODEC_PCM16, 1, CONV_PCM16_TO_ALAW, nullptr},
      {CODEC_ALAW, CONV_NONE, CODEC_GSM610, 1, CONV_NONE, nullptr},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(std::string(CodecFormatName(int32_t(c.a))) + "/" + ConvModeName(c.mode) + " then " +
                 CodecFormatName(c.codec));
    uint16_t mode = 99;
    ASSERT_EQ(GetListItemConvMode(int32_t(c.a), c.mode, c.codec, &mode), c.result);
    if (c.result == 1) {
      EXPECT_EQ(mode, c.want);
    } else {
      EXPECT_EQ(GetLastErrCode(), ERR_CODEC);
      EXPECT_EQ(vxqtest::LastErrText(), c.text);
    }
  }
}

TEST(ConvModes, BoardCodecAndMemoryPlayLaw) {
  EXPECT_EQ(PlayBoardCodec(CODEC_OKI_ADPCM, CONV_OKI_TO_ALAW), CODEC_ALAW);
  EXPECT_EQ(PlayBoardCodec(CODEC_PCM16, CONV_PCM16_TO_ALAW), CODEC_ALAW);
  EXPECT_EQ(PlayBoardCodec(CODEC_ALAW, CONV_ALAW_TO_ULAW), CODEC_ULAW);
  EXPECT_EQ(PlayBoardCodec(CODEC_IMA_ADPCM, CONV_NONE), CODEC_IMA_ADPCM);
  EXPECT_EQ(CheckBoardLaw(A_LAW_ONLY, CODEC_ALAW), 1);
  EXPECT_EQ(CheckBoardLaw(U_LAW_ONLY, CODEC_ALAW), 0);
  EXPECT_EQ(CheckBoardLaw(A_LAW_ONLY, CODEC_ULAW), 0);
  EXPECT_EQ(CheckBoardLaw(HW_CODEC_AS_STORED, CODEC_IMA_ADPCM), 1);
  EXPECT_EQ(CheckBoardLaw(U_LAW_ONLY, CODEC_IMA_ADPCM), -1);
  EXPECT_EQ(GetLastErrCode(), ERR_CODEC);
  EXPECT_EQ(vxqtest::LastErrText(), "CODEC-format is not supported by hardware!");
}

// The codec mask of the module for one test.
class MaskScope {
 public:
  explicit MaskScope(int32_t mask) : saved_(GsmCodecEnable) { GsmCodecEnable = mask; }
  ~MaskScope() { GsmCodecEnable = saved_; }

 private:
  int32_t saved_;
};

TEST(CodecSupport, PlayAndRecordTables) {
  const int32_t codecs[] = {1, -2, 6, 7, 17, 23, 49, 85, 131, 2, 0};
  struct Case {
    const char* what;
    int32_t mask;
    uint32_t ima;  // the play block's IMA flag, and every record flag
    uint32_t mp3Kind;
    const char* play;  // per codec above: 1 accepted, 0 refused
    const char* chPlay;
    const char* rec;
  };
  const Case cases[] = {
      {"no module, no board coders", 0, 0, 0, "11111100000", "11110100000", "11110000000"},
      {"every module engine", 31, 0, 0, "11111111100", "11110111100", "11110011000"},
      {"module without MP3", 0x15, 0, 0, "11111110100", "11110110100", "11110010000"},
      {"board coders, no module", 0, 1, 3, "11111100000", "11111100000", "11111111100"},
      {"GSM play only", 4, 0, 0, "11111110000", "11110110000", "11110000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MaskScope mask(c.mask);
    PlayBlock play;
    play.ImaPlay = c.ima;
    RecordBlock rec;
    rec.ImaHwRecord = rec.G729HwRecord = rec.OkiHwRecord = rec.GsmHwRecord = c.ima;
    rec.Mp3HwKind = c.mp3Kind;
    for (size_t i = 0; i < std::size(codecs); ++i) {
      SCOPED_TRACE(codecs[i]);
      EXPECT_EQ(CheckPlayCodec(codecs[i]), uint32_t(c.play[i] - '0'));
      EXPECT_EQ(CheckChPlayCodec(codecs[i], play), uint32_t(c.chPlay[i] - '0'));
      EXPECT_EQ(CheckRecCodec(codecs[i], rec), uint32_t(c.rec[i] - '0'));
    }
  }
  MaskScope none(0);
  SetLastError(0, "before");
  EXPECT_EQ(CheckPlayCodec(85), 0u);
  EXPECT_EQ(GetLastErrCode(), ERR_CODEC);
  EXPECT_EQ(vxqtest::LastErrText(), "Unsupported CODEC-format: CodecFormat=85!");
  EXPECT_EQ(CheckRecCodec(-2, RecordBlock{}), 1u);
  EXPECT_EQ(CheckRecCodec(131, RecordBlock{}), 0u);
  EXPECT_EQ(vxqtest::LastErrText(), "Unsupported CODEC-format: CodecFormat=131!");
  EXPECT_EQ(CheckImaStartPos(17, 512), 1u);
  EXPECT_EQ(CheckImaStartPos(17, 100), 0u);
  EXPECT_EQ(CheckImaStartPos(6, 100), 1u);
}

TEST(CodecSizes, MillisecondsBytesAndFrames) {
  PlayBlock none, native, converted;
  native.OkiNativePlay = 1;
  converted.OkiConvertPlay = 1;
  struct Case {
    int32_t codec;
    const PlayBlock* play;
    uint32_t ms, bytes;            // MsToCodecBytes(ms)
    uint32_t counted, countedMs;   // CodecBytesToMs(counted)
  };
  const Case cases[] = {
      {6, &none, 1000, 8000, 8000, 1000},   {7, &none, 3, 24, 25, 3},       {1, &none, 10, 80, 80, 10},
      {-2, &none, 1000, 16000, 16001, 1000},
      // 1000 x 4.055 in double precision is just below 4055.
      {17, &none, 1000, 4054, 4055, 1000},
      {17, &none, 999, 4050, 4054, 999},      {49, &none, 1000, 1625, 1625, 203},
      {85, &none, 1000, 1000, 8000, 1000},    {131, &none, 1000, 1000, 800, 100},
      {23, &native, 1000, 4000, 4000, 1000},  {23, &converted, 1000, 8000, 8000, 1000},
      {23, &none, 1000, 0, 8000, 0},          {2, &none, 1000, 0, 8000, 0},
      {6, &none, 536870911, 4294967288u, 4294967295u, 536870911},
      // Beyond 32 bits the byte count saturates rather than wraps.
      {6, &none, 536870912, 4294967295u, 0, 0},  {-2, &none, 4000000000u, 4294967295u, 0, 0},
      {17, &none, 4000000000u, 4294967295u, 0, 0}, {23, &converted, 600000000, 4294967295u, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codec);
    EXPECT_EQ(MsToCodecBytes(c.codec, c.ms, *c.play), c.bytes);
    EXPECT_EQ(CodecBytesToMs(c.codec, c.counted, *c.play), c.countedMs);
  }
  struct Align {
    int32_t codec, n;
    uint32_t want;
  };
  const Align aligns[] = {{17, -1, 0x7fffff00u}, {23, 511, 256}, {49, 200, 195}, {49, -5, 0x7fffffffu - 0x7fffffffu % 65},
                          {131, 99, 90},        {-2, 7, 6},      {6, 201, 201}, {6, -1, 0x7fffffffu},
                          {85, 1001, 1001}};
  for (const Align& a : aligns) EXPECT_EQ(AlignToCodecFrame(a.codec, a.n), a.want) << a.codec << " " << a.n;
}

}  // namespace
}  // namespace vxq
