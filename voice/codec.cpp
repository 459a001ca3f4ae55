#include "voice/codec.h"

#include <cstring>
#include <memory>
#include <new>

#include "frame/tables/channel_record.h"
#include "frame/api/last_error.h"
#include "frame/config/system_config.h"
#include "voice/byte_map.h"

namespace vxq {

namespace {

// ---------------------------------------------------------------------------
// G.711 by the segment formulas. The tables below are built from these at
// compile time, so the refills convert by look-up only.

constexpr int32_t kAlawBase[8] = {0, 32, 64, 128, 256, 512, 1024, 2048};
constexpr int32_t kAlawStep[8] = {2, 2, 4, 8, 16, 32, 64, 128};
constexpr int32_t kAlawMid[8] = {1, 33, 66, 132, 264, 528, 1056, 2112};
constexpr int32_t kUlawBase[8] = {0, 31, 95, 223, 479, 991, 2015, 4063};
constexpr int32_t kUlawMid[8] = {0, 33, 99, 231, 495, 1023, 2079, 4191};

constexpr uint8_t AlawOf(int32_t v) {
  const uint8_t sign = v > 0 ? 0x80 : 0;
  int32_t m = v < 0 ? -v : v;
  if (m > 4095) m = 4095;
  int s = 0;
  while (s < 7 && m >= kAlawBase[s + 1]) ++s;
  return static_cast<uint8_t>(sign | ((((s << 4) | ((m - kAlawBase[s]) / kAlawStep[s])) ^ 0x55) & 0x7f));
}

constexpr int32_t LinearOfAlaw(uint8_t c) {
  const int x = c ^ 0x55;
  const int s = (x >> 4) & 7;
  const int32_t m = kAlawMid[s] + (x & 15) * kAlawStep[s];
  return c >= 128 ? m : -m;
}

constexpr uint8_t UlawOf(int32_t v) {
  const uint8_t sign = v > 0 ? 0x80 : 0;
  int32_t m = v < 0 ? -v : v;
  if (m > 8158) m = 8158;
  int s = 0;
  while (s < 7 && m >= kUlawBase[s + 1]) ++s;
  const int32_t step = 2 << s;
  return static_cast<uint8_t>(sign | ((7 - s) << 4) | (15 - (m - kUlawBase[s]) / step));
}

constexpr int32_t LinearOfUlaw(uint8_t c) {
  const int s = 7 - ((c >> 4) & 7);
  const int q = 15 - (c & 15);
  const int32_t m = kUlawMid[s] + q * (2 << s);
  return c >= 128 ? m : -m;
}

// floor(a / b) for b > 0.
constexpr int32_t FloorDiv(int32_t a, int32_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

constexpr ByteMapTable MakeTable(int mode) {
  ByteMapTable t{};
  for (int i = 0; i < 256; ++i) {
    const uint8_t c = static_cast<uint8_t>(i);
    switch (mode) {
      case CONV_ALAW_TO_ULAW:
        t.v[i] = UlawOf(2 * LinearOfAlaw(c));
        break;
      case CONV_ULAW_TO_ALAW:
        t.v[i] = AlawOf(LinearOfUlaw(c) / 2);
        break;
      case CONV_PCM8_TO_ALAW:
        t.v[i] = i == 128 ? 0xD5 : AlawOf((i - 128) * 32);
        break;
      case CONV_ALAW_TO_PCM8: {
        const int seg = ((c ^ 0x55) >> 4) & 7;
        t.v[i] = static_cast<uint8_t>(128 + FloorDiv(LinearOfAlaw(c), 32) - (seg >= 6 ? 1 : 0));
        break;
      }
      default:
        t.v[i] = c;
    }
  }
  return t;
}

constexpr ByteMapTable kAtoU = MakeTable(CONV_ALAW_TO_ULAW);
constexpr ByteMapTable kUtoA = MakeTable(CONV_ULAW_TO_ALAW);
constexpr ByteMapTable kPcm8ToA = MakeTable(CONV_PCM8_TO_ALAW);
constexpr ByteMapTable kAToPcm8 = MakeTable(CONV_ALAW_TO_PCM8);

// A 16-bit sample divided by 8 (toward zero) lies in -4096..4095: one entry
// per value.
struct Pcm16Table {
  uint8_t v[8192];
};
constexpr Pcm16Table MakePcm16Table() {
  Pcm16Table t{};
  for (int i = 0; i < 8192; ++i) t.v[i] = AlawOf(i - 4096);
  return t;
}
constexpr Pcm16Table kPcm16ToA = MakePcm16Table();

// OKI / VOX ADPCM.
constexpr int16_t kOkiStep[49] = {16,  17,  19,  21,  23,  25,  28,  31,  34,  37,  41,  45,   50,   55,   60,   66,  73,
                                  80,  88,  97,  107, 118, 130, 143, 157, 173, 190, 209, 230,  253,  279,  307,  337, 371,
                                  408, 449, 494, 544, 598, 658, 724, 796, 876, 963, 1060, 1166, 1282, 1408, 1552};
constexpr int8_t kOkiAdjust[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

// The decoder step by table: the difference and the next step index of
// each step index and magnitude nibble, as OkiNibbleToLinear computes them.
struct OkiTables {
  int16_t diff[49][8];
  int8_t next[49][8];
};
constexpr OkiTables MakeOkiTables() {
  OkiTables t{};
  for (int idx = 0; idx < 49; ++idx) {
    const int16_t step = kOkiStep[idx];
    for (int nib = 0; nib < 8; ++nib) {
      int d = step / 8;
      if (nib & 1) d += step / 4;
      if (nib & 2) d += step / 2;
      if (nib & 4) d += step;
      t.diff[idx][nib] = static_cast<int16_t>(d);
      int n = idx + kOkiAdjust[nib];
      t.next[idx][nib] = static_cast<int8_t>(n < 0 ? 0 : n > 48 ? 48 : n);
    }
  }
  return t;
}
constexpr OkiTables kOki = MakeOkiTables();

// One nibble through the tables; the state's index is within 0..48.
inline int32_t OkiStep(uint8_t nibble, int32_t& predictor, int32_t& index) {
  const int32_t d = kOki.diff[index][nibble & 7];
  int32_t p = (nibble & 8) != 0 ? predictor - d : predictor + d;
  if (p > 2048) p = 2048;
  if (p < -2048) p = -2048;
  predictor = p;
  index = kOki.next[index][nibble & 7];
  return p;
}

void Refuse(int32_t codec) { SetLastError(ERR_CODEC, "Unsupported CODEC-format: CodecFormat=%d!", int(codec)); }

constexpr const char* kNotByHardware = "CODEC-format Specified in wave file is not supported by hardware!";

bool MaskBit(int bit) { return (GsmCodecEnable & (1 << bit)) != 0; }

}  // namespace

const char* CodecFormatName(int32_t codec) {
  switch (codec) {
    case CODEC_PCM8:
      return "PCM8";
    case CODEC_PCM16:
      return "PCM16";
    case CODEC_ALAW:
      return "ALAW";
    case CODEC_ULAW:
      return "ULAW";
    case CODEC_IMA_ADPCM:
      return "IMA_ADPCM";
    case CODEC_OKI_ADPCM:
      return "OKI_ADPCM";
    case CODEC_GSM610:
      return "GSM610";
    case CODEC_MP3:
      return "MP3";
    case CODEC_G729A:
      return "G729A";
    default:
      return "UNKNOWN";
  }
}

const char* HwCodecTypeName(uint32_t kind) {
  switch (kind) {
    case A_LAW_ONLY:
      return "A_LAW_ONLY";
    case U_LAW_ONLY:
      return "U_LAW_ONLY";
    case HW_CODEC_OKI_SOFT:
      return "KIND_2";
    case HW_CODEC_PCM8_ALAW:
      return "KIND_3";
    default:
      return "KIND_4";
  }
}

const char* ConvModeName(uint32_t mode) {
  switch (mode) {
    case CONV_NONE:
      return "NONE";
    case CONV_ALAW_TO_ULAW:
      return "ALAW_TO_ULAW";
    case CONV_ULAW_TO_ALAW:
      return "ULAW_TO_ALAW";
    case CONV_PCM8_TO_ALAW:
      return "PCM8_TO_ALAW";
    case CONV_OKI_TO_ALAW:
      return "OKI_TO_ALAW";
    case CONV_ALAW_TO_PCM8:
      return "ALAW_TO_PCM8";
    case CONV_PCM16_TO_ALAW:
      return "PCM16_TO_ALAW";
    default:
      return "UNKNOWN";
  }
}

uint8_t LinearToAlaw(int32_t v) { return AlawOf(v); }
int32_t AlawToLinear(uint8_t c) { return LinearOfAlaw(c); }
uint8_t LinearToUlaw(int32_t v) { return UlawOf(v); }
int32_t UlawToLinear(uint8_t c) { return LinearOfUlaw(c); }

const ByteMapTable* ConversionTable(uint16_t mode) {
  switch (mode) {
    case CONV_ALAW_TO_ULAW:
      return &kAtoU;
    case CONV_ULAW_TO_ALAW:
      return &kUtoA;
    case CONV_PCM8_TO_ALAW:
      return &kPcm8ToA;
    case CONV_ALAW_TO_PCM8:
      return &kAToPcm8;
    default:
      return nullptr;
  }
}

void ConvertSamples(uint8_t* buf, size_t n, uint16_t mode) {
  const ByteMapTable* t = ConversionTable(mode);
  if (t == nullptr || buf == nullptr) return;
  MapBytes(*t, buf, n);
}

void ConvertPcm16ToAlaw(const uint8_t* in, size_t samples, uint8_t* out) {
  if (in == nullptr || out == nullptr) return;
  for (size_t i = 0; i < samples; ++i) {
    const int16_t s = static_cast<int16_t>(in[2 * i] | (in[2 * i + 1] << 8));
    out[i] = kPcm16ToA.v[s / 8 + 4096];
  }
}

int16_t OkiNibbleToLinear(uint8_t nibble, OkiDecodeState& state) {
  int idx = state.StepIndex;
  if (idx < 0) idx = 0;
  if (idx > 48) idx = 48;
  const int16_t step = kOkiStep[idx];
  int16_t d = static_cast<int16_t>(step / 8);
  if (nibble & 1) d = static_cast<int16_t>(d + step / 4);
  if (nibble & 2) d = static_cast<int16_t>(d + step / 2);
  if (nibble & 4) d = static_cast<int16_t>(d + step);
  if (nibble & 8) d = static_cast<int16_t>(-d);
  int32_t p = state.Predictor + d;
  if (p > 2048) p = 2048;
  if (p < -2048) p = -2048;
  state.Predictor = static_cast<int16_t>(p);
  idx += kOkiAdjust[nibble & 7];
  if (idx < 0) idx = 0;
  if (idx > 48) idx = 48;
  state.StepIndex = static_cast<int16_t>(idx);
  return state.Predictor;
}

uint32_t OkiToAlaw(uint8_t* buf, uint32_t n, uint16_t mode, OkiDecodeState& state) {
  if (mode != CONV_OKI_TO_ALAW || buf == nullptr) return 0;
  // In place, without a scratch block: the stored bytes move to the upper
  // half first; each output pair then lands at or below the byte it comes from.
  uint8_t* const in = buf + n;
  std::memmove(in, buf, n);
  int32_t predictor = state.Predictor;
  int32_t index = state.StepIndex < 0 ? 0 : state.StepIndex > 48 ? 48 : state.StepIndex;
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t b = in[i];
    const int32_t hi = 2 * OkiStep(static_cast<uint8_t>(b >> 4), predictor, index);
    const int32_t lo = 2 * OkiStep(static_cast<uint8_t>(b & 15), predictor, index);
    // 2 x 2048 lies one past the table; A-law clips it to 4095 all the same.
    buf[2 * i] = kPcm16ToA.v[(hi > 4095 ? 4095 : hi) + 4096];
    buf[2 * i + 1] = kPcm16ToA.v[(lo > 4095 ? 4095 : lo) + 4096];
  }
  state.Predictor = static_cast<int16_t>(predictor);
  state.StepIndex = static_cast<int16_t>(index);
  return 1;
}

uint32_t GetPlayConvMode(uint32_t kind, int32_t codec, uint16_t* mode) {
  uint16_t m = CONV_NONE;
  const bool lawOnly = kind == A_LAW_ONLY || kind == U_LAW_ONLY;
  if (codec == CODEC_IMA_ADPCM && lawOnly) {
    SetLastError(ERR_CODEC, "%s", kNotByHardware);
    return 0;
  }
  if (codec == CODEC_ALAW && kind == U_LAW_ONLY) {
    m = CONV_ALAW_TO_ULAW;
  } else if (codec == CODEC_ULAW && kind == A_LAW_ONLY) {
    m = CONV_ULAW_TO_ALAW;
  } else if (codec == CODEC_PCM8) {
    if (kind != A_LAW_ONLY && kind != HW_CODEC_OKI_SOFT && kind != HW_CODEC_PCM8_ALAW) {
      SetLastError(ERR_CODEC, "%s", kNotByHardware);
      return 0;
    }
    m = CONV_PCM8_TO_ALAW;
  } else if (codec == CODEC_PCM16) {
    m = CONV_PCM16_TO_ALAW;
  } else if (codec == CODEC_OKI_ADPCM && kind == HW_CODEC_OKI_SOFT) {
    m = CONV_OKI_TO_ALAW;
  }
  if (mode != nullptr) *mode = m;
  return 1;
}

uint32_t GetListItemConvMode(int32_t first, uint16_t firstMode, int32_t item, uint16_t* mode) {
  auto g711 = [](int32_t c) { return c == CODEC_ALAW || c == CODEC_ULAW; };
  uint16_t m = CONV_NONE;
  if ((item == CODEC_IMA_ADPCM && g711(first)) || (first == CODEC_IMA_ADPCM && g711(item))) {
    SetLastError(ERR_CODEC, "Operation failed because of incompatible format!");
    return 0;
  }
  if (item == first) {
    m = firstMode;
  } else if (first == CODEC_ALAW && firstMode == CONV_NONE && item == CODEC_ULAW) {
    m = CONV_ULAW_TO_ALAW;
  } else if (first == CODEC_ULAW && firstMode == CONV_NONE && item == CODEC_ALAW) {
    m = CONV_ALAW_TO_ULAW;
  } else if (item == CODEC_PCM8) {
    if (first != CODEC_ALAW || firstMode != CONV_NONE) {
      SetLastError(ERR_CODEC, "%s", kNotByHardware);
      return 0;
    }
    m = CONV_PCM8_TO_ALAW;
  } else if (first == CODEC_OKI_ADPCM && item == CODEC_ULAW) {
    m = CONV_ULAW_TO_ALAW;
  } else if (item == CODEC_OKI_ADPCM) {
    m = CONV_OKI_TO_ALAW;
  } else if (item == CODEC_PCM16) {
    m = CONV_PCM16_TO_ALAW;
  }
  if (mode != nullptr) *mode = m;
  return 1;
}

int32_t PlayBoardCodec(int32_t codec, uint16_t mode) {
  if (mode == CONV_NONE) return codec;
  return mode == CONV_ALAW_TO_ULAW ? CODEC_ULAW : CODEC_ALAW;
}

int32_t CheckBoardLaw(uint32_t kind, int32_t codec) {
  if (codec == CODEC_IMA_ADPCM && (kind == A_LAW_ONLY || kind == U_LAW_ONLY)) {
    SetLastError(ERR_CODEC, "CODEC-format is not supported by hardware!");
    return -1;
  }
  if ((codec == CODEC_ALAW && kind == U_LAW_ONLY) || (codec == CODEC_ULAW && kind == A_LAW_ONLY)) return 0;
  return 1;
}

namespace {

// The library plays these itself or through the module's mask.
uint32_t PlayCodecWith(int32_t codec, bool ima) {
  switch (codec) {
    case CODEC_PCM8:
    case CODEC_ALAW:
    case CODEC_ULAW:
    case CODEC_PCM16:
    case CODEC_OKI_ADPCM:
      return 1;
    case CODEC_IMA_ADPCM:
      if (ima) return 1;
      break;
    case CODEC_GSM610:
      if (MaskBit(2)) return 1;
      break;
    case CODEC_MP3:
      if (MaskBit(3)) return 1;
      break;
    case CODEC_G729A:
      if (MaskBit(4)) return 1;
      break;
    default:
      break;
  }
  Refuse(codec);
  return 0;
}

}  // namespace

uint32_t CheckPlayCodec(int32_t codec) { return PlayCodecWith(codec, true); }

uint32_t CheckChPlayCodec(int32_t codec, const PlayBlock& play) { return PlayCodecWith(codec, play.ImaPlay != 0); }

uint32_t CheckRecCodec(int32_t codec, const RecordBlock& rec) {
  bool ok = false;
  switch (codec) {
    case CODEC_ALAW:
    case CODEC_ULAW:
    case CODEC_PCM8:
    case CODEC_PCM16:
      ok = true;
      break;
    case CODEC_IMA_ADPCM:
      ok = rec.ImaHwRecord != 0;
      break;
    case CODEC_GSM610:
      ok = MaskBit(0) || rec.GsmHwRecord != 0;
      break;
    case CODEC_MP3:
      ok = rec.Mp3HwKind != 0 || MaskBit(1);
      break;
    case CODEC_G729A:
      ok = rec.G729HwRecord != 0;
      break;
    case CODEC_OKI_ADPCM:
      ok = rec.OkiHwRecord != 0;
      break;
    default:
      break;
  }
  if (ok) return 1;
  Refuse(codec);
  return 0;
}

uint32_t CheckImaStartPos(int32_t codec, uint32_t offset) {
  return codec == CODEC_IMA_ADPCM && offset % 256 != 0 ? 0 : 1;
}

uint32_t MsToCodecBytes(int32_t codec, uint32_t ms, const PlayBlock& play) {
  // In 64 bits: a long time saturates instead of wrapping to a short one.
  const uint64_t t = ms;
  uint64_t bytes = 0;
  switch (codec) {
    case CODEC_PCM8:
    case CODEC_ALAW:
    case CODEC_ULAW:
      bytes = t * 8;
      break;
    case CODEC_PCM16:
      bytes = t * 16;
      break;
    case CODEC_IMA_ADPCM:
      bytes = static_cast<uint64_t>(static_cast<double>(ms) * 4.055);
      break;
    case CODEC_OKI_ADPCM:
      bytes = play.OkiNativePlay != 0 ? t * 4 : play.OkiConvertPlay != 0 ? t * 8 : 0;
      break;
    case CODEC_GSM610:
      bytes = static_cast<uint64_t>(static_cast<double>(ms) * 1.625);
      break;
    case CODEC_MP3:
    case CODEC_G729A:
      bytes = t;
      break;
    default:
      break;
  }
  return bytes > 0xffffffffu ? 0xffffffffu : static_cast<uint32_t>(bytes);
}

uint32_t CodecBytesToMs(int32_t codec, uint32_t bytes, const PlayBlock& play) {
  switch (codec) {
    case CODEC_PCM8:
    case CODEC_ALAW:
    case CODEC_ULAW:
    case CODEC_GSM610:
    case CODEC_MP3:
    case CODEC_G729A:
      return bytes / 8;
    case CODEC_PCM16:
      return bytes / 16;
    case CODEC_IMA_ADPCM:
      return static_cast<uint32_t>(static_cast<double>(bytes) / 4.055);
    case CODEC_OKI_ADPCM:
      if (play.OkiNativePlay != 0) return bytes / 4;
      return play.OkiConvertPlay != 0 ? bytes / 8 : 0;
    default:
      return 0;
  }
}

uint32_t AlignToCodecFrame(int32_t codec, int32_t n) {
  uint32_t v = static_cast<uint32_t>(n);
  if (v >= 0x80000000u) v = 0x7fffffffu;
  switch (codec) {
    case CODEC_IMA_ADPCM:
    case CODEC_OKI_ADPCM:
      return v & ~255u;
    case CODEC_GSM610:
      return v - v % 65;
    case CODEC_G729A:
      return v - v % 10;
    case CODEC_PCM16:
      return v & ~1u;
    default:
      return v;
  }
}

}  // namespace vxq
