// The progress getters of every kind of play: time, percentage and bytes
// from the played count p = PlayPos + the board's played length. The
// arithmetic is done in 64 bits; a zero divisor gives 0.
#include <algorithm>

#include "board/hw_binding.h"
#include "board/hw_wrappers.h"
#include "voice/codec.h"
#include "voice/file_play.h"
#include "voice/index_play.h"
#include "voice/play_engine.h"

namespace vxq {

namespace {

uint32_t Sat32(uint64_t v) { return v > 0xffffffffu ? 0xffffffffu : uint32_t(v); }

// p; the position alone while a seek moved it during a pause.
uint64_t Played(const ChannelRecord* ch, bool positionWhilePaused) {
  const PlayBlock& p = ch->Play;
  if (positionWhilePaused && p.PosSetWhilePaused == 1) return p.PlayPos;
  if (!HwBound(ch->Board, HWF_HwGetPlayedLen)) return p.PlayPos;
  return uint64_t(p.PlayPos) + HwGetPlayedLen(ch->Board, int32_t(ch->BoardCh));
}

// The file bytes before the start of the play, from the start of the data.
uint64_t StartDelta(const PlayFileFields& f) { return f.WavFlag == 1 ? f.StartPos - f.DataOffset : f.StartPos; }

// Played data bytes of the getters of bytes: q.
uint64_t PlayedBytes(const ChannelRecord* ch, uint64_t p, bool left) {
  const PlayBlock& b = ch->Play;
  switch (b.File.Codec) {
    case CODEC_OKI_ADPCM:
      return !left || b.OkiNativePlay != 0 ? p / 2 : p;
    case CODEC_GSM610:
      return uint64_t(double(p) * 1.625 / 8);
    case CODEC_MP3:
    case CODEC_G729A:
      return p / 8;
    case CODEC_PCM16:
      return 2 * p;
    default:
      return IndexListStartsPcm16(ch) ? 2 * p : p;
  }
}

}  // namespace

uint32_t GetPlayedTime(ChannelRecord* ch, uint32_t mode) {
  PlayBlock& b = ch->Play;
  plat::CriticalSectionGuard guard(b.ChLock);
  const uint64_t p = Played(ch, true);
  const PlayFileFields& f = b.File;
  const bool index16 = IndexListStartsPcm16(ch);
  const uint64_t plain = index16 ? 2 * p : p;
  const uint64_t d = StartDelta(f);
  uint64_t q = plain;
  switch (f.Codec) {
    case CODEC_PCM8:
    case CODEC_ALAW:
    case CODEC_ULAW:
    case CODEC_IMA_ADPCM:
    case CODEC_G729A:
      q = mode == 1 ? p + d : plain;
      break;
    case CODEC_GSM610:
    case CODEC_MP3:
      q = mode == 1 ? p + 8 * d : plain;
      break;
    case CODEC_PCM16:
      q = mode == 1 ? 2 * (p + d / 2) : 2 * p;
      break;
    case CODEC_OKI_ADPCM:
      if (mode == 1) {
        q = p + 2 * d;
        if (b.OkiNativePlay != 0) q /= 2;
      } else {
        q = b.OkiNativePlay != 0 ? p / 2 : plain;
      }
      break;
    default:
      break;
  }
  return CodecBytesToMs(b.TimeCodec, Sat32(q), b);
}

uint32_t GetPlayedPercentage(ChannelRecord* ch) {
  PlayBlock& b = ch->Play;
  plat::CriticalSectionGuard guard(b.ChLock);
  uint64_t p = Played(ch, true);
  const uint64_t total = b.PlayTotalLen;
  switch (b.TimeCodec) {
    case CODEC_GSM610:
      p = p * 1625 / 8000;
      break;
    case CODEC_MP3: {
      // The share of the decoded data played, scaled by the share of the file read.
      const uint64_t decoded = b.Mp3DecodedLen;
      if (b.File.DataLeft != 0) {
        const uint64_t read = total - std::min<uint64_t>(total, b.File.DataLeft);
        const unsigned __int128 num = (unsigned __int128)p * read * 100;
        const unsigned __int128 den = (unsigned __int128)total * decoded;
        return den == 0 ? 0 : uint32_t(std::min<unsigned __int128>(num / den, 100));
      }
      if (decoded != 0) return uint32_t(std::min<uint64_t>(p * 100 / decoded, 100));
      break;
    }
    case CODEC_PCM16:
      p *= 2;
      break;
    case CODEC_G729A:
      p = p * 1000 / 8000;
      break;
    case CODEC_OKI_ADPCM:
      if (b.OkiNativePlay != 0) p /= 2;
      break;
    default:
      break;
  }
  if (total == 0) return 0;
  return p < total ? uint32_t(p * 100 / total) : 100;
}

uint32_t GetPlayedBytes(ChannelRecord* ch) {
  plat::CriticalSectionGuard guard(ch->Play.ChLock);
  return Sat32(PlayedBytes(ch, Played(ch, false), false));
}

uint32_t GetPlayBytesLeft(ChannelRecord* ch) {
  plat::CriticalSectionGuard guard(ch->Play.ChLock);
  const uint64_t q = PlayedBytes(ch, Played(ch, false), true);
  const uint64_t total = ch->Play.PlayTotalLen;
  return q > total ? 0 : uint32_t(total - q);
}

uint32_t GetPlayingFileInfo(ChannelRecord* ch, uint32_t* codec, uint32_t* ms) {
  PlayBlock& b = ch->Play;
  plat::CriticalSectionGuard guard(b.ChLock);
  const PlayFileFields& f = b.File;
  const int64_t len = f.WavFlag == 1 ? int64_t(f.FileSize) - f.DataOffset : int64_t(f.FileSize);
  if (codec != nullptr) *codec = uint32_t(f.Codec);
  const double a = AlignToCodecFrame(f.Codec, int32_t(std::clamp<int64_t>(len, 0, 0x7fffffff)));
  uint32_t value = 0;
  switch (f.Codec) {
    case CODEC_MP3:
      value = uint32_t(a * 0.88);
      break;
    case CODEC_GSM610:
      value = uint32_t(a / 1.625);
      break;
    case CODEC_G729A:
      value = uint32_t(a);
      break;
    case CODEC_PCM16:
      value = uint32_t(a / 16);
      break;
    case CODEC_IMA_ADPCM:
      value = uint32_t(a / 4.055);
      break;
    case CODEC_PCM8:
    case CODEC_ALAW:
    case CODEC_ULAW:
      value = uint32_t(a / 8);
      break;
    case CODEC_OKI_ADPCM:
      value = uint32_t(a / 4);
      break;
    default:
      return 0;  // ms left as it was
  }
  if (ms != nullptr) *ms = value;
  return 0;
}

}  // namespace vxq
