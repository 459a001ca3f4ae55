#include "voice/list_play.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>

#include "board/board_play_record.h"
#include "board/hw_wrappers.h"
#include "frame/events/app_events.h"
#include "frame/tables/board_table.h"
#include "frame/api/last_error.h"
#include "frame/config/system_config.h"
#include "modules/contract/codec_contract.h"
#include "voice/codec.h"
#include "voice/codec_module.h"
#include "voice/file_play.h"
#include "voice/play_engine.h"
#include "voice/wave_header.h"

namespace vxq {

namespace {

constexpr uint32_t kMp3Piece = 2000;  // MP3 bytes decoded per call at a memory-play start

struct PlayMemListEntry {
  int32_t Codec = 0;
  const uint8_t* Buffer = nullptr;
  uint32_t Size = 0;
};

std::mutex g_memListLock;
PlayMemListEntry* g_memList = nullptr;
uint16_t g_memListCount = 0;

PlayFileFields* FileEntry(PlayBlock& p, uint32_t i) { return reinterpret_cast<PlayFileFields*>(p.FileList) + i; }
MemListEntry* MemEntry(PlayBlock& p, uint32_t i) { return reinterpret_cast<MemListEntry*>(p.MemList) + i; }

void CloseEntry(PlayFileFields& e) {
  if (e.Handle >= 0) ::close(e.Handle);
  e.Handle = -1;
}

void FreeMemPlayCopies(PlayBlock& p) {
  for (uint8_t** copy : {&p.MemPlayPcm8Copy, &p.MemPlayPcm16Copy, &p.MemPlayMp3Copy}) {
    delete[] *copy;
    *copy = nullptr;
  }
}

// The end of a list refill: the stop offset where the data ends in the half
// (or none), and the result.
uint32_t EndListHalf(ChannelRecord* ch, uint32_t half, uint32_t room, bool ends) {
  const uint32_t h = ch->Play.PlayBufUsed / 2;
  const uint32_t offset = ends ? (half != 0 ? h : ch->Play.PlayBufUsed) - room - 1 : HW_PLAY_NO_STOP_OFFSET;
  SetBoardStopPlayOffset(ch->Board, int32_t(ch->BoardCh), offset);
  return ends ? 1 : 0;
}

// A list play whose data cannot be had ends here: the board is stopped and
// gives no end message of its own.
uint32_t EndUnreadable(ChannelRecord* ch) {
  PlayBlock& p = ch->Play;
  p.PlayEndReason = CHKPLAY_NETDISCONNECT;
  HwStopPlay(ch->Board, int32_t(ch->BoardCh));
  p.PlayRefillState = REFILL_IDLE;
  SetPlayType(p, PLAY_IDLE);
  PostPlayEnd(*ch, CHKPLAY_NETDISCONNECT);
  return 1;
}

uint32_t BusyPlaying() {
  SetLastError(ERR_STATE, "Channel is busy playing!");
  return 0;
}

uint32_t BoardTick(const ChannelRecord* ch) { return BoardTable[ch->Board].TickCount.load(std::memory_order_relaxed); }

}  // namespace

uint32_t StartListOnBoard(ChannelRecord* ch, int32_t codec, uint32_t mode, uint32_t type, uint32_t drained) {
  PlayBlock& p = ch->Play;
  if (StartBoardPlay(ch->Board, int32_t(ch->BoardCh), p.PlayBuf, p.PlayBufUsed, 0,
                     PlayBoardCodec(codec, uint16_t(mode))) == 0) {
    SetLastError(ERR_HARDWARE, "The board refused to play!");
    return 0;
  }
  p.PlayEndReason = CHKPLAY_PLAYING;
  p.PlayRefillState = drained != 0 ? REFILL_DRAINED : REFILL_STARTED;
  StoreShared(p.PlayStartTick, BoardTick(ch));
  SetPlayType(p, type);
  return 1;
}

// ---------------------------------------------------------------- file list

uint32_t ClearFileList(ChannelRecord* ch) {
  PlayBlock& p = ch->Play;
  if (LoadPlayType(p) == PLAY_FILE_LIST) {
    SetLastError(ERR_STATE, "Channel is playing file-list, stop it first!!");
    return 0;
  }
  for (int32_t i = 0; p.FileList != nullptr && i < p.FileListCount; ++i) CloseEntry(*FileEntry(p, uint32_t(i)));
  p.FileListCount = 0;
  return 1;
}

uint32_t AddToFileList(ChannelRecord* ch, const char* name, int32_t format, uint32_t start, int32_t length) {
  PlayBlock& p = ch->Play;
  if (LoadPlayType(p) == PLAY_FILE_LIST) {
    SetLastError(ERR_STATE, "Operation failed because the file list is been playing!");
    return 0;
  }
  if (p.FileList == nullptr || p.FileListCount < 0 || uint32_t(p.FileListCount) >= MaxPlayFileList) {
    SetLastError(ERR_STATE, "Operation failed because the file-list is full! MaxList=%d", int(MaxPlayFileList));
    return 0;
  }
  PlayFileFields e;
  // What the header says decides first: a codec no list plays is refused
  // as such, not as one the channel lacks.
  int32_t codec = format == -1 ? p.DefaultPlayCodec : format;
  uint32_t dataOffset = 0, dataLength = 0;
  int32_t headerCodec = 0;
  const int32_t wav = ReadWaveHeader(name, &headerCodec, &dataOffset, &dataLength);
  if (wav < 0) return 0;
  if (wav == 1) codec = headerCodec;
  switch (codec) {
    case CODEC_GSM610:
    case CODEC_MP3:
    case CODEC_G729A:
      SetLastError(ERR_CODEC, "File list play unsupported CODEC-format: CodecFormat=%d!", int(codec));
      return 0;
    default:
      break;
  }
  if (ResolvePlayCodec(ch, p.DefaultPlayCodec, e, name, format) == 0) return 0;
  switch (e.Codec) {
    case -1:
    case CODEC_PCM8:
    case CODEC_PCM16:
    case CODEC_ALAW:
    case CODEC_ULAW:
    case CODEC_IMA_ADPCM:
    case CODEC_OKI_ADPCM:
      break;
    default:
      SetLastError(ERR_CODEC, "File list play unsupported CODEC-format: CodecFormat=%d!", int(e.Codec));
      return 0;
  }
  uint16_t mode = CONV_NONE;
  if (p.FileListCount == 0) {
    if (GetPlayConvMode(ch->HwCodecType, e.Codec, &mode) == 0) return 0;
  } else {
    const PlayFileFields& first = *FileEntry(p, 0);
    if (GetListItemConvMode(first.Codec, uint16_t(first.ConvMode), e.Codec, &mode) == 0) return 0;
  }
  e.ConvMode = mode;
  if (OpenPlayFile(e, name, start, length) == 0) return 0;
  // OKI counts in board bytes, twice what is stored.
  if (e.Codec == CODEC_OKI_ADPCM) e.DataLen = e.DataLen > 0x7fffffffu ? 0xfffffffeu : e.DataLen * 2;
  *FileEntry(p, uint32_t(p.FileListCount)) = e;
  p.FileListCount += 1;
  return 1;
}

uint32_t StartFileListPlay(ChannelRecord* ch) {
  PlayBlock& p = ch->Play;
  if (p.PlayType != PLAY_IDLE) return BusyPlaying();
  if (p.FileListCount <= 0) {
    SetLastError(ERR_STATE, "No file found in list!");
    return 0;
  }
  if (p.PlayBuf == nullptr || p.SecondPlayBuf == nullptr) {
    SetLastError(ERR_NOT_SUPPORTED, "Play operation not supported!");
    return 0;
  }
  uint64_t total = 0;
  for (int32_t i = 0; i < p.FileListCount; ++i) {
    PlayFileFields& e = *FileEntry(p, uint32_t(i));
    if (e.Handle < 0) {
      e.Handle = ::open(e.FileName, O_RDONLY | O_CLOEXEC);
      if (e.Handle < 0) {
        SetLastError(ERR_FILE, "Error opening file! Filename=\"%s\"!", e.FileName);
        return 0;
      }
    }
    if (::lseek(e.Handle, off_t(e.StartPos), SEEK_SET) < 0) {
      CloseEntry(e);
      SetLastError(ERR_FILE, "Error setting file pointer! Filename=\"%s\"!", e.FileName);
      return 0;
    }
    e.DataLeft = e.Codec == CODEC_OKI_ADPCM ? e.DataLen / 2 : e.DataLen;
    e.AdpcmState = OkiDecodeState{};
    total += e.DataLen;
  }
  const PlayFileFields& first = *FileEntry(p, 0);
  p.PlayTotalLen = uint32_t(std::min<uint64_t>(total, 0xffffffffu));
  p.PlayPos = 0;
  p.TimeCodec = first.Codec;
  p.FileListCur = 0;
  p.PlayBufUsed = PlayBufSize;
  const uint32_t before = p.PlayEndReason;
  p.PlayEndReason = CHKPLAY_PLAYING;
  const uint32_t r = RefillFileListHalf(ch, 1);
  if (p.PlayEndReason == CHKPLAY_NETDISCONNECT) {
    // The first half could not be read: nothing plays.
    p.PlayEndReason = before;
    SetLastError(ERR_FILE, "Error reading file! Filename=\"%s\"!", FileEntry(p, p.FileListCur)->FileName);
    return 0;
  }
  return StartListOnBoard(ch, first.Codec, first.ConvMode, PLAY_FILE_LIST, r);
}

uint32_t RefillFileListHalf(ChannelRecord* ch, uint32_t half) {
  PlayBlock& p = ch->Play;
  const uint32_t h = p.PlayBufUsed / 2;
  uint32_t room = h;
  uint8_t* target = p.PlayBuf + (half != 0 ? 0 : h);
  while (p.FileListCur < uint32_t(std::max(p.FileListCount, 0))) {
    PlayFileFields& e = *FileEntry(p, p.FileListCur);
    uint32_t n;
    switch (e.ConvMode) {
      case CONV_OKI_TO_ALAW:
        n = std::min(e.DataLeft, room / 2);
        break;
      case CONV_PCM16_TO_ALAW:
        n = std::min(e.DataLeft, 2 * room) & ~1u;
        break;
      default:
        n = std::min(e.DataLeft, room);
        break;
    }
    if (n == 0 && e.DataLeft != 0) break;  // the half is full
    uint8_t* in = e.ConvMode == CONV_PCM16_TO_ALAW ? p.SecondPlayBuf : target;
    // Only called once the start has set the play going: a short read ends it.
    if (n == 0 || ReadFileBytes(e.Handle, in, n) != n) {
      if (LoadPlayType(p) != PLAY_FILE_LIST) {
        p.PlayEndReason = CHKPLAY_NETDISCONNECT;
        return 1;
      }
      return EndUnreadable(ch);
    }
    uint32_t w = n;
    switch (e.ConvMode) {
      case CONV_OKI_TO_ALAW:
        w = OkiToAlaw(target, n, CONV_OKI_TO_ALAW, e.AdpcmState);
        break;
      case CONV_PCM16_TO_ALAW:
        ConvertPcm16ToAlaw(in, n / 2, target);
        w = n / 2;
        break;
      default:
        ConvertSamples(target, n, uint16_t(e.ConvMode));
        break;
    }
    e.DataLeft -= n;
    room -= w;
    target += w;
    if (e.DataLeft != 0) return EndListHalf(ch, half, room, false);
    p.FileListCur += 1;
    if (p.FileListCur >= uint32_t(p.FileListCount)) return EndListHalf(ch, half, room, true);
    if (EventOutputOn()) PostEvent(E_PROC_PlayFileList, ch->AppCh, p.FileListCur);
    if (room == 0) break;
  }
  return EndListHalf(ch, half, room, p.FileListCur >= uint32_t(std::max(p.FileListCount, 0)));
}

uint32_t StopFileListPlay(ChannelRecord* ch, uint32_t reason) {
  PlayBlock& p = ch->Play;
  if (p.PlayType != PLAY_FILE_LIST) {
    SetLastError(ERR_STATE, "Channel is not playing file list!");
    return 0;
  }
  p.PlayRefillState = REFILL_IDLE;
  HwStopPlay(ch->Board, int32_t(ch->BoardCh));
  SetPlayType(p, PLAY_IDLE);
  p.PlayEndReason = reason;
  PostPlayEnd(*ch, reason);
  return 1;
}

// ---------------------------------------------------------------- memory play

uint32_t MinMemPlaySize(const ChannelRecord* ch, int32_t codec) {
  if (LoadShared(RecordAndPlayUseAsIP) == 0) return 768;
  switch (codec) {
    case CODEC_ALAW:
    case CODEC_ULAW:
    case CODEC_PCM8:
    case CODEC_PCM16:
      return 192;
    case -1:
      return ch->Play.DefaultPlayCodec != CODEC_IMA_ADPCM ? 192 : 768;
    default:
      return 768;
  }
}

uint32_t StartMemPlay(ChannelRecord* ch, int32_t codec, const uint8_t* buffer, uint32_t size, uint32_t start,
                      uint32_t stop) {
  PlayBlock& p = ch->Play;
  if (p.PlayType != PLAY_IDLE) return BusyPlaying();
  bool ok = false;
  switch (codec) {
    case CODEC_ALAW:
    case CODEC_ULAW:
    case CODEC_PCM8:
    case CODEC_PCM16:
    case -1:
      ok = true;
      break;
    case CODEC_IMA_ADPCM:
      ok = p.ImaPlay != 0;
      break;
    case CODEC_MP3:
      ok = (GsmCodecEnable & 8) != 0;
      break;
    default:
      break;
  }
  if (!ok) {
    SetLastError(ERR_CODEC, "Unsupported CODEC-format: CodecFormat=%d!", int(codec));
    return 0;
  }
  int32_t c = codec == -1 ? p.DefaultPlayCodec : codec;
  const uint8_t* data = buffer;
  uint32_t length = size;
  switch (codec) {
    case CODEC_PCM8: {
      c = CODEC_ALAW;
      p.MemPlayPcm8Copy = new (std::nothrow) uint8_t[size]();
      if (p.MemPlayPcm8Copy == nullptr) break;
      std::memcpy(p.MemPlayPcm8Copy, buffer, size);
      ConvertSamples(p.MemPlayPcm8Copy, size, CONV_PCM8_TO_ALAW);
      data = p.MemPlayPcm8Copy;
      break;
    }
    case CODEC_PCM16: {
      c = CODEC_ALAW;
      length = size / 2;
      p.MemPlayPcm16Copy = new (std::nothrow) uint8_t[std::max<uint32_t>(length, 1)]();
      if (p.MemPlayPcm16Copy == nullptr) break;
      ConvertPcm16ToAlaw(buffer, length, p.MemPlayPcm16Copy);
      data = p.MemPlayPcm16Copy;
      break;
    }
    case CODEC_MP3: {
      c = CODEC_ULAW;
      // Room for what every piece can decode to, however well it packs.
      uint64_t room = 0;
      for (uint32_t at = 0; at < size; at += kMp3Piece) room += CODEC_DECODE_MAX(CODEC_KIND_MP3, std::min(kMp3Piece, size - at));
      if (room > 0x7fffffffu) break;
      p.MemPlayMp3Copy = new (std::nothrow) uint8_t[room]();
      if (p.MemPlayMp3Copy == nullptr) break;
      uint64_t decoded = 0;
      for (uint32_t at = 0; at < size; at += kMp3Piece) {
        const uint32_t piece = std::min(kMp3Piece, size - at);
        const int32_t got = DeCompressBlock(ch->AppCh, buffer + at, p.MemPlayMp3Copy + decoded, int32_t(piece),
                                            CODEC_KIND_MP3, at == 0 ? 1 : 0, 0);
        decoded += uint64_t(std::clamp<int64_t>(got, 0, int64_t(room - decoded)));
      }
      length = uint32_t(decoded);
      data = p.MemPlayMp3Copy;
      break;
    }
    default:
      break;
  }
  if (data == nullptr) {
    FreeMemPlayCopies(p);
    SetLastError(ERR_MEMORY, "Init error: Allocating memory failed!");
    return 0;
  }
  auto fail = [&]() -> uint32_t {
    FreeMemPlayCopies(p);
    return 0;
  };
  if (CheckChPlayCodec(c, p) == 0) return fail();
  const int32_t law = CheckBoardLaw(ch->HwCodecType, c);
  if (law < 0) return fail();
  if (law == 0) {
    SetLastError(ERR_CODEC, "Specified CODEC format is not supported derectly by hardware!");
    return fail();
  }
  // Offsets are of the data the board plays; one outside it would never be met.
  if (length == 0 || start >= length || (stop != HW_PLAY_NO_STOP_OFFSET && stop >= length)) {
    SetLastError(ERR_PARAM, "Parameter out of range! StartOffset=%u, StopOffset=%u, Length=%u", start, stop, length);
    return fail();
  }
  SetBoardStopPlayOffset(ch->Board, int32_t(ch->BoardCh), stop);
  if (StartBoardPlay(ch->Board, int32_t(ch->BoardCh), data, length, start, c) == 0) {
    SetLastError(ERR_HARDWARE, "The board refused to play!");
    return fail();
  }
  p.PlayPos = 0;
  p.TimeCodec = c;
  p.PlayMemLastOffset = start;
  p.PlayMemSize = length;
  p.PlayEndReason = CHKPLAY_PLAYING;
  p.PlayRefillState = REFILL_DRAINED;
  StoreShared(p.PlayStartTick, BoardTick(ch));
  SetPlayType(p, PLAY_MEMORY);
  return 1;
}

uint32_t SetMemPlayStopOffset(ChannelRecord* ch, uint32_t offset) {
  PlayBlock& p = ch->Play;
  if (LoadPlayType(p) != PLAY_MEMORY) {
    SetLastError(ERR_STATE, "Channel is not in PlayMem state!");
    return 0;
  }
  if (offset != HW_PLAY_NO_STOP_OFFSET && offset >= p.PlayMemSize) {
    SetLastError(ERR_PARAM, "Parameter out of range! StopOffset=%u, Length=%u", offset, p.PlayMemSize);
    return 0;
  }
  SetBoardStopPlayOffset(ch->Board, int32_t(ch->BoardCh), offset);
  return 1;
}

uint32_t StopMemPlay(ChannelRecord* ch, uint32_t reason, uint32_t post) {
  PlayBlock& p = ch->Play;
  if (p.PlayType != PLAY_MEMORY) {
    SetLastError(ERR_STATE, "Channel is not in PlayMem state!");
    return 0;
  }
  p.PlayRefillState = REFILL_IDLE;
  HwStopPlay(ch->Board, int32_t(ch->BoardCh));
  FreeMemPlayCopies(p);
  SetPlayType(p, PLAY_IDLE);
  p.PlayEndReason = reason;
  if (post != 0) PostPlayEnd(*ch, reason);
  return 1;
}

// ---------------------------------------------------------------- memory list

uint32_t StartMemListPlay(ChannelRecord* ch, const uint16_t* positions, uint16_t count) {
  PlayBlock& p = ch->Play;
  if (p.PlayType != PLAY_IDLE) return BusyPlaying();
  if (count == 0 || positions == nullptr) {
    SetLastError(ERR_PARAM, "Invalid parameters: No PlayMem data specified!");
    return 0;
  }
  // The channel's list holds MaxPlayMemList positions.
  if (count > MaxPlayMemList || p.MemList == nullptr) {
    SetLastError(ERR_PARAM, "Invalid parameters: wCount=%u, MaxPlayMemList=%u!", unsigned(count),
                 unsigned(MaxPlayMemList));
    return 0;
  }
  if (p.PlayBuf == nullptr) {
    SetLastError(ERR_NOT_SUPPORTED, "Play operation not supported!");
    return 0;
  }
  uint64_t total = 0;
  {
    std::lock_guard<std::mutex> guard(g_memListLock);
    for (uint16_t i = 0; i < count; ++i) {
      if (CheckPlayMemListPos(positions[i]) == 0) return 0;
      const PlayMemListEntry& src = g_memList[positions[i]];
      MemListEntry& e = *MemEntry(p, i);
      e.Codec = src.Codec;
      e.Data = src.Buffer;
      e.Left = src.Size;
      uint16_t mode = CONV_NONE;
      const uint32_t got = i == 0 ? GetPlayConvMode(ch->HwCodecType, e.Codec == -1 ? p.DefaultPlayCodec : e.Codec, &mode)
                                  : GetListItemConvMode(MemEntry(p, 0)->Codec, uint16_t(MemEntry(p, 0)->ConvMode),
                                                        e.Codec == -1 ? p.DefaultPlayCodec : e.Codec, &mode);
      if (got == 0) return 0;
      if (e.Codec == -1) e.Codec = p.DefaultPlayCodec;
      e.ConvMode = mode;
      total += e.Left;
    }
  }
  p.PlayTotalLen = uint32_t(std::min<uint64_t>(total, 0xffffffffu));
  p.MemListCount = count;
  p.MemListCur = 0;
  p.PlayPos = 0;
  p.TimeCodec = MemEntry(p, 0)->Codec;
  p.PlayBufUsed = PlayBufSize;
  const uint32_t r = RefillMemListHalf(ch, 1);
  const MemListEntry& first = *MemEntry(p, 0);
  if (StartListOnBoard(ch, first.Codec, first.ConvMode, PLAY_MEMORY_LIST, r) != 0) return 1;
  p.MemListCount = 0;
  return 0;
}

uint32_t RefillMemListHalf(ChannelRecord* ch, uint32_t half) {
  PlayBlock& p = ch->Play;
  const uint32_t h = p.PlayBufUsed / 2;
  uint32_t room = h;
  uint8_t* target = p.PlayBuf + (half != 0 ? 0 : h);
  while (p.MemListCur < p.MemListCount) {
    MemListEntry& e = *MemEntry(p, p.MemListCur);
    const uint32_t n = std::min(e.Left, room);
    if (n != 0 && e.Data != nullptr) {
      std::memcpy(target, e.Data, n);
      ConvertSamples(target, n, uint16_t(e.ConvMode));
    }
    e.Left -= n;
    e.Data += n;
    room -= n;
    target += n;
    if (e.Left != 0) return EndListHalf(ch, half, room, false);
    p.MemListCur += 1;
    if (p.MemListCur == p.MemListCount) return EndListHalf(ch, half, room, true);
    if (room == 0) return EndListHalf(ch, half, room, false);
  }
  return EndListHalf(ch, half, room, true);
}

uint32_t StopMemListPlay(ChannelRecord* ch, uint32_t reason) {
  PlayBlock& p = ch->Play;
  if (p.PlayType != PLAY_MEMORY_LIST) {
    SetLastError(ERR_STATE, "Channel is not playing pMemList!");
    return 0;
  }
  p.PlayRefillState = REFILL_IDLE;
  HwStopPlay(ch->Board, int32_t(ch->BoardCh));
  p.MemListCount = 0;
  p.MemListCur = 0;
  SetPlayType(p, PLAY_IDLE);
  p.PlayEndReason = reason;
  PostPlayEnd(*ch, reason);
  return 1;
}

// ---------------------------------------------------------------- PlayMemList

uint32_t AllocPlayMemList() {
  std::lock_guard<std::mutex> guard(g_memListLock);
  g_memListCount = 0;
  if (MaxPlayMemList == 0) return 1;
  g_memList = new (std::nothrow) PlayMemListEntry[MaxPlayMemList]();
  if (g_memList == nullptr) {
    SetLastError(ERR_MEMORY, "Init error: Allocating memory failed!");
    return 0;
  }
  return 1;
}

void FreePlayMemList() {
  std::lock_guard<std::mutex> guard(g_memListLock);
  g_memListCount = 0;
  delete[] g_memList;
  g_memList = nullptr;
}

bool PlayMemListAllocated() {
  std::lock_guard<std::mutex> guard(g_memListLock);
  return g_memList != nullptr;
}

void ClearPlayMemList() {
  std::lock_guard<std::mutex> guard(g_memListLock);
  g_memListCount = 0;
}

uint32_t AddToPlayMemList(const uint8_t* buffer, uint32_t size, int32_t codec) {
  std::lock_guard<std::mutex> guard(g_memListLock);
  if (g_memList == nullptr || g_memListCount >= MaxPlayMemList) {
    SetLastErrMsg("PlayMemList is full!");
    return 0;
  }
  if (codec != -1 && codec != CODEC_ALAW && codec != CODEC_ULAW && codec != CODEC_IMA_ADPCM) {
    SetLastError(ERR_CODEC, "Mem-list play unsupported CODEC-format: CodecFormat=%d!", int(codec));
    return 0;
  }
  g_memList[g_memListCount] = PlayMemListEntry{codec, buffer, size};
  ++g_memListCount;
  return 1;
}

// Called with the list's lock held.
uint32_t CheckPlayMemListPos(uint16_t position) {
  if (position < g_memListCount) return 1;
  SetLastErrMsg("Invalid parameter: wPos=%u!", unsigned(position));
  return 0;
}

uint32_t GetPlayMemListEntry(uint16_t position, const uint8_t** buffer, uint32_t* size, int32_t* codec) {
  std::lock_guard<std::mutex> guard(g_memListLock);
  if (CheckPlayMemListPos(position) == 0) return 0;
  *buffer = g_memList[position].Buffer;
  *size = g_memList[position].Size;
  *codec = g_memList[position].Codec;
  return 1;
}

}  // namespace vxq
