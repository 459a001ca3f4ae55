#include "voice/index_play.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "board/board_play_record.h"
#include "board/hw_wrappers.h"
#include "frame/tables/board_table.h"
#include "frame/config/config_file.h"
#include "frame/api/last_error.h"
#include "frame/config/system_config.h"
#include "platform/ini.h"
#include "voice/codec.h"
#include "voice/file_play.h"
#include "voice/list_play.h"
#include "voice/play_engine.h"
#include "voice/wave_header.h"

namespace vxq {

namespace {

constexpr uint16_t kErrIndex = 4;
constexpr uint32_t kNameSize = 260;
constexpr uint64_t kMaxChTablesBytes = 1610612736;  // 1.5 GiB

std::mutex g_indexLock;
uint16_t g_totalIndexSeg = 0;
char g_indexConfigPath[kConfigPathSize] = {};
IndexSegRecord* g_indexSegTable = nullptr;
IndexSegRecord* g_chIndexSegTables = nullptr;
uint64_t g_chTableRecords = 0;

IndexListEntry* ListEntry(PlayBlock& p, uint32_t i) { return reinterpret_cast<IndexListEntry*>(p.IndexList) + i; }
const IndexListEntry* ListEntry(const PlayBlock& p, uint32_t i) {
  return reinterpret_cast<const IndexListEntry*>(p.IndexList) + i;
}

void ClearRecord(IndexSegRecord& s) {
  delete[] s.Data;
  s = IndexSegRecord{};
}

template <class Fn>
void ForEachChannel(Fn fn) {
  for (int32_t b = 0; b < TotalBoards && b < kMaxBoards; ++b) {
    BoardRecord& br = BoardTable[b];
    if (br.BoardState.load(std::memory_order_acquire) != BOARD_USABLE || br.ChArray == nullptr) continue;
    for (uint32_t c = 0; c < br.ChCount; ++c) fn(br.ChArray[c]);
  }
}

// Under the lock.
void FreeTablesLocked() {
  if (g_indexSegTable != nullptr) {
    for (uint32_t i = 0; i < g_totalIndexSeg; ++i) ClearRecord(g_indexSegTable[i]);
  }
  if (g_chIndexSegTables != nullptr) {
    for (uint64_t i = 0; i < g_chTableRecords; ++i) ClearRecord(g_chIndexSegTables[i]);
  }
  delete[] g_indexSegTable;
  delete[] g_chIndexSegTables;
  g_indexSegTable = g_chIndexSegTables = nullptr;
  g_chTableRecords = 0;
  g_totalIndexSeg = 0;
  ForEachChannel([](ChannelRecord& r) { r.ChIndexSegs = nullptr; });
}

// Under the lock: both tables for n segments; 1, or 0 with no index.
uint32_t AllocTablesLocked(uint32_t n) {
  uint64_t channels = 0;
  ForEachChannel([&](ChannelRecord&) { ++channels; });
  g_indexSegTable = new (std::nothrow) IndexSegRecord[n]();
  if (g_indexSegTable == nullptr) {
    SetLastErrMsg("Allocating IndexSeg-memory failed! MaxSeg=%d,ErrorCode = %d", int(n), ENOMEM);
    return 0;
  }
  g_totalIndexSeg = uint16_t(n);
  const uint64_t records = uint64_t(n) * channels;
  const uint64_t bytes = records * sizeof(IndexSegRecord);
  if (bytes > kMaxChTablesBytes) {
    SetLastErrMsg("Allocating IndexSeg-memory failed! MaxSeg=%d,AllocSize=%d", int(n),
                  int(std::min<uint64_t>(bytes, 0x7fffffff)));
    FreeTablesLocked();
    return 0;
  }
  if (records != 0) {
    g_chIndexSegTables = new (std::nothrow) IndexSegRecord[records]();
    if (g_chIndexSegTables == nullptr) {
      SetLastErrMsg("Allocating IndexSeg-memory failed! MaxSeg=%d,ErrorCode = %d", int(n), ENOMEM);
      FreeTablesLocked();
      return 0;
    }
  }
  g_chTableRecords = records;
  uint64_t at = 0;
  ForEachChannel([&](ChannelRecord& r) {
    r.ChIndexSegs = g_chIndexSegTables + at;
    at += n;
  });
  return 1;
}

bool SegNoOk(uint32_t seg) { return seg < g_totalIndexSeg; }

// Under the lock: a non-empty alias already used by a loaded segment.
bool AliasUsed(const IndexSegRecord* table, const char* alias) {
  if (table == nullptr) return false;
  for (uint32_t i = 0; i < g_totalIndexSeg; ++i) {
    const IndexSegRecord& s = table[i];
    if (s.Data != nullptr && s.AliasSet != 0 && std::strcmp(s.Alias, alias) == 0) return true;
  }
  return false;
}

// Under the lock: loads a file's data into the free record.
uint32_t LoadInto(IndexSegRecord& rec, const IndexSegRecord* ownTable, uint16_t seg, const char* alias, int32_t codec,
                  const char* file, uint32_t start, int32_t length) {
  if (file == nullptr || std::strlen(file) >= kNameSize) {
    SetLastError(ERR_PARAM, "parameter szFileName invalid!");
    return 0;
  }
  if (alias == nullptr) alias = "";
  if (rec.Data != nullptr) {
    SetLastErrMsg("Index data already exists, free it first! SegNo=%d", int(seg));
    return 0;
  }
  if (std::strlen(alias) > kMaxIndexAlias) {
    SetLastErrMsg("Length of alias must less than %d !", int(kMaxIndexAlias + 1));
    return 0;
  }
  if (alias[0] != 0 && (AliasUsed(g_indexSegTable, alias) || AliasUsed(ownTable, alias))) {
    SetLastErrMsg("Alias already exists! alias=\"%s\"", alias);
    return 0;
  }
  int32_t wavCodec = 0;
  uint32_t dataOffset = 0, dataLength = 0;
  const int32_t wav = ReadWaveHeader(file, &wavCodec, &dataOffset, &dataLength);
  if (wav < 0) return 0;
  if (wav == 1) codec = wavCodec;
  if (CheckPlayCodec(codec) == 0) return 0;
  const bool moduleOk = (codec != CODEC_GSM610 || (GsmCodecEnable & 4) != 0) &&
                        (codec != CODEC_MP3 || (GsmCodecEnable & 8) != 0) &&
                        (codec != CODEC_G729A || (GsmCodecEnable & 16) != 0);
  if (!moduleOk) {
    SetLastError(ERR_CODEC, "Unsupported CODEC-format: CodecFormat=%d!", int(codec));
    return 0;
  }
  const int fd = ::open(file, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    SetLastErrMsg("Error opening file! Filename=%s!", file);
    return 0;
  }
  std::unique_ptr<int, void (*)(int*)> closer(new int(fd), [](int* f) {
    ::close(*f);
    delete f;
  });
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_size < 0 || uint64_t(st.st_size) > 0xffffffffu) {
    SetLastErrMsg("Invalid file size! Filename=%s!", file);
    return 0;
  }
  const uint32_t size = uint32_t(st.st_size);
  uint32_t available = size;
  if (wav == 1) available = std::min(dataLength, size > dataOffset ? size - dataOffset : 0u);
  if (start >= available) {
    SetLastErrMsg("Invalid parameter: StartPos=%ld, FileDataSize=%ld!", long(start), long(available));
    return 0;
  }
  if (wav == 1 && CheckImaStartPos(codec, start) == 0) {
    SetLastErrMsg("Invalid parameter: StartPos=%ld, FileName=\"%s\"!", long(start), file);
    return 0;
  }
  const uint32_t want = std::min(available - start, uint32_t(length));
  const uint32_t n = AlignToCodecFrame(codec, int32_t(std::min<uint32_t>(want, 0x7fffffffu)));
  if (n == 0) {
    SetLastErrMsg("Invalid parameter: No index data is loaded! FileName=\"%s\"!", file);
    return 0;
  }
  const uint64_t at = uint64_t(start) + (wav == 1 ? dataOffset : 0);
  if (::lseek(fd, off_t(at), SEEK_SET) < 0) {
    SetLastErrMsg("Error setting file pointer! Filename=\"%s\"!", file);
    return 0;
  }
  uint8_t* data = new (std::nothrow) uint8_t[n];
  if (data == nullptr) {
    SetLastErrMsg("Error allocating memory for index segment data!");
    return 0;
  }
  const uint32_t got = ReadFileBytes(fd, data, n);
  if (got < n) {
    delete[] data;
    rec = IndexSegRecord{};
    SetLastErrMsg("Error reading file: FileName=\"%s\", ToRead=%ld, TotalRead=%ld!", file, long(n), long(got));
    return 0;
  }
  rec = IndexSegRecord{};
  rec.Codec = codec;
  rec.Data = data;
  rec.Bytes = n;
  if (alias[0] != 0) {
    rec.AliasSet = 1;
    std::snprintf(rec.Alias, sizeof rec.Alias, "%s", alias);
  }
  return 1;
}

uint32_t FreeRecord(IndexSegRecord& rec, uint16_t seg) {
  if (rec.Data == nullptr) return 1;
  if (rec.UseCount > 0) {
    SetLastErrMsg("Index data is in use, stop it first! SegNo=%d!", int(seg));
    return 0;
  }
  ClearRecord(rec);
  return 1;
}

uint32_t InvalidSeg(uint32_t seg) {
  SetLastErrMsg("Invalid index-segment-number! SegNo=%d!", int(seg));
  return 0;
}

// Under the lock: the segment's record the channel plays, setting the flag.
uint32_t CheckSegLoaded(ChannelRecord* ch, uint32_t seg) {
  if (!SegNoOk(seg)) return InvalidSeg(seg);
  if (ch->ChIndexSegs != nullptr && ch->ChIndexSegs[seg].Data != nullptr) {
    ch->ChSegSourceFlag = 1;
    return 1;
  }
  if (g_indexSegTable[seg].Data != nullptr) {
    ch->ChSegSourceFlag = 0;
    return 1;
  }
  SetLastErrMsg("Voice data for specified segment not loaded! SegNo=%d", int(seg));
  return 0;
}

int32_t FindChSegAlias(ChannelRecord* ch, const char* alias) {
  for (int own = 1; own >= 0; --own) {
    const IndexSegRecord* table = own != 0 ? ch->ChIndexSegs : g_indexSegTable;
    if (table == nullptr) continue;
    for (uint32_t i = 0; i < g_totalIndexSeg; ++i) {
      if (table[i].Data != nullptr && table[i].AliasSet != 0 && std::strcmp(table[i].Alias, alias) == 0) {
        ch->ChSegSourceFlag = uint32_t(own);
        return int32_t(i);
      }
    }
  }
  SetLastErrMsg("Invalid index alias! alias=\"%s\"", alias);
  return -1;
}

IndexSegRecord& RecordOf(ChannelRecord* ch, uint32_t seg, uint32_t own) {
  return own != 0 ? ch->ChIndexSegs[seg] : g_indexSegTable[seg];
}

// Under ChLock; takes the index lock.
uint32_t StartIndexListPlay(ChannelRecord* ch, uint16_t count, const uint16_t* segs) {
  PlayBlock& p = ch->Play;
  uint64_t total = 0;
  {
    std::lock_guard<std::mutex> guard(g_indexLock);
    for (uint32_t k = 0; k < count; ++k) {
      // Checked again under the lock: nothing may have gone since the parse.
      const uint32_t own = ch->IndexPosOwnFlags[k];
      if (!SegNoOk(segs[k]) || (own != 0 && ch->ChIndexSegs == nullptr) || RecordOf(ch, segs[k], own).Data == nullptr) {
        SetLastErrMsg("Voice data for specified segment not loaded! SegNo=%d", int(segs[k]));
        return 0;
      }
      const IndexSegRecord& rec = RecordOf(ch, segs[k], own);
      IndexListEntry& e = *ListEntry(p, k);
      e = IndexListEntry{};
      e.SegNo = segs[k];
      e.Data = rec.Data;
      e.Left = rec.Bytes;
      e.Codec = rec.Codec;
      e.Own = own;
      uint16_t mode = CONV_NONE;
      const uint32_t got = k == 0 ? GetPlayConvMode(ch->HwCodecType, e.Codec, &mode)
                                  : GetListItemConvMode(ListEntry(p, 0)->Codec, uint16_t(ListEntry(p, 0)->ConvMode),
                                                        e.Codec, &mode);
      if (got == 0) return 0;
      e.ConvMode = mode;
      total += e.Codec == CODEC_OKI_ADPCM ? 2 * uint64_t(rec.Bytes) : rec.Bytes;
    }
    for (uint32_t k = 0; k < count; ++k) {
      IndexListEntry& e = *ListEntry(p, k);
      RecordOf(ch, e.SegNo, e.Own).UseCount += 1;
      e.InUse = 1;
    }
  }
  p.IndexListCount = count;
  p.IndexListCur = 0;
  p.PlayTotalLen = uint32_t(std::min<uint64_t>(total, 0xffffffffu));
  p.PlayPos = 0;
  p.TimeCodec = ListEntry(p, 0)->Codec;
  p.PlayBufUsed = PlayBufSize;
  const uint32_t r = RefillIndexHalf(ch, 1);
  const IndexListEntry& first = *ListEntry(p, 0);
  if (StartListOnBoard(ch, first.Codec, first.ConvMode, PLAY_INDEX, r) != 0) return 1;
  ReleaseIndexSegs(ch);
  p.IndexListCount = 0;
  return 0;
}

uint32_t BusyPlaying() {
  SetLastError(ERR_STATE, "Channel is busy playing!");
  return 0;
}

}  // namespace

// ---------------------------------------------------------------- tables

uint32_t LoadIndexConfig(const char* name) {
  {
    std::lock_guard<std::mutex> guard(g_indexLock);
    FreeTablesLocked();
    g_indexConfigPath[0] = 0;
  }
  if (name == nullptr) return 1;
  char path[kConfigPathSize];
  if (LocateConfigFile(name, "ZkIndex.ini", path) == 0) {
    SetLastErrMsg("Index config-file not found! file name=%s", path);
    return 0;
  }
  std::snprintf(g_indexConfigPath, sizeof g_indexConfigPath, "%s", path);
  const uint32_t n = plat::GetPrivateProfileIntA("System", "MaxIndexSeg", 0, path);
  if (n >= 65536) {
    SetLastErrMsg("Error loading index config-file: MaxIndexSeg=%u out of range!", n);
    return 0;
  }
  if (n == 0) return 1;
  std::lock_guard<std::mutex> guard(g_indexLock);
  if (AllocTablesLocked(n) == 0) return 0;
  for (uint32_t i = 0; i < n; ++i) {
    char section[32];
    std::snprintf(section, sizeof section, "SegNo=%u", i);
    char file[kNameSize] = {};
    plat::GetPrivateProfileStringA(section, "FileName", "", file, sizeof file, path);
    if (file[0] == 0) continue;
    char alias[51] = {};
    plat::GetPrivateProfileStringA(section, "Alias", "", alias, sizeof alias, path);
    const int32_t codec = int32_t(plat::GetPrivateProfileIntA(section, "CodecFormat", CODEC_ALAW, path));
    const uint32_t start = plat::GetPrivateProfileIntA(section, "StartOffset", 0, path);
    const int32_t length = int32_t(plat::GetPrivateProfileIntA(section, "Length", -1, path));
    if (LoadInto(g_indexSegTable[i], nullptr, uint16_t(i), alias, codec, file, start, length) == 0) {
      FreeTablesLocked();
      return 0;
    }
  }
  return 1;
}

uint32_t FreeIndexTables() {
  std::lock_guard<std::mutex> guard(g_indexLock);
  FreeTablesLocked();
  return 1;
}

uint32_t CheckIndexReady() {
  std::lock_guard<std::mutex> guard(g_indexLock);
  if (g_totalIndexSeg != 0) return 1;
  SetLastError(kErrIndex, "Index operation is unavailable!");
  return 0;
}

uint32_t GetTotalIndexSeg() {
  std::lock_guard<std::mutex> guard(g_indexLock);
  return g_totalIndexSeg;
}

uint32_t ResizeIndexSegTable(uint16_t n) {
  if (n == 0) {
    SetLastErrMsg("Invalid parameter: MaxIdxSeg=%d!", int(n));
    return 0;
  }
  std::lock_guard<std::mutex> guard(g_indexLock);
  for (uint32_t i = 0; g_indexSegTable != nullptr && i < g_totalIndexSeg; ++i) {
    if (g_indexSegTable[i].UseCount > 0) {
      SetLastErrMsg("Fata error: some segment is in use! SegNo=%d", int(i));
      return 0;
    }
  }
  for (uint64_t i = 0; g_chIndexSegTables != nullptr && i < g_chTableRecords; ++i) {
    if (g_chIndexSegTables[i].UseCount > 0) {
      SetLastErrMsg("Fata error: some segment is in use! SegNo=%d", int(i % g_totalIndexSeg));
      return 0;
    }
  }
  FreeTablesLocked();
  return AllocTablesLocked(n);
}

uint32_t LoadIndexSeg(uint16_t seg, const char* alias, int32_t codec, const char* file, uint32_t start,
                      int32_t length) {
  if (file == nullptr || std::strlen(file) >= kNameSize) {
    SetLastError(ERR_PARAM, "parameter szFileName invalid!");
    return 0;
  }
  std::lock_guard<std::mutex> guard(g_indexLock);
  if (!SegNoOk(seg)) return InvalidSeg(seg);
  return LoadInto(g_indexSegTable[seg], nullptr, seg, alias, codec, file, start, length);
}

uint32_t FreeIndexSeg(uint16_t seg) {
  std::lock_guard<std::mutex> guard(g_indexLock);
  if (!SegNoOk(seg)) return InvalidSeg(seg);
  return FreeRecord(g_indexSegTable[seg], seg);
}

uint32_t LoadChIndexSeg(int32_t appCh, uint16_t seg, const char* alias, int32_t codec, const char* file,
                        uint32_t start, int32_t length) {
  if (file == nullptr || std::strlen(file) >= kNameSize) {
    SetLastError(ERR_PARAM, "parameter szFileName invalid!");
    return 0;
  }
  ChannelRecord* ch = AppChannel(appCh);
  std::lock_guard<std::mutex> guard(g_indexLock);
  if (!SegNoOk(seg)) return InvalidSeg(seg);
  if (ch == nullptr || ch->ChIndexSegs == nullptr) return InvalidSeg(seg);
  return LoadInto(ch->ChIndexSegs[seg], ch->ChIndexSegs, seg, alias, codec, file, start, length);
}

uint32_t FreeChIndexSeg(int32_t appCh, uint16_t seg) {
  ChannelRecord* ch = AppChannel(appCh);
  std::lock_guard<std::mutex> guard(g_indexLock);
  if (!SegNoOk(seg)) return InvalidSeg(seg);
  if (ch == nullptr || ch->ChIndexSegs == nullptr) return InvalidSeg(seg);
  return FreeRecord(ch->ChIndexSegs[seg], seg);
}

// ---------------------------------------------------------------- play

uint32_t ParseIndexString(int32_t appCh, const char* text, uint16_t* out, uint16_t max) {
  ChannelRecord* ch = AppChannel(appCh);
  if (ch == nullptr) return 0;
  const char* p = text != nullptr ? text : "";
  uint32_t count = 0;
  std::lock_guard<std::mutex> guard(g_indexLock);
  for (;;) {
    if (*p == 0) {
      if (count == 0) SetLastErrMsg("No index segment found!");
      return count;
    }
    if (*p == ',') {
      ++p;
      continue;
    }
    const char* end = std::strchr(p, ',');
    const size_t whole = end != nullptr ? size_t(end - p) : std::strlen(p);
    char token[kMaxIndexAlias + 2] = {};
    std::memcpy(token, p, std::min<size_t>(whole, kMaxIndexAlias + 1));
    uint32_t seg = 0;
    if (std::isdigit(static_cast<unsigned char>(token[0])) != 0) {
      for (const char* d = token; std::isdigit(static_cast<unsigned char>(*d)) != 0 && seg < 0x10000; ++d) {
        seg = seg * 10 + uint32_t(*d - '0');
      }
      if (CheckSegLoaded(ch, seg) == 0) return 0;
    } else {
      const int32_t found = FindChSegAlias(ch, token);
      if (found < 0) return 0;
      seg = uint32_t(found);
    }
    if (count == max) {
      SetLastErrMsg("Total index segments must less than or equal to %d!", int(max));
      return 0;
    }
    if (count >= kMaxIndexPositions) {
      SetLastErrMsg("Total index segments must less than or equal to %d!", int(kMaxIndexPositions));
      return 0;
    }
    ch->IndexPosOwnFlags[count] = uint16_t(ch->ChSegSourceFlag);
    out[count] = uint16_t(seg);
    ++count;
    if (end == nullptr) return count;
    p = end + 1;
  }
}

uint32_t StartPlayIndexString(ChannelRecord* ch, const char* text) {
  PlayBlock& p = ch->Play;
  if (p.PlayType != PLAY_IDLE) return BusyPlaying();
  if (p.IndexList == nullptr || p.PlayBuf == nullptr || MaxPlayIndexList == 0) {
    SetLastError(ERR_MEMORY, "Init error: Allocating memory failed!");
    return 0;
  }
  std::unique_ptr<uint16_t[]> segs(new (std::nothrow) uint16_t[MaxPlayIndexList]);
  if (segs == nullptr) {
    SetLastError(ERR_MEMORY, "Init error: Allocating memory failed!");
    return 0;
  }
  const uint32_t n = ParseIndexString(ch->AppCh, text, segs.get(), MaxPlayIndexList);
  if (n == 0) return 0;
  return StartIndexListPlay(ch, uint16_t(n), segs.get());
}

uint32_t StartPlayIndexList(ChannelRecord* ch, uint16_t count, const uint16_t* segs) {
  PlayBlock& p = ch->Play;
  if (p.PlayType != PLAY_IDLE) return BusyPlaying();
  if (count == 0 || count > MaxPlayIndexList || count > kMaxIndexPositions || segs == nullptr ||
      p.IndexList == nullptr || p.PlayBuf == nullptr) {
    SetLastError(ERR_PARAM, "Parameter out of range!");
    return 0;
  }
  {
    std::lock_guard<std::mutex> guard(g_indexLock);
    for (uint32_t k = 0; k < count; ++k) {
      if (CheckSegLoaded(ch, segs[k]) == 0) return 0;
      ch->IndexPosOwnFlags[k] = uint16_t(ch->ChSegSourceFlag);
    }
  }
  return StartIndexListPlay(ch, count, segs);
}

uint32_t RefillIndexHalf(ChannelRecord* ch, uint32_t half) {
  PlayBlock& p = ch->Play;
  const uint32_t h = p.PlayBufUsed / 2;
  uint32_t room = h;
  uint8_t* target = p.PlayBuf + (half != 0 ? 0 : h);
  auto finish = [&](bool ends) {
    const uint32_t offset = ends ? (half != 0 ? h : p.PlayBufUsed) - room - 1 : HW_PLAY_NO_STOP_OFFSET;
    SetBoardStopPlayOffset(ch->Board, int32_t(ch->BoardCh), offset);
    return ends ? 1u : 0u;
  };
  while (p.IndexListCur < p.IndexListCount) {
    IndexListEntry& e = *ListEntry(p, p.IndexListCur);
    uint32_t n, w;
    switch (e.ConvMode) {
      case CONV_OKI_TO_ALAW:
        n = std::min(e.Left, room / 2);
        std::memcpy(target, e.Data, n);
        w = OkiToAlaw(target, n, CONV_OKI_TO_ALAW, e.AdpcmState);
        break;
      case CONV_PCM16_TO_ALAW:
        n = std::min(e.Left, 2 * room) & ~1u;
        if (n == 0 && e.Left != 0) n = e.Left;  // an odd last byte carries no sample
        ConvertPcm16ToAlaw(e.Data, n / 2, target);
        w = n / 2;
        break;
      default:
        n = std::min(e.Left, room);
        std::memcpy(target, e.Data, n);
        ConvertSamples(target, n, uint16_t(e.ConvMode));
        w = n;
        break;
    }
    e.Left -= n;
    e.Data += n;
    target += w;
    room -= w;
    if (e.Left != 0) return finish(false);
    p.IndexListCur += 1;
    if (p.IndexListCur == p.IndexListCount) return finish(true);
    if (room == 0) return finish(false);
  }
  return finish(true);
}

void ReleaseIndexSegs(ChannelRecord* ch) {
  PlayBlock& p = ch->Play;
  if (p.IndexList == nullptr) return;
  std::lock_guard<std::mutex> guard(g_indexLock);
  for (uint32_t k = 0; k < p.IndexListCount && k < MaxPlayIndexList; ++k) {
    IndexListEntry& e = *ListEntry(p, k);
    if (e.InUse == 0) continue;
    if (SegNoOk(e.SegNo) && (e.Own == 0 || ch->ChIndexSegs != nullptr)) {
      uint32_t& use = RecordOf(ch, e.SegNo, e.Own).UseCount;
      if (use > 0) use -= 1;
    }
    e.InUse = 0;
  }
}

void EndIndexPlay(ChannelRecord* ch) {
  ReleaseIndexSegs(ch);
  ch->Play.IndexListCount = 0;
}

uint32_t StopPlayIndex(ChannelRecord* ch, uint32_t reason) {
  PlayBlock& p = ch->Play;
  if (p.PlayType != PLAY_INDEX) {
    SetLastError(ERR_STATE, "Channel is not playing index!");
    return 0;
  }
  ReleaseIndexSegs(ch);
  p.IndexListCount = 0;
  p.PlayRefillState = REFILL_IDLE;
  HwStopPlay(ch->Board, int32_t(ch->BoardCh));
  SetPlayType(p, PLAY_IDLE);
  p.PlayEndReason = reason;
  PostPlayEnd(*ch, reason);
  return 1;
}

bool IndexListStartsPcm16(const ChannelRecord* ch) {
  const PlayBlock& p = ch->Play;
  return p.IndexList != nullptr && p.IndexListCount != 0 && ListEntry(p, 0)->Codec == CODEC_PCM16;
}

}  // namespace vxq
