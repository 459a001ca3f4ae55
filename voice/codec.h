// Coding formats and sample conversion: the numberings of file codecs,
// board codec kinds and conversion modes, the in-place converters between
// G.711 A-law and µ-law, linear PCM and OKI ADPCM, the codec support tests,
// milliseconds and bytes, and codec frame alignment. Nothing here keeps
// per-channel state: the play and record blocks hand in what they hold.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vxq {

struct PlayBlock;
struct RecordBlock;
struct ByteMapTable;

// CodecFormat: where a WAVE format tag exists, the value equals it.
enum CodecFormatCode : int32_t {
  CODEC_PCM8 = 1,
  CODEC_PCM16 = -2,
  CODEC_ALAW = 6,
  CODEC_ULAW = 7,
  CODEC_IMA_ADPCM = 17,
  CODEC_OKI_ADPCM = 23,
  CODEC_GSM610 = 49,
  CODEC_MP3 = 85,
  CODEC_G729A = 131,
};
// The WAVE tag 0xFF83 of G.729A as some callers pass it.
inline constexpr int32_t kCodecG729ATag16 = 65411;
// "PCM8", "PCM16", "ALAW", ... for logs; "UNKNOWN" for other values.
const char* CodecFormatName(int32_t codec);

// HwCodecType: what a channel's board plays and records.
enum HwCodecTypeCode : uint32_t {
  A_LAW_ONLY = 0,
  U_LAW_ONLY = 1,
  HW_CODEC_OKI_SOFT = 2,  // OKI ADPCM is decoded to A-law in software
  HW_CODEC_PCM8_ALAW = 3,
  HW_CODEC_AS_STORED = 4,
};
const char* HwCodecTypeName(uint32_t kind);

// ConvMode: file data to board data, kept per play and per list item.
enum ConvModeCode : uint16_t {
  CONV_NONE = 0,
  CONV_ALAW_TO_ULAW = 1,
  CONV_ULAW_TO_ALAW = 2,
  CONV_PCM8_TO_ALAW = 4,
  CONV_OKI_TO_ALAW = 5,  // doubles the data
  CONV_ALAW_TO_PCM8 = 6,
  CONV_PCM16_TO_ALAW = 8,  // halves the data
};
const char* ConvModeName(uint32_t mode);

// The decoder state of one OKI ADPCM stream; zero when the stream starts.
struct OkiDecodeState {
  int16_t Predictor = 0;  // the last decoded 12-bit sample, -2048..2048
  int16_t StepIndex = 0;  // 0..48
};

// G.711 at 13-bit (A-law) and 14-bit (µ-law) scale. Zero and negative
// values share the negative codes: LinearToAlaw(0) is 0x55.
uint8_t LinearToAlaw(int32_t v);
int32_t AlawToLinear(uint8_t c);
uint8_t LinearToUlaw(int32_t v);
int32_t UlawToLinear(uint8_t c);

// In place for modes 1, 2, 4 and 6; every other mode leaves the buffer.
// The bytes go through the mode's table (voice/byte_map.h).
void ConvertSamples(uint8_t* buf, size_t n, uint16_t mode);
// The table of modes 1, 2, 4 and 6; nullptr for every other mode.
const ByteMapTable* ConversionTable(uint16_t mode);
// Mode 8 as the refills copy: n little-endian 16-bit samples (2n bytes) to
// n A-law bytes in out (which may be in).
void ConvertPcm16ToAlaw(const uint8_t* in, size_t samples, uint8_t* out);

int16_t OkiNibbleToLinear(uint8_t nibble, OkiDecodeState& state);
// Mode 5 only (else 0 and the buffer untouched): the n stored bytes become
// 2n A-law bytes in place; buf must hold 2n bytes.
uint32_t OkiToAlaw(uint8_t* buf, uint32_t n, uint16_t mode, OkiDecodeState& state);

// Conversion mode of a file on a board kind; 0 after setting the last error.
uint32_t GetPlayConvMode(uint32_t kind, int32_t codec, uint16_t* mode);
// Later items of a list play in the board codec of the first item.
uint32_t GetListItemConvMode(int32_t first, uint16_t firstMode, int32_t item, uint16_t* mode);
// The codec the board's play starts with.
int32_t PlayBoardCodec(int32_t codec, uint16_t mode);
// Memory play: 1 plays as given, 0 the caller converts, -1 refused.
int32_t CheckBoardLaw(uint32_t kind, int32_t codec);

// Support tests; 0 after error 7 "Unsupported CODEC-format: CodecFormat=%d!".
uint32_t CheckPlayCodec(int32_t codec);
uint32_t CheckChPlayCodec(int32_t codec, const PlayBlock& play);
uint32_t CheckRecCodec(int32_t codec, const RecordBlock& rec);
// 0 for IMA ADPCM from an offset that is no multiple of 256, else 1.
uint32_t CheckImaStartPos(int32_t codec, uint32_t offset);

// Stored bytes for a time, and time for counted (decoded) bytes.
uint32_t MsToCodecBytes(int32_t codec, uint32_t ms, const PlayBlock& play);
uint32_t CodecBytesToMs(int32_t codec, uint32_t bytes, const PlayBlock& play);
// Down to whole codec frames; a negative count counts as 2^31 - 1.
uint32_t AlignToCodecFrame(int32_t codec, int32_t n);

}  // namespace vxq
