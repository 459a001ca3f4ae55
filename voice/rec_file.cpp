#include "voice/rec_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <new>

#include "board/board_play_record.h"
#include "board/hw_wrappers.h"
#include "callctl/prerecord.h"
#include "callctl/rec_ch_config.h"
#include "frame/api/last_error.h"
#include "frame/config/system_config.h"
#include "frame/tables/board_table.h"
#include "modules/contract/codec_contract.h"
#include "platform/format.h"
#include "switching/listen_path.h"
#include "voice/codec.h"
#include "voice/reco.h"
#include "voice/record_engine.h"
#include "voice/wave_header.h"

namespace vxq {

namespace {

constexpr uint32_t kNameSize = 260;

bool NameHas(const char* name, const char* part) {
  char upper[kNameSize];
  size_t i = 0;
  for (; name[i] != 0 && i + 1 < sizeof upper; ++i) upper[i] = char(std::toupper(uint8_t(name[i])));
  upper[i] = 0;
  return std::strstr(upper, part) != nullptr;
}

// The listener the talker feeds through record and play; null for none.
ChannelRecord* RecordAndPlayListener(ChannelRecord* ch) {
  const int32_t l = LoadShared(ch->Record.ListenPathListener);
  return l >= 0 ? AppChannel(l) : nullptr;
}

uint32_t BoardRecCodec(const RecordBlock& r) {
  if (GsmBySoftware(r) || Mp3BySoftware(r)) return uint32_t(CODEC_ULAW);
  return r.RecCodec;
}

// Fails a start; the pre-record module may start again where marked.
uint32_t StartFailed(ChannelRecord* ch, bool restart) {
  if (restart) StoreShared(ch->LineVoltage.Prerecord.Armed, 1u);
  return 0;
}

uint32_t FileSize(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || st.st_size < 0) return 0;
  return uint32_t(std::min<uint64_t>(uint64_t(st.st_size), 0xffffffffu));
}

// The data callbacks of a flush without block delivery: more than half
// the working size in two calls.
void DeliverFlush(ChannelRecord* ch, const uint8_t* data, uint32_t n) {
  const uint32_t half = ch->Record.RecWorkSize / 2;
  if (n > half && half != 0) {
    CallRecDataCallback(ch, data, half);
    if (ch->Record.RecFileHandle >= 0) CallRecDataCallback(ch, data + half, n - half);
  } else if (n != 0) {
    CallRecDataCallback(ch, data, n);
  }
}

// The tail cut of a closing file: back to the data start at most.
void TruncateTail(ChannelRecord* ch) {
  RecordBlock& r = ch->Record;
  if (r.RecTruncateTail == 0) return;
  const uint32_t h = r.RecHasHeader == 1 ? RecHeaderSize(r) : 0;
  const uint32_t size = FileSize(r.RecFileHandle);
  const uint32_t data = size > h ? size - h : 0;
  const int32_t codec = int32_t(r.RecCodec);
  const uint32_t ms = std::max(r.RecTruncateTail, LoadShared(r.BoardTailTime));
  const uint32_t cut = AlignToCodecFrame(codec, int32_t(std::min(MsToCodecBytes(codec, ms, ch->Play), 0x7fffffffu)));
  const off_t end = cut >= data ? off_t(h) : off_t(size - cut);
  if (ftruncate(r.RecFileHandle, end) == 0) lseek(r.RecFileHandle, 0, SEEK_END);
}

}  // namespace

// The stop forgets the listener, so the undo keeps it for the redo.
void UndoRecListenPath(ChannelRecord* ch) {
  ChannelRecord* l = RecordAndPlayListener(ch);
  if (l == nullptr) return;
  StopListenToCh(ch, l);
  ch->Record.ListenPathUndone = l->AppCh;
}
void RedoRecListenPath(ChannelRecord* ch) {
  const int32_t undone = ch->Record.ListenPathUndone;
  ch->Record.ListenPathUndone = -1;
  if (ChannelRecord* l = undone >= 0 ? AppChannel(undone) : nullptr) ListenToCh(ch, 0, l);
}

uint32_t RecCbBlockSizeOf(const RecordBlock& r) {
  const uint32_t t = r.RecCbBlockTime;
  const uint32_t t64 = t >= 192 ? t : std::max(t / 64 * 64, 64u);
  switch (int32_t(r.RecCodec)) {
    case CODEC_ALAW:
    case CODEC_ULAW:
      return std::max(t, 16u) * 8;
    case CODEC_IMA_ADPCM:
      return std::max(t64 / 64 * 256, 256u);
    case CODEC_OKI_ADPCM:
      if (r.OkiHwRecord != 0) return t64 * 4;
      break;
    case CODEC_GSM610:
      if (r.GsmHwRecord != 0) return std::max(t, 40u) / 40 * 65;
      if (GsmBySoftware(r)) return std::max(t, 16u) * 8;
      break;
    case CODEC_MP3:
      if (r.Mp3HwKind != 0) return std::max(t, 16u);
      break;
    case CODEC_G729A:
      if (r.G729HwRecord != 0) return std::max(t, 20u) / 10 * 10;
      break;
    default:
      break;
  }
  return r.RecWorkSize / 2;
}

uint32_t StartRecToFile(ChannelRecord* ch, const char* name, int32_t format, uint32_t startPos, uint32_t byteLimit,
                        uint32_t timeLimit, uint32_t limitMode, RecDataCallback plain, RecDataCallbackUser withUser,
                        uintptr_t user) {
  RecordBlock& r = ch->Record;
  PrerecordFields& pre = ch->LineVoltage.Prerecord;
  // The timer and the poll service read what a start sets up.
  plat::CriticalSectionGuard guard(r.RecFileLock);
  if (name == nullptr || std::strlen(name) >= kNameSize) {
    SetLastError(ERR_PARAM, "parameter pszFileName invalid!");
    return 0;
  }
  const uint32_t type = LoadRecType(r);
  if (type != REC_NONE) {
    const bool forReco = type == REC_RECOGNISER &&
                         (uint32_t(format) == CodecFormat ||
                          (CodecFormat == uint32_t(CODEC_ULAW) && (format == CODEC_GSM610 || format == CODEC_MP3)));
    if (!forReco) {
      SetLastError(ERR_STATE, "Channel is busy recording!");
      return 0;
    }
  }
  r.Mp3FrameFound = 0;
  r.Mp3DataStart = 0;
  r.Mp3PcmBytes = 0;
  r.RecLimitOnInput = 0;
  r.Mp3Id3File = 0;
  StoreShared(pre.Armed, 0u);

  // The file as it stands.
  bool exists = false;
  uint32_t size = 0;
  const int probe = ::open(name, O_RDONLY | O_CLOEXEC);
  if (probe >= 0) {
    struct stat st {};
    const bool sized = fstat(probe, &st) == 0 && st.st_size >= 0;
    ::close(probe);
    if (!sized) {
      SetLastError(ERR_FILE, "Invalid file size! Filename=%s!", name);
      return StartFailed(ch, true);
    }
    exists = true;
    size = uint32_t(std::min<uint64_t>(uint64_t(st.st_size), 0xffffffffu));
  }
  r.Mp3Id3File = NameHas(name, ".MP3") ? 1 : 0;

  const int32_t given = format == -1 ? int32_t(r.DefaultRecCodec) : format;
  int32_t codec = given;
  uint32_t dataStart = 0;
  uint32_t hasHeader = 0;
  if (exists && r.Mp3Id3File != 0) {
    hasHeader = 1;
    dataStart = kId3v2HeadSize;
    codec = CODEC_MP3;
  } else if (exists) {
    int32_t fileFormat = 0;
    uint32_t offset = 0;
    const int32_t wav = ReadWaveHeader(name, &fileFormat, &offset, nullptr);
    if (wav < 0) return StartFailed(ch, true);
    if (wav == 1) {
      hasHeader = 1;
      codec = fileFormat;
      dataStart = offset;
    }
  } else {
    hasHeader = NameHas(name, ".WAV") || r.Mp3Id3File != 0 || RecAsWavFormat != 0 ? 1 : 0;
    // A new ".MP3" file is an MP3 stream whatever format was asked.
    if (r.Mp3Id3File != 0) codec = CODEC_MP3;
  }
  if (LoadShared(pre.Running) != 0) {
    if (uint32_t(codec) != r.RecCodec) {
      SetLastError(ERR_CODEC, "Inconsistent format! pre-record format=%d, format=%d, ch=%d!", int32_t(r.RecCodec),
                   codec, ch->AppCh);
      return StartFailed(ch, true);
    }
  } else if (CheckRecCodec(codec, r) == 0) {
    return StartFailed(ch, true);
  }

  uint32_t writePos = 0;
  if (hasHeader == 1 && exists) {
    const uint32_t data = size > dataStart ? size - dataStart : 0;
    writePos = dataStart + AlignToCodecFrame(codec, int32_t(std::min(std::min(startPos, data), 0x7fffffffu)));
  } else if (hasHeader == 1) {
    writePos = r.Mp3Id3File != 0 ? kId3v2HeadSize : WaveHeaderSize(codec);
  } else if (exists) {
    writePos = AlignToCodecFrame(codec, int32_t(std::min(std::min(startPos, size), 0x7fffffffu)));
  }

  uint32_t limit = 0;
  bool limitOnInput = false;
  if (limitMode == REC_LIMIT_TIME) {
    limit = AlignToCodecFrame(codec, int32_t(std::min(MsToCodecBytes(codec, timeLimit, ch->Play), 0x7fffffffu)));
    if (codec == CODEC_MP3 && r.Mp3HwKind == 0) {
      limitOnInput = true;
      limit = uint32_t(std::min<uint64_t>(uint64_t(limit) * 8, 0xffffffffu));
    } else if (codec == CODEC_MP3 && r.Mp3RateIndex == 2) {
      limit = uint32_t(std::min<uint64_t>(uint64_t(limit) * 2, 0xffffffffu));
    }
  } else if (limitMode == REC_LIMIT_BYTES) {
    limit = AlignToCodecFrame(codec, int32_t(std::min(byteLimit, 0x7fffffffu)));
  } else {
    SetLastError(ERR_PARAM, "Invalid limit mode! LimitMode=%u", limitMode);
    return StartFailed(ch, true);
  }
  if (limit == 0) {
    SetLastError(ERR_PARAM, "Error recording data length!");
    return StartFailed(ch, true);
  }

  if (r.Mp3Id3File != 0 && exists) ::chmod(name, 0644);
  const mode_t mode = r.Mp3Id3File != 0 && Mp3IsOnlyRead != 0 ? 0444 : 0644;
  const int fd = ::open(name, O_RDWR | O_CREAT | O_CLOEXEC, mode);
  if (fd < 0) {
    SetLastError(ERR_FILE, "Error creating file!Error Message: %s", std::strerror(errno));
    return StartFailed(ch, true);
  }
  plat::CopyText(r.RecFileName, sizeof r.RecFileName, name);
  r.RecFileHandle = fd;
  r.RecHasHeader = hasHeader;
  r.RecCodec = uint32_t(codec);
  r.RecRemaining = limit;
  r.RecLimitOnInput = limitOnInput ? 1 : 0;

  // A refusal or a failed header removes only a file this start made.
  const auto dropFile = [&]() {
    ::close(fd);
    r.RecFileHandle = -1;
    if (!exists) ::unlink(name);
  };
  if (CheckMonitoredPairRecord(ch, uint32_t(codec)) == 0) {
    SetLastErrCode(ERR_FILE);
    dropFile();
    return 0;
  }
  if (!exists && hasHeader == 1 && WriteWaveHeader(*ch) == 0) {
    SetLastError(ERR_FILE, "Error initializing file!");
    dropFile();
    return StartFailed(ch, true);
  }
  if (Mp3BySoftware(r)) {
    r.Mp3DataStart = writePos;
    r.Mp3EncoderWord = CODEC_NEW_STREAM;
    r.Mp3HeldBack = 0;
  }
  // A GSM recording starts with an encoder that holds nothing of the last one.
  if (GsmBySoftware(r)) r.Mp3EncoderWord = CODEC_NEW_STREAM;
  if (lseek(fd, off_t(writePos), SEEK_SET) != off_t(writePos) || ftruncate(fd, off_t(writePos)) != 0) {
    SetLastError(ERR_FILE, "Error setting file pointer! Filename=\"%s\"!", name);
    ::close(fd);
    r.RecFileHandle = -1;
    return StartFailed(ch, true);
  }
  r.RecEarlierBytes = 0;
  r.ListenPathTime = 0;
  r.RecCbPlain = plain;
  r.RecCbWithUser = withUser;
  r.RecCbUser = user;
  SetRecBlockSize(r);
  delete[] r.RecCbBuf;
  r.RecCbBuf = nullptr;
  r.RecCbBlocks = -1;
  if (plain != nullptr || withUser != nullptr) {
    r.RecCbBlockSize = RecCbBlockSizeOf(r);
    const uint32_t blocks = r.RecCbBlockSize != 0 ? r.RecWorkSize / r.RecCbBlockSize : 0;
    if (blocks > 2) {
      r.RecCbBuf = new (std::nothrow) uint8_t[r.RecCbBlockSize];
      r.RecCbBlocks = r.RecCbBuf != nullptr ? int32_t(blocks) : -1;
      r.RecCbLastOffset = 0;
    }
  }
  r.RecStartOffset = 0;
  r.RecEndReason = RECEND_RUNNING;
  r.DiscardedBeforeVoice = 0;
  if (LoadShared(pre.Running) == 0) {
    StartBoardRecToFile(ch);
  } else if (InsertPrerecord(ch) == 0) {
    if (r.RecFileHandle >= 0) CloseRecFile(*ch);
    SetLastErrMsg("Record operation end for reach appointed time or bytes!");
    r.RecEndReason = RECEND_LIMIT;
    SetRecType(r, REC_NONE);
    return StartFailed(ch, true);
  }
  r.RecStartOffset = 0;
  r.RecEndPosted = 0;
  StoreShared(r.RecStartTick, BoardTable[ch->Board].TickCount.load(std::memory_order_relaxed));
  return 1;
}

uint32_t StartBoardRecToFile(ChannelRecord* ch) {
  RecordBlock& r = ch->Record;
  UndoRecListenPath(ch);
  const uint32_t type = LoadRecType(r);
  const bool special = (r.RecCodec == uint32_t(CODEC_GSM610) && (r.GsmHwRecord != 0 || GsmBySoftware(r))) ||
                       r.RecCodec == uint32_t(CODEC_MP3) ||
                       (r.RecCodec == uint32_t(CODEC_G729A) && r.G729HwRecord != 0);
  if (!special) r.RecWorkSize = RecordBufSize;
  // The wrappers pick the board's functions by the codec before the start.
  SetRecType(r, type == REC_RECOGNISER ? REC_RECOGNISER : REC_FILE);
  if (special || type == REC_NONE || type == REC_FILE_PAUSED) {
    StartBoardRecord(ch->Board, int32_t(ch->BoardCh), r.RecBuf, r.RecWorkSize, 0, BoardRecCodec(r));
    StoreShared(r.BoardRecording, uint8_t(1));
  }
  StoreShared(r.BoardTailTime, 0u);
  SetRecType(r, REC_FILE);
  r.RecHalfState = REC_HALF_FIRST;
  RedoRecListenPath(ch);
  return 1;
}

uint32_t StopRecToFile(ChannelRecord* ch, uint32_t close) {
  RecordBlock& r = ch->Record;
  const uint32_t type = LoadRecType(r);
  if (type != REC_FILE && type != REC_FILE_PAUSED) return 1;
  if (r.RecFileHandle < 0) {
    SetRecType(r, REC_NONE);
    return 1;
  }
  uint32_t off = GetBoardRecOffset(ch->Board, int32_t(ch->BoardCh));
  UndoRecListenPath(ch);
  const uint32_t old = r.RecHalfState;
  r.RecHalfState = REC_HALF_IDLE;
  if (RecogniserRunning(ch)) {
    SetRecType(r, REC_RECOGNISER);
  } else {
    if (r.RecEndReason != RECEND_BOARD && type == REC_FILE) StopChBoardRecord(*ch);
    SetRecType(r, REC_NONE);
  }
  if (old != REC_HALF_IDLE && r.RecBuf != nullptr && r.RecWorkSize != 0) {
    const uint32_t w = r.RecWorkSize;
    const uint32_t half = w / 2;
    const uint32_t p = ch->LineVoltage.Prerecord.InsertStart;
    off = std::min(off, w);
    uint32_t start = 0;
    switch (old) {
      case REC_HALF_FIRST:
        start = r.RecStartOffset < half ? r.RecStartOffset : 0;
        break;
      case REC_HALF_SECOND:
        start = std::max(half, r.RecStartOffset);
        if (off < half) off = w;
        break;
      case REC_HALF_PRE_TO_END:
        start = p;
        if (off < half) off = w;
        break;
      default:
        start = p;
        break;
    }
    r.RecStartOffset = 0;
    uint32_t n = off > start ? RecFlushLimit(r, off - start) : 0;
    n = AlignToCodecFrame(int32_t(r.RecCodec), int32_t(n));
    const uint8_t* out = nullptr;
    const bool beforeVoice = r.RecOnVoice != 0 && r.RecVoiceSeen == 0;
    n = beforeVoice ? 0 : PrepareRecData(*ch, r.RecBuf + start, n, close != 0, &out);
    if (n != 0) WriteRecBytes(r, out, n);
    if (r.RecCbBlocks < 1) {
      DeliverFlush(ch, out, n);
    } else if (r.RecCbBuf != nullptr) {
      ServiceRecDataCallback(ch);
      const uint32_t at = r.RecCbLastOffset;
      if (!GsmBySoftware(r) && !Mp3BySoftware(r) && at >= start && at < start + n) {
        CallRecDataCallback(ch, r.RecBuf + at, start + n - at);
      }
      delete[] r.RecCbBuf;
      r.RecCbBuf = nullptr;
    }
    if (r.RecLimitOnInput == 0) r.RecRemaining -= std::min(n, r.RecRemaining);
  }
  if (close != 0 && r.RecFileHandle >= 0) {
    TruncateTail(ch);
    CloseRecFile(*ch);
  }
  RedoRecListenPath(ch);
  return r.RecRemaining != 0 ? 0 : 1;
}

uint32_t PauseRecToFile(ChannelRecord* ch) {
  RecordBlock& r = ch->Record;
  plat::CriticalSectionGuard guard(r.RecFileLock);
  if (LoadRecType(r) == REC_FILE_PAUSED) {
    SetLastError(ERR_STATE, "Channel recording process already paused!");
    return 0;
  }
  if (StopRecToFile(ch, 0) == 0) {
    SetRecType(r, REC_FILE_PAUSED);
    return 1;
  }
  if (r.RecFileHandle >= 0) CloseRecFile(*ch);
  SetLastError(ERR_STATE, "Channel is not recording to file!");
  return 0;
}

uint32_t RestartRecToFile(ChannelRecord* ch) {
  RecordBlock& r = ch->Record;
  plat::CriticalSectionGuard guard(r.RecFileLock);
  if (LoadRecType(r) != REC_FILE_PAUSED) {
    SetLastError(ERR_STATE, "Recording process not paused!");
    return 0;
  }
  const uint64_t earlier = uint64_t(r.RecEarlierBytes) + GetBoardRecordedLen(ch->Board, int32_t(ch->BoardCh));
  r.RecEarlierBytes = AlignToCodecFrame(int32_t(r.RecCodec), int32_t(std::min<uint64_t>(earlier, 0x7fffffff)));
  StartBoardRecToFile(ch);
  r.RecEndReason = RECEND_RUNNING;
  r.RecEndPosted = 0;
  return 1;
}

uint32_t GetRecToFileTime(ChannelRecord* ch) {
  RecordBlock& r = ch->Record;
  const uint32_t type = LoadRecType(r);
  if (r.ListenPathListener >= 0 && type == REC_NONE) return r.ListenPathTime;
  uint64_t length = uint64_t(r.RecEarlierBytes) + GetBoardRecordedLen(ch->Board, int32_t(ch->BoardCh));
  if (r.RecOnVoice != 0) {
    if (r.RecVoiceSeen == 0) return 0;
    length = length > r.DiscardedBeforeVoice ? length - r.DiscardedBeforeVoice : 0;
  }
  const uint32_t len = uint32_t(std::min<uint64_t>(length, 0xffffffffu));
  if (r.RecCodec == uint32_t(CODEC_MP3) && r.Mp3HwKind != 0) return len / std::max(r.Mp3RateIndex, 1u);
  if (r.RecCodec == uint32_t(CODEC_G729A) && r.G729HwRecord != 0) return len;
  if (r.RecCodec == uint32_t(CODEC_GSM610) && r.GsmHwRecord != 0) return uint32_t(double(len) / 1.625);
  return CodecBytesToMs(int32_t(r.RecCodec), len, ch->Play);
}

uint32_t GetRecByteCount(ChannelRecord* ch) {
  const RecordBlock& r = ch->Record;
  const uint32_t type = LoadRecType(r);
  if (type == REC_FILE || type == REC_FILE_PAUSED ||
      (type == REC_MEM_BLOCKS && r.RecCodec != uint32_t(CODEC_GSM610))) {
    return r.RecRemaining;
  }
  return 0;
}

uint32_t ChkRecToFile(ChannelRecord* ch) {
  const RecordBlock& r = ch->Record;
  if (LoadRecType(r) == REC_FILE_PAUSED) return 2;
  return r.RecFileHandle >= 0 ? 1 : 0;
}

uint32_t WriteRecFileData(ChannelRecord* ch, const uint8_t* data, uint32_t length) {
  RecordBlock& r = ch->Record;
  if (r.RecFileHandle < 0) return 0;
  const uint32_t n = std::min(length, r.RecRemaining);
  if (WriteRecBytes(r, data, n) == 0) return 0;
  if (r.RecCbBlocks == -1 && n != 0) CallRecDataCallback(ch, data, n);
  r.RecRemaining -= std::min(n, r.RecRemaining);
  return 1;
}

}  // namespace vxq
