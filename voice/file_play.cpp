// File play: start, the file refill, pause, resume and seek. All of it runs
// with the channel's ChLock held (the exports and the timer take it).
#include "voice/file_play.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "board/board_play_record.h"
#include "board/hw_wrappers.h"
#include "frame/tables/channel_resources.h"
#include "frame/api/last_error.h"
#include "frame/config/system_config.h"
#include "modules/contract/codec_contract.h"
#include "voice/codec.h"
#include "voice/codec_module.h"
#include "voice/play_engine.h"
#include "voice/wave_header.h"

namespace vxq {

static_assert(sizeof(PlayFileFields) == kPlayFileEntrySize, "a file-list entry has the file fields' layout");

namespace {

constexpr uint32_t kNameSize = 260;
constexpr uint32_t kSecond = 8000;           // position units of one second of decoded data
constexpr uint8_t kUlawSilence = 0xFF;       // what the codecs played as u-law pad with
constexpr uint32_t kMp3Read = 2880;          // file bytes of one MP3 read at most
// A refill reads MP3 until its half is full; past this many file bytes per
// half of undecodable data it pads instead of reading on.
constexpr uint32_t kMp3ReadsPerHalfByte = 8;

bool ModuleCodec(int32_t codec) { return codec == CODEC_GSM610 || codec == CODEC_MP3 || codec == CODEC_G729A; }

uint32_t Sat32(uint64_t v) { return v > 0xffffffffu ? 0xffffffffu : uint32_t(v); }

uint32_t Fail(uint16_t code, const char* fmt, const char* name) {
  SetLastError(code, fmt, name);
  return 0;
}

void CloseFile(PlayFileFields& f) {
  if (f.Handle >= 0) ::close(f.Handle);
  f.Handle = -1;
}

// Reads exactly n bytes at the file position; false on a short read or an error.
bool ReadAll(int fd, uint8_t* to, uint32_t n) { return ReadFileBytes(fd, to, n) == n; }

// The file's size now, false when it cannot be read or passes 4 GiB.
bool FileSizeOf(int fd, uint32_t* size) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_size < 0 || uint64_t(st.st_size) > 0xffffffffu) return false;
  *size = uint32_t(st.st_size);
  return true;
}

int32_t BoardCodec(const PlayBlock& p) { return PlayBoardCodec(p.File.Codec, uint16_t(p.File.ConvMode)); }

// The OKI decoder state at the refill that begins at position pos: what
// the last two refills saved, the nearest not past pos, else the start.
void RestoreAdpcmFor(PlayBlock& p, uint32_t pos) {
  if (p.AdpcmSavedPos <= pos) {
    p.File.AdpcmState = p.AdpcmSavedPos == 0 ? OkiDecodeState{} : p.File.AdpcmSavedState;
  } else if (p.AdpcmPrevPos <= pos) {
    p.File.AdpcmState = p.AdpcmPrevPos == 0 ? OkiDecodeState{} : p.AdpcmPrevState;
    p.AdpcmSavedPos = p.AdpcmPrevPos;
  } else {
    p.File.AdpcmState = OkiDecodeState{};
    p.AdpcmSavedPos = 0;
  }
}

// File bytes of one refill of half h.
uint32_t ReadSize(const PlayBlock& p, uint32_t h) {
  const PlayFileFields& f = p.File;
  switch (f.Codec) {
    case CODEC_GSM610:
      return uint32_t(uint64_t(h) * 1625 / kSecond);
    case CODEC_G729A:
      return uint32_t(uint64_t(h) * 1000 / kSecond);
    default:
      break;
  }
  if (f.ConvMode == CONV_OKI_TO_ALAW) return h / 2;
  if (f.ConvMode == CONV_PCM16_TO_ALAW) return h * 2;
  return h;
}

// Decoded bytes of the module, within [0, cap].
uint32_t Decoded(int32_t d, uint32_t cap) { return d <= 0 ? 0 : std::min(uint32_t(d), cap); }

}  // namespace

uint32_t ReadFileBytes(int fd, uint8_t* to, uint32_t n) {
  uint32_t got = 0;
  while (got < n) {
    const ssize_t r = ::read(fd, to + got, n - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += uint32_t(r);
  }
  return got;
}

uint32_t DecompressBufSizeFor(uint32_t playBufSize) {
  // Two full reads' output with what the decoder may hold: every read of a
  // refill decodes into the block whole, whatever the halves' size.
  return std::max<uint32_t>(playBufSize, 2 * (kMp3Read * 8 + CODEC_MP3_HELD_MAX));
}

uint32_t ResolvePlayCodec(ChannelRecord* ch, int32_t defaultCodec, PlayFileFields& f, const char* name,
                          int32_t format) {
  int32_t codec = 0;
  uint32_t offset = 0, length = 0;
  const int32_t wav = ReadWaveHeader(name, &codec, &offset, &length);
  if (wav < 0) return 0;
  f.WavFlag = uint32_t(wav);
  if (wav == 1) {
    f.Codec = codec;  // the header wins over the argument
    f.DataOffset = offset;
    f.DataLen = length;
  } else {
    f.Codec = format == -1 ? defaultCodec : format;
    f.DataOffset = 0;
    f.DataLen = 0;
  }
  return CheckChPlayCodec(f.Codec, ch->Play);
}

uint32_t OpenPlayFile(PlayFileFields& f, const char* name, uint32_t start, int32_t length) {
  f.Handle = ::open(name, O_RDONLY | O_CLOEXEC);
  if (f.Handle < 0) return Fail(ERR_FILE, "Error opening file! Filename=\"%s\"!", name);
  if (!FileSizeOf(f.Handle, &f.FileSize) || (f.WavFlag == 1 && f.FileSize <= f.DataOffset)) {
    CloseFile(f);
    return Fail(ERR_FILE, "Invalid file size! Filename=\"%s\"!", name);
  }
  uint32_t end = f.FileSize;
  if (f.WavFlag == 1) end = uint32_t(std::min<uint64_t>(end, uint64_t(f.DataOffset) + f.DataLen));
  const uint32_t available = f.WavFlag == 1 ? end - f.DataOffset : f.FileSize;
  if (start >= available) {
    CloseFile(f);
    SetLastError(ERR_PARAM, "Invalid start offset! dwStartPos=%u, data size of file is%u!", start, available);
    return 0;
  }
  const uint32_t aligned = AlignToCodecFrame(f.Codec, int32_t(std::min<uint32_t>(start, 0x7fffffffu)));
  f.StartPos = aligned + (f.WavFlag == 1 ? f.DataOffset : 0);
  const uint32_t want = std::min(end - std::min(end, f.StartPos), uint32_t(length));  // -1: to the end
  f.DataLen = AlignToCodecFrame(f.Codec, int32_t(std::min<uint32_t>(want, 0x7fffffffu)));
  if (f.DataLen == 0) {
    CloseFile(f);
    SetLastError(ERR_PARAM,
                 "Operation failed because data length to play equals to 0! dwStartPos=%u, FileSize=%u!", start, end);
    return 0;
  }
  std::snprintf(f.FileName, sizeof f.FileName, "%s", name);
  return 1;
}

uint32_t StartFilePlay(ChannelRecord* ch, const char* name, int32_t format, uint32_t start, int32_t length) {
  PlayBlock& p = ch->Play;
  if (name == nullptr || std::strlen(name) >= kNameSize) {
    SetLastError(ERR_PARAM, "parameter pszFileName invalid!");
    return 0;
  }
  if (p.PlayType != PLAY_IDLE) {
    SetLastError(ERR_STATE, "Channel is busy playing, stop it first!");
    return 0;
  }
  // Only channels given buffers at start-up can play.
  if (p.PlayBuf == nullptr || p.SecondPlayBuf == nullptr) {
    SetLastError(ERR_NOT_SUPPORTED, "Play operation not supported!");
    return 0;
  }
  PlayFileFields& f = p.File;
  uint16_t mode = CONV_NONE;
  if (ResolvePlayCodec(ch, p.DefaultPlayCodec, f, name, format) == 0) return 0;
  if (GetPlayConvMode(ch->HwCodecType, f.Codec, &mode) == 0) return 0;
  f.ConvMode = mode;
  if (OpenPlayFile(f, name, start, length) == 0) return 0;
  f.AdpcmState = OkiDecodeState{};
  p.AdpcmSavedPos = p.AdpcmPrevPos = 0;
  p.PlayTotalLen = f.Codec == CODEC_OKI_ADPCM && p.OkiConvertPlay != 0 ? Sat32(uint64_t(f.DataLen) * 2) : f.DataLen;
  f.DataLeft = f.DataLen;
  p.PlayPos = 0;
  p.TimeCodec = f.Codec;
  p.Mp3LeftoverLen = 0;
  p.Mp3DecodedLen = 0;
  return StartPlayAtPosition(ch);
}

uint32_t StartPlayAtPosition(ChannelRecord* ch) {
  PlayBlock& p = ch->Play;
  PlayFileFields& f = p.File;
  const bool blocks16000 = f.Codec == CODEC_GSM610 || f.Codec == CODEC_G729A;
  p.PlayBufUsed = blocks16000 ? PlayBufSize / 16000 * 16000 : PlayBufSize;
  uint64_t at = f.StartPos;
  switch (f.Codec) {
    case CODEC_GSM610:
      at += uint64_t(p.PlayPos / kSecond) * 1625;
      break;
    case CODEC_MP3:
    case CODEC_G729A:
      at += uint64_t(p.PlayPos / kSecond) * 1000;
      break;
    default:
      if (f.ConvMode == CONV_OKI_TO_ALAW) {
        if (p.PlayPos != 0) {
          RestoreAdpcmFor(p, p.PlayPos);
          if (AdvanceAdpcmState(f.StartPos + p.AdpcmSavedPos / 2, p) == 0) {
            CloseFile(f);
            return Fail(ERR_FILE, "Error setting file pointer! Filename=\"%s\"!", f.FileName);
          }
        } else {
          f.AdpcmState = OkiDecodeState{};
        }
        at += p.PlayPos / 2;
      } else if (f.Codec == CODEC_PCM16) {
        at += uint64_t(p.PlayPos) * 2;
      } else {
        at += p.PlayPos;
      }
      break;
  }
  if (at > 0x7fffffffffffLL || ::lseek(f.Handle, off_t(at), SEEK_SET) < 0) {
    CloseFile(f);
    return Fail(ERR_FILE, "Error setting file pointer! Filename=\"%s\"!", f.FileName);
  }
  if (p.PlayBufUsed == 0) {
    CloseFile(f);
    SetLastError(ERR_STATE, "Error play buffer size = %d,must >= 16000 bytes! ", int(PlayBufSize));
    return 0;
  }
  if (ModuleCodec(f.Codec) && p.DecompressBuf == nullptr) {
    CloseFile(f);
    SetLastError(ERR_CODEC, "Unsupported CODEC-format: CodecFormat=%d!", int(f.Codec));
    return 0;
  }
  p.Mp3LeftoverLen = 0;
  const RefillResult r = RefillFileHalf(ch, 1, 1);
  if (r == REFILL_FAILED) {
    CloseFile(f);
    return 0;
  }
  const int32_t codec = ModuleCodec(f.Codec) ? CODEC_ULAW : BoardCodec(p);
  if (StartBoardPlay(ch->Board, int32_t(ch->BoardCh), p.PlayBuf, p.PlayBufUsed, 0, codec) == 0) {
    // A play the board did not take would never end.
    CloseFile(f);
    SetLastError(ERR_HARDWARE, "The board refused to play! Filename=\"%s\"!", f.FileName);
    return 0;
  }
  p.PlayEndReason = CHKPLAY_PLAYING;
  p.PlayRefillState = r == REFILL_MORE ? REFILL_STARTED : REFILL_DRAINED;
  SetPlayType(p, PLAY_FILE);
  p.PosSetWhilePaused = 0;
  StoreShared(p.PlayStartTick, BoardTable[ch->Board].TickCount.load(std::memory_order_relaxed));
  return 1;
}

namespace {

// The decoder block's size (PlayBufSize where a test set none).
uint32_t DecodeRoom(const PlayBlock& p) { return p.DecompressBufSize != 0 ? p.DecompressBufSize : PlayBufSize; }

// The MP3 refill: what was decoded beyond the last half first, then as many
// reads as it takes to fill the half, each decoding whole into the decoder
// block; what a read decodes beyond the half is left over for the next one.
// Only the end of the data (or data that decodes to nothing) pads the half.
RefillResult RefillMp3Half(ChannelRecord* ch, uint8_t* target, uint32_t base, uint32_t first) {
  PlayBlock& p = ch->Play;
  PlayFileFields& f = p.File;
  const uint32_t h = p.PlayBufUsed / 2;
  const uint32_t board = ch->Board;
  const int32_t bch = int32_t(ch->BoardCh);
  const uint32_t room = DecodeRoom(p);
  uint32_t filled = 0;
  if (p.Mp3LeftoverLen != 0) {
    filled = std::min(p.Mp3LeftoverLen, h);
    std::memcpy(target, p.Mp3Leftover, filled);
    p.Mp3Leftover += filled;
    p.Mp3LeftoverLen -= filled;
  }
  // A read decodes to at most 8 bytes a byte beside what the decoder held.
  const uint32_t most = room > CODEC_MP3_HELD_MAX ? (room - CODEC_MP3_HELD_MAX) / 8 : 0;
  const uint32_t chunk = std::min({kMp3Read, most, p.SecondPlayBufSize != 0 ? p.SecondPlayBufSize : PlayBufSize});
  uint64_t budget = uint64_t(h) * kMp3ReadsPerHalfByte + kMp3Read;
  bool fresh = first != 0;
  while (filled < h && p.Mp3LeftoverLen == 0 && f.DataLeft != 0 && budget != 0 && chunk != 0) {
    const uint32_t n = uint32_t(std::min<uint64_t>({chunk, f.DataLeft, budget}));
    const bool last = n == f.DataLeft;
    if (!ReadAll(f.Handle, p.SecondPlayBuf, n)) {
      if (first != 0) {
        SetLastError(ERR_FILE, "Error reading file! Filename=\"%s\"!", f.FileName);
        return REFILL_FAILED;
      }
      p.PlayEndReason = CHKPLAY_NETDISCONNECT;
      HwStopPlay(board, bch);
      return REFILL_END;
    }
    const uint32_t d = Decoded(DeCompressBlock(ch->AppCh, p.SecondPlayBuf, p.DecompressBuf, int32_t(n),
                                               CODEC_KIND_MP3, fresh ? 1 : 0, last ? 1 : 0),
                               room);
    fresh = false;
    f.DataLeft -= n;
    budget -= n;
    p.Mp3DecodedLen = Sat32(uint64_t(p.Mp3DecodedLen) + d);
    const uint32_t fit = std::min(h - filled, d);
    std::memcpy(target + filled, p.DecompressBuf, fit);
    filled += fit;
    if (d > fit) {
      p.Mp3Leftover = p.DecompressBuf + fit;
      p.Mp3LeftoverLen = d - fit;
    }
  }
  if (filled < h) std::memset(target + filled, kUlawSilence, h - filled);
  if (f.DataLeft != 0 || p.Mp3LeftoverLen != 0) {
    SetBoardStopPlayOffset(board, bch, HW_PLAY_NO_STOP_OFFSET);
    return REFILL_MORE;
  }
  const uint32_t e = filled + base;
  SetBoardStopPlayOffset(board, bch, e == 0 ? 0 : e - 1);
  return REFILL_END;
}

}  // namespace

RefillResult RefillFileHalf(ChannelRecord* ch, uint32_t half, uint32_t first) {
  PlayBlock& p = ch->Play;
  PlayFileFields& f = p.File;
  const uint32_t h = p.PlayBufUsed / 2;
  uint8_t* const target = p.PlayBuf + (half != 0 ? 0 : h);
  const uint32_t base = half != 0 ? 0 : h;
  const uint32_t board = ch->Board;
  const int32_t bch = int32_t(ch->BoardCh);

  // A file another writer still fills plays to its size now.
  uint32_t size = 0;
  if (FileSizeOf(f.Handle, &size) && size > f.FileSize) {
    const uint32_t growth = size - f.FileSize;
    f.DataLen = Sat32(uint64_t(f.DataLen) + growth);
    f.DataLeft = Sat32(uint64_t(f.DataLeft) + growth);
    f.FileSize = size;
    p.PlayTotalLen = f.DataLen;
  }
  if (f.Codec == CODEC_MP3) return RefillMp3Half(ch, target, base, first);

  uint32_t n = ReadSize(p, h);
  if (n >= f.DataLeft) n = f.DataLeft;
  // 16-bit PCM is read aside: the half holds the converted bytes only.
  const bool aside = f.ConvMode == CONV_PCM16_TO_ALAW;
  uint8_t* const in = aside ? p.SecondPlayBuf : target;
  if (n == 0 || !ReadAll(f.Handle, in, n)) {
    if (first != 0) {
      SetLastError(ERR_FILE, "Error reading file! Filename=\"%s\"!", f.FileName);
      return REFILL_FAILED;
    }
    p.PlayEndReason = CHKPLAY_NETDISCONNECT;
    HwStopPlay(board, bch);
    return REFILL_END;
  }

  uint32_t e = 0;  // bytes of this half that the board is to play
  switch (f.Codec) {
    case CODEC_GSM610:
    case CODEC_G729A: {
      // A start, seek or resume starts the decoder afresh: the first refill
      // owes nothing to the last play's state.
      const int32_t kind = f.Codec == CODEC_GSM610 ? CODEC_KIND_GSM : CODEC_KIND_G729;
      const uint32_t d = Decoded(DeCompressBlock(ch->AppCh, target, p.DecompressBuf, int32_t(n), kind, int32_t(first), 0),
                                 DecodeRoom(p));
      e = std::min(d, h);
      std::memcpy(target, p.DecompressBuf, e);
      std::memset(target + e, kUlawSilence, h - e);
      break;
    }
    default:
      switch (f.ConvMode) {
        case CONV_OKI_TO_ALAW: {
          // The state at this refill's first sample, for a later restart.
          p.AdpcmPrevPos = p.AdpcmSavedPos;
          p.AdpcmPrevState = f.AdpcmSavedState;
          p.AdpcmSavedPos = Sat32(uint64_t(f.DataLen - f.DataLeft) * 2);
          f.AdpcmSavedState = f.AdpcmState;
          OkiToAlaw(target, n, CONV_OKI_TO_ALAW, f.AdpcmState);
          e = 2 * n;
          break;
        }
        case CONV_PCM16_TO_ALAW:
          ConvertPcm16ToAlaw(in, n / 2, target);
          e = n / 2;
          break;
        default:
          ConvertSamples(target, n, uint16_t(f.ConvMode));
          e = n;
          break;
      }
      break;
  }

  if (n < f.DataLeft) {
    f.DataLeft -= n;
    SetBoardStopPlayOffset(board, bch, HW_PLAY_NO_STOP_OFFSET);
    return REFILL_MORE;
  }
  f.DataLeft = 0;
  if (f.ConvMode == CONV_OKI_TO_ALAW) f.AdpcmState = OkiDecodeState{};
  e += base;
  SetBoardStopPlayOffset(board, bch, e == 0 ? 0 : e - 1);
  return REFILL_END;
}

uint32_t AdvanceAdpcmState(uint32_t offset, PlayBlock& p) {
  const uint32_t h = p.PlayBufUsed / 2;
  uint32_t remaining = (p.PlayPos - std::min(p.PlayPos, p.AdpcmSavedPos)) / 2;
  if (::lseek(p.File.Handle, off_t(offset), SEEK_SET) < 0) return 0;
  while (remaining != 0) {
    // Decoded into the play buffer's second half, which the start fills
    // afresh; the first half stays for the refill that follows.
    const uint32_t n = std::min(h / 2, remaining);
    uint8_t* const scratch = p.PlayBuf + h;
    if (n == 0 || !ReadAll(p.File.Handle, scratch, n)) return 0;
    OkiToAlaw(scratch, n, CONV_OKI_TO_ALAW, p.File.AdpcmState);
    remaining -= n;
  }
  return 1;
}

void FinishFilePlay(ChannelRecord* ch) {
  PlayBlock& p = ch->Play;
  p.PlayRefillState = REFILL_IDLE;
  CloseFile(p.File);
  SetPlayType(p, PLAY_IDLE);
  PostPlayEnd(*ch, p.PlayEndReason);
}

uint32_t StopFilePlay(ChannelRecord* ch, uint32_t reason, uint32_t post) {
  PlayBlock& p = ch->Play;
  if (p.PlayType != PLAY_FILE && p.PlayType != PLAY_FILE_PAUSED) {
    SetLastError(ERR_STATE, "Channel is not playing a file!");
    return 0;
  }
  p.PlayRefillState = REFILL_IDLE;
  if (p.PlayType == PLAY_FILE) HwStopPlay(ch->Board, int32_t(ch->BoardCh));
  CloseFile(p.File);
  SetPlayType(p, PLAY_IDLE);
  p.PlayEndReason = reason;
  if (post != 0) PostPlayEnd(*ch, reason);
  return 1;
}

uint32_t PauseFilePlay(ChannelRecord* ch) {
  PlayBlock& p = ch->Play;
  if (p.PlayType != PLAY_FILE) {
    SetLastError(ERR_STATE, "Channel is not playing a file!");
    return 0;
  }
  p.PlayRefillState = REFILL_IDLE;
  if (p.File.Handle < 0) {
    SetLastError(ERR_STATE, "Channel is not playing a file!");
    SetPlayType(p, PLAY_IDLE);
    p.PlayEndReason = CHKPLAY_NORMAL_END;
    return 0;
  }
  HwStopPlay(ch->Board, int32_t(ch->BoardCh));
  SetPlayType(p, PLAY_FILE_PAUSED);
  p.Mp3LeftoverLen = 0;
  p.PosSetWhilePaused = 0;
  PostPlayEnd(*ch, CHKPLAY_PAUSED);
  return 1;
}

namespace {

// A time step in position units (MsToCodecBytes of the board codec).
uint64_t ScaleMs(const PlayBlock& p, int32_t bc, uint32_t ms) {
  const uint64_t c = MsToCodecBytes(bc, ms, p);
  if (bc == CODEC_GSM610) return uint64_t(double(c) * kSecond / 1625);
  if (bc == CODEC_MP3 || bc == CODEC_G729A) return c * 8;
  return c;
}

// The restart after a control operation failed: the play is over.
uint32_t RestartFailed(PlayBlock& p) {
  SetLastErrCode(ERR_SIGNALLING);  // 14: the play could not be restarted
  SetPlayType(p, PLAY_IDLE);
  return 0;
}

}  // namespace

uint32_t ControlFilePlay(ChannelRecord* ch, uint32_t op, uint32_t value) {
  PlayBlock& p = ch->Play;
  PlayFileFields& f = p.File;
  const int32_t bc = BoardCodec(p);
  if (op == FILE_RESUME) {
    if (p.PlayType != PLAY_FILE_PAUSED) {
      SetLastError(ERR_STATE, "No playing process is paused!");
      return 0;
    }
    if (p.PosSetWhilePaused == 1) return StartPlayAtPosition(ch) != 0 ? 1 : RestartFailed(p);
  } else if (p.PlayType != PLAY_FILE && p.PlayType != PLAY_FILE_PAUSED) {
    SetLastError(ERR_STATE, "Channel is not playing a file , and also No playing process is paused!");
    return 0;
  }
  p.PlayRefillState = REFILL_IDLE;
  if (f.Handle < 0) {
    SetLastError(ERR_STATE, "File has already been closed!");
    SetPlayType(p, PLAY_IDLE);
    p.PlayEndReason = CHKPLAY_NORMAL_END;
    return 0;
  }
  const bool playing = p.PlayType == PLAY_FILE;
  if (op != FILE_RESUME && playing) HwStopPlay(ch->Board, int32_t(ch->BoardCh));
  uint64_t pos = p.PlayPos;
  const auto played = [&] { return uint64_t(HwGetPlayedLen(ch->Board, int32_t(ch->BoardCh))); };
  switch (op) {
    case FILE_RESUME:
      pos += played();
      break;
    case FILE_FAST_FWD:
    case FILE_FAST_BWD: {
      if (p.PosSetWhilePaused == 0) pos += played();
      const uint64_t step = ScaleMs(p, bc, FastPlayTime);
      pos = op == FILE_FAST_FWD ? pos + step : (pos > step ? pos - step : 0);
      break;
    }
    case FILE_SET_TIME:
      pos = ScaleMs(p, bc, value);
      p.AdpcmSavedPos = p.AdpcmPrevPos = 0;
      break;
    case FILE_SET_PRCT:
      pos = uint64_t(f.DataLen) * value / 100;
      p.AdpcmSavedPos = p.AdpcmPrevPos = 0;
      if (bc == CODEC_GSM610) {
        pos = uint64_t(double(pos) * kSecond / 1625);
      } else if (bc == CODEC_MP3 || bc == CODEC_G729A) {
        pos *= 8;
      } else if (f.Codec == CODEC_OKI_ADPCM && p.OkiConvertPlay != 0) {
        pos *= 2;
      } else if (f.Codec == CODEC_PCM16) {
        pos /= 2;
      }
      break;
    default:
      SetLastError(ERR_PARAM, "Parameter out of range!");
      return 0;
  }
  // The decoded codecs restart at whole seconds of data: the position says so too.
  if (bc == CODEC_GSM610 || bc == CODEC_MP3 || bc == CODEC_G729A) {
    pos = pos / kSecond * kSecond;
  } else {
    pos = AlignToCodecFrame(bc, int32_t(std::min<uint64_t>(pos, 0x7fffffffu)));
    if (f.ConvMode == CONV_OKI_TO_ALAW) pos &= ~uint64_t(1);  // a whole stored byte
  }
  uint64_t limit = f.DataLen;
  if (bc == CODEC_GSM610) {
    limit = uint64_t(f.DataLen) * kSecond / 1625;
  } else if (bc == CODEC_MP3 || bc == CODEC_G729A) {
    limit = uint64_t(f.DataLen) * 8;
  } else if (f.ConvMode == CONV_OKI_TO_ALAW) {
    limit = uint64_t(f.DataLen) * 2;
  } else if (f.ConvMode == CONV_PCM16_TO_ALAW) {
    limit = f.DataLen / 2;
  }
  if (pos >= limit) {
    CloseFile(f);
    SetLastError(ERR_STATE, "End of file reached!");
    p.PlayEndReason = CHKPLAY_APPLICATION_END;
    SetPlayType(p, PLAY_IDLE);
    return 0;
  }
  p.PlayPos = Sat32(pos);
  uint64_t before = pos;
  if (bc == CODEC_GSM610) {
    before = pos * 1625 / kSecond;
  } else if (bc == CODEC_MP3 || bc == CODEC_G729A) {
    before = pos / 8;
    if (bc == CODEC_MP3) p.Mp3DecodedLen = p.PlayPos;
  } else if (f.ConvMode == CONV_OKI_TO_ALAW) {
    before = pos / 2;
  } else if (f.ConvMode == CONV_PCM16_TO_ALAW) {
    before = pos * 2;
  }
  f.DataLeft = f.DataLen - uint32_t(std::min<uint64_t>(before, f.DataLen));
  if (op != FILE_RESUME && !playing) {
    p.PosSetWhilePaused = 1;
    return 1;
  }
  return StartPlayAtPosition(ch) != 0 ? 1 : RestartFailed(p);
}

}  // namespace vxq
