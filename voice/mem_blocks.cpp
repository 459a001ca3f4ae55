#include "voice/mem_blocks.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "board/board_messages.h"
#include "board/board_play_record.h"
#include "board/board_tick.h"
#include "board/hw_wrappers.h"
#include "frame/api/api_open.h"
#include "frame/api/last_error.h"
#include "frame/config/system_config.h"
#include "frame/events/app_events.h"
#include "frame/tables/board_table.h"
#include "modules/contract/codec_contract.h"
#include "voice/codec.h"
#include "voice/codec_module.h"
#include "voice/play_engine.h"
#include "voice/rec_file.h"
#include "voice/reco.h"
#include "voice/record_engine.h"

namespace vxq {

namespace {

constexpr uint32_t kGsmMemWorkSize = 2560;       // 160 ms of u-law, encoded a half at a time
constexpr uint32_t kGsmMemLimit = 0xFFFFFFC3u;   // the largest multiple of 65 below 2^32
constexpr uint32_t kNoIndex = 0xFFFFFFFFu;

bool ApiOn() { return ApiEnabled.load(std::memory_order_acquire) == 1; }
bool IpSizes() { return LoadShared(RecordAndPlayUseAsIP) != 0; }
bool GsmModuleOn() { return (GsmCodecEnable & 1) != 0; }

// ---- play ring

bool RingEmpty(const PlayBlock& p) { return p.PlayMemBlockPut == p.PlayMemBlockTake; }

// Under the ring lock: the slot at the take index becomes the active block.
void TakePlayMemBlock(PlayBlock& p) {
  p.ActiveMemBlock = p.PlayMemBlocks[p.PlayMemBlockTake];
  p.PlayMemBlocks[p.PlayMemBlockTake] = PlayMemBlockSlot{};
  p.PlayMemBlockTake = (p.PlayMemBlockTake + 1) % 3;
  p.PlayMemRingEmpty = RingEmpty(p) ? 1 : 0;
}

// The board's parameter block for the active block. The board reads it
// again only after the block-end call returns, or at the start.
void FillBlockParam(PlayBlock& p) {
  HwPlayParam& hp = p.HwPlay;
  const PlayMemBlockSlot& a = p.ActiveMemBlock;
  hp.data = a.Data;
  hp.length = a.Size;
  hp.mode = HW_PLAY_BLOCK_MODE;
  hp.reserved = 0xffffffffu;
  hp.block_end = &NextPlayMemBlock;
  hp.zero = 0;
  StoreRelease(hp.play_offset, a.StartOffset);
  StoreRelease(hp.stop_offset, a.Size - 1);
}

void CallPlayBlockBack(ChannelRecord* ch, PlayMemBlockSlot& a, uint32_t reason, uint32_t offset) {
  delete[] a.Copy;
  a.Copy = nullptr;
  if (a.Callback != nullptr && ApiOn()) {
    reinterpret_cast<PlayMemBlockCallback>(a.Callback)(ch->AppCh, reason, const_cast<void*>(a.AppBuf), offset,
                                                       a.User);
  }
  a.Active = 0;
}

// Under the ring lock: the waiting blocks go without their callbacks.
void DropWaiting(PlayBlock& p) {
  while (!RingEmpty(p)) {
    delete[] p.PlayMemBlocks[p.PlayMemBlockTake].Copy;
    p.PlayMemBlocks[p.PlayMemBlockTake] = PlayMemBlockSlot{};
    p.PlayMemBlockTake = (p.PlayMemBlockTake + 1) % 3;
  }
  p.PlayMemRingEmpty = 1;
}

// ---- record

bool RecoHolds(const ChannelRecord* ch) { return RecogniserRunning(ch); }

// The type a recording that ends goes to.
uint32_t EndedType(const ChannelRecord* ch) { return RecoHolds(ch) ? REC_RECOGNISER : REC_NONE; }

// A running pre-recording gives way to the new recording.
void StopPrerecording(ChannelRecord* ch) {
  PrerecordFields& pre = ch->LineVoltage.Prerecord;
  StoreShared(pre.Armed, 0u);
  if (LoadShared(pre.Running) != 0) {
    StopChBoardRecord(*ch);
    StoreShared(pre.Running, 0u);
  }
}

void CallRecBlockBack(ChannelRecord* ch, RecMemBlockSlot& s, uint32_t reason) {
  if (s.Callback != nullptr && ApiOn()) {
    reinterpret_cast<RecMemBlockCallback>(s.Callback)(ch->AppCh, reason, s.Buf, s.Fill != 0 ? s.Fill - 1 : kNoIndex,
                                                      s.User);
  }
}

bool RecRingHolds(const RecordBlock& r) { return r.RecMemBlockPut != r.RecMemBlockTake; }

// The recording into blocks is over: the current block handed back with the
// reason, the board stopped unless it stopped itself, the ring reset.
void FinishRecBlocks(ChannelRecord* ch, uint32_t reason) {
  RecordBlock& r = ch->Record;
  if (RecRingHolds(r)) CallRecBlockBack(ch, r.RecMemBlocks[r.RecMemBlockTake], reason);
  if (reason != RECEND_BOARD && !RecoHolds(ch)) StopChBoardRecord(*ch);
  for (RecMemBlockSlot& s : r.RecMemBlocks) s = RecMemBlockSlot{};
  r.RecMemBlockPut = r.RecMemBlockTake = 0;
  r.RecHalfState = REC_HALF_IDLE;
  SetRecType(r, EndedType(ch));
}

// A block is full: handed back with 4; with none left the recording ends.
void CompleteRecBlock(ChannelRecord* ch) {
  RecordBlock& r = ch->Record;
  CallRecBlockBack(ch, r.RecMemBlocks[r.RecMemBlockTake], RECEND_LIMIT);
  r.RecMemBlocks[r.RecMemBlockTake] = RecMemBlockSlot{};
  r.RecMemBlockTake = (r.RecMemBlockTake + 1) % 3;
  if (RecRingHolds(r)) return;
  SetRecEndReason(r, RECEND_LIMIT);
  if (!RecoHolds(ch)) StopChBoardRecord(*ch);
  r.RecMemBlockPut = r.RecMemBlockTake = 0;
  r.RecHalfState = REC_HALF_IDLE;
  SetRecType(r, EndedType(ch));
}

// Appends encoded bytes to the blocks: a block that cannot take them all is
// complete, and the rest goes to the start of the next one.
void AppendToRecBlocks(ChannelRecord* ch, const uint8_t* data, uint32_t n) {
  RecordBlock& r = ch->Record;
  while (n > 0 && LoadRecType(r) == REC_MEM_BLOCKS && RecRingHolds(r)) {
    RecMemBlockSlot& s = r.RecMemBlocks[r.RecMemBlockTake];
    const uint32_t room = s.Size - std::min(s.Fill, s.Size);
    const uint32_t put = std::min(room, n);
    std::memcpy(s.Buf + s.Fill, data, put);
    s.Fill += put;
    data += put;
    n -= put;
    if (n == 0 && s.Fill < s.Size) return;
    CompleteRecBlock(ch);
  }
}

// Appends encoded bytes to the application's ring buffer.
void AppendToRecMem(RecordBlock& r, const uint8_t* data, uint32_t n) {
  if (r.RecMemBuf == nullptr || r.RecMemSize == 0) return;
  while (n > 0) {
    const uint32_t put = std::min(n, r.RecMemSize - r.RecMemFill);
    std::memcpy(r.RecMemBuf + r.RecMemFill, data, put);
    data += put;
    n -= put;
    r.RecMemFill = (r.RecMemFill + put) % r.RecMemSize;
  }
}

// The codec-module encoder on data of the record ring: the encoded bytes
// in RecEncodeBuf, at most RecRemaining of them.
uint32_t EncodeGsm(ChannelRecord* ch, const uint8_t* data, uint32_t length) {
  RecordBlock& r = ch->Record;
  if (r.RecEncodeBuf == nullptr || length == 0) return 0;
  int32_t held = 0;
  const int32_t got =
      CompressBlock(ch->AppCh, data, r.RecEncodeBuf, r.Mp3EncoderWord, &held, int32_t(length), CODEC_KIND_GSM);
  r.Mp3EncoderWord &= ~CODEC_NEW_STREAM;
  return std::min(uint32_t(std::max(got, 0)), r.RecRemaining);
}

// E_PROC_RecordMem of GSM to memory, which the tick cannot see in the
// board's offset: the progress rules on the write position, kind 2 on
// every flush.
void GsmRecMemProgress(ChannelRecord* ch) {
  RecordBlock& r = ch->Record;
  EventOutputSetting mem;
  {
    plat::CriticalSectionGuard guard(EventPostLock);
    mem = ch->EventSettings[E_PROC_RecordMem];
  }
  if (mem.Enable == 0 || r.RecMemSize == 0) return;
  int32_t report = 0;
  bool due = false;
  switch (mem.Param) {
    case 0:
    case 1:
      due = HalfCrossingReport(mem.Param, r.RecMemFill, &r.RecMemLastProgress, r.RecMemSize / 2, &report);
      break;
    case 2:
      report = int32_t(r.RecMemFill);
      due = true;
      break;
    case 3:
      due = StepReport(r.RecMemFill, &r.RecMemLastProgress, mem.Threshold, r.RecMemSize, &report);
      break;
    default:
      break;
  }
  if (due) PostChEvent(*ch, E_PROC_RecordMem, uint32_t(report));
}

void DeliverGsm(ChannelRecord* ch, uint32_t n) {
  RecordBlock& r = ch->Record;
  if (LoadRecType(r) == REC_MEM_BLOCKS) {
    AppendToRecBlocks(ch, r.RecEncodeBuf, n);
  } else {
    AppendToRecMem(r, r.RecEncodeBuf, n);
    GsmRecMemProgress(ch);
  }
}

// The module's encoder takes the ring's halves from the first one on, and
// writes from the start of the application's buffer.
void StartGsmHalves(RecordBlock& r, uint8_t* buffer, uint32_t size) {
  r.RecHalfState = REC_HALF_FIRST;
  r.RecStartOffset = 0;
  r.RecMemBuf = buffer;
  r.RecMemSize = size;
  r.RecMemFill = 0;
}

bool BoardRecordStarted(ChannelRecord* ch) {
  for (int i = 0; i < 11; ++i) {
    if (ChkBoardRecord(ch->Board, int32_t(ch->BoardCh)) == 0) return true;
    if (i < 10) ::usleep(10000);
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------- play

uint32_t MinPlayMemBlockSize(int32_t format) {
  const bool small = format == CODEC_ALAW || format == CODEC_ULAW || format == CODEC_PCM8;
  return small && IpSizes() ? 192 : 768;
}

bool MemBlockPlayActive(ChannelRecord* ch) {
  PlayBlock& p = ch->Play;
  plat::CriticalSectionGuard ring(p.PlayMemBlockLock);
  return LoadPlayType(p) == PLAY_MEMORY_BLOCKS || !RingEmpty(p);
}

uint32_t QueuePlayMemBlock(ChannelRecord* ch, int32_t format, const uint8_t* buffer, uint32_t size,
                           PlayMemBlockCallback callback, uintptr_t user) {
  PlayBlock& p = ch->Play;
  plat::CriticalSectionGuard guard(p.ChLock);
  const uint32_t type = p.PlayType;
  if (type != PLAY_IDLE && type != PLAY_MEMORY_BLOCKS) {
    SetLastErrMsg("Operation not open while channel is playing!");
    return 0;
  }
  const int32_t boardFormat = format == CODEC_PCM8 ? CODEC_ALAW : format;
  {
    plat::CriticalSectionGuard ring(p.PlayMemBlockLock);
    if ((p.PlayMemBlockPut + 1) % 3 == p.PlayMemBlockTake) {
      SetLastErrMsg("PlayMemBlockList is full");
      return 0;
    }
    // Later blocks are chained without a new start: the board keeps the
    // format of the chain's first block.
    int32_t chain = 0;
    if (type == PLAY_MEMORY_BLOCKS) {
      chain = p.ActiveMemBlock.BoardFormat;
    } else if (!RingEmpty(p)) {
      chain = p.PlayMemBlocks[p.PlayMemBlockTake].BoardFormat;
    }
    if (chain != 0 && chain != boardFormat) {
      SetLastError(ERR_CODEC, "PlayMemBlock format=%d differs from the playing blocks' format=%d!", int(format),
                   int(chain));
      return 0;
    }
    PlayMemBlockSlot& s = p.PlayMemBlocks[p.PlayMemBlockPut];
    s = PlayMemBlockSlot{};
    s.AppBuf = buffer;
    s.BoardFormat = boardFormat;
    s.Data = buffer;
    if (format == CODEC_PCM8) {
      s.Copy = new (std::nothrow) uint8_t[size]();
      if (s.Copy == nullptr) {
        SetLastError(ERR_MEMORY, "Allocating memory for PlayMemBlock failed! size=%u", size);
        return 0;
      }
      std::memcpy(s.Copy, buffer, size);
      ConvertSamples(s.Copy, size, CONV_PCM8_TO_ALAW);
      s.Data = s.Copy;
    }
    s.Size = size;
    s.Callback = reinterpret_cast<void*>(callback);
    s.User = user;
    s.StartOffset = 0;
    s.Active = 1;
    p.PlayMemBlockPut = (p.PlayMemBlockPut + 1) % 3;
    p.PlayMemRingEmpty = RingEmpty(p) ? 1 : 0;
  }
  if (type != PLAY_IDLE) return 1;
  {
    plat::CriticalSectionGuard ring(p.PlayMemBlockLock);
    TakePlayMemBlock(p);
  }
  FillBlockParam(p);
  p.PlayBufUsed = p.ActiveMemBlock.Size;
  p.PlayPos = 0;
  p.PlayTotalLen = 0;
  p.TimeCodec = p.ActiveMemBlock.BoardFormat;
  p.PlayEndReason = CHKPLAY_PLAYING;
  p.PlayRefillState = REFILL_DRAINED;
  SetPlayType(p, PLAY_MEMORY_BLOCKS);
  StoreShared(p.PlayStartTick, BoardTable[ch->Board].TickCount.load(std::memory_order_relaxed));
  if (HwStartPlay(ch->Board, int32_t(ch->BoardCh), p.ActiveMemBlock.BoardFormat, &p.HwPlay) == 0) {
    // The board took nothing: the block is not played and not called back.
    delete[] p.ActiveMemBlock.Copy;
    p.ActiveMemBlock = PlayMemBlockSlot{};
    {
      plat::CriticalSectionGuard ring(p.PlayMemBlockLock);
      DropWaiting(p);
    }
    p.PlayRefillState = REFILL_IDLE;
    SetPlayType(p, PLAY_IDLE);
    SetLastError(ERR_HARDWARE, "The board refused to play!");
    return 0;
  }
  return 1;
}

int32_t NextPlayMemBlock(uint32_t board, int32_t bch) {
  ChannelRecord* ch = BoardChannel(int32_t(board), bch);
  if (ch == nullptr) return 0;
  PlayBlock& p = ch->Play;
  plat::CriticalSectionGuard guard(p.ChLock);
  if (p.PlayType != PLAY_MEMORY_BLOCKS) return 0;
  PlayMemBlockSlot& a = p.ActiveMemBlock;
  if (a.Active != 0) CallPlayBlockBack(ch, a, CHKPLAY_NORMAL_END, a.Size - 1);
  // The callback may have stopped the chain.
  if (p.PlayType != PLAY_MEMORY_BLOCKS) return 0;
  {
    plat::CriticalSectionGuard ring(p.PlayMemBlockLock);
    if (RingEmpty(p)) return 0;
    TakePlayMemBlock(p);
  }
  FillBlockParam(p);
  return 1;
}

uint32_t EndMemBlockPlay(ChannelRecord* ch, uint32_t reason) {
  PlayBlock& p = ch->Play;
  if (p.PlayEndReason == CHKPLAY_PLAYING || reason != CHKPLAY_NORMAL_END) p.PlayEndReason = reason;
  if (reason == CHKPLAY_REMOTEHANGUP_END || reason == CHKPLAY_APPLICATION_END) {
    HwStopPlay(ch->Board, int32_t(ch->BoardCh));
  }
  {
    plat::CriticalSectionGuard ring(p.PlayMemBlockLock);
    DropWaiting(p);
  }
  if (p.PlayType == PLAY_MEMORY_BLOCKS) {
    PlayMemBlockSlot& a = p.ActiveMemBlock;
    if (a.Active != 0) CallPlayBlockBack(ch, a, reason, LoadAcquire(p.HwPlay.play_offset));
    delete[] a.Copy;
    a = PlayMemBlockSlot{};
    p.PlayRefillState = REFILL_IDLE;
    SetPlayType(p, PLAY_IDLE);
  }
  PostPlayEnd(*ch, p.PlayEndReason);
  return 1;
}

void DropMemBlocks(ChannelRecord* ch) {
  PlayBlock& p = ch->Play;
  {
    plat::CriticalSectionGuard ring(p.PlayMemBlockLock);
    DropWaiting(p);
  }
  delete[] p.ActiveMemBlock.Copy;
  p.ActiveMemBlock = PlayMemBlockSlot{};
}

// ---------------------------------------------------------------- record to memory

uint32_t MinRecMemSize(const ChannelRecord* ch, int32_t format, bool toMem) {
  const RecordBlock& r = ch->Record;
  bool small = false;
  switch (format) {
    case CODEC_ALAW:
    case CODEC_ULAW:
    case CODEC_PCM8:
      small = true;
      break;
    case CODEC_G729A:
      small = r.G729HwRecord != 0;
      break;
    case CODEC_MP3:
      small = r.Mp3HwKind != 0;
      break;
    case CODEC_PCM16:
      small = toMem;
      break;
    case -1:
      small = toMem && r.DefaultRecCodec != uint32_t(CODEC_IMA_ADPCM);
      break;
    case CODEC_GSM610:
      if (GsmModuleOn() && r.GsmHwRecord == 0) return 2080;
      if (r.GsmHwRecord != 0) return 260;
      break;
    default:
      break;
  }
  return small && IpSizes() ? 192 : 768;
}

bool RecMemBlockFormatOk(const ChannelRecord* ch, int32_t format) {
  const RecordBlock& r = ch->Record;
  switch (format) {
    case CODEC_ALAW:
    case CODEC_ULAW:
    case CODEC_PCM8:
      return true;
    case CODEC_IMA_ADPCM:
      return r.ImaHwRecord != 0;
    case CODEC_OKI_ADPCM:
      return r.OkiHwRecord != 0;
    case CODEC_G729A:
      return r.G729HwRecord != 0;
    case CODEC_MP3:
      return r.Mp3HwKind != 0;
    case CODEC_GSM610:
      return r.GsmHwRecord != 0 || GsmModuleOn();
    default:
      return false;
  }
}

uint32_t StartRecToMem(ChannelRecord* ch, int32_t format, uint8_t* buffer, uint32_t size, uint32_t start) {
  RecordBlock& r = ch->Record;
  const int32_t given = format;
  if (format == -1) format = int32_t(r.DefaultRecCodec);
  if (start >= size) {
    SetLastError(ERR_PARAM, "Parameter out of range! StartOffset=%u, BufSize=%u", start, size);
    return 0;
  }
  if (format != CODEC_PCM16 && !RecMemBlockFormatOk(ch, format)) {
    SetLastError(ERR_CODEC, "Unsupported CODEC-format: CodecFormat=%d!", int(given));
    return 0;
  }
  plat::CriticalSectionGuard memGuard(r.RecMemBlockLock);
  plat::CriticalSectionGuard guard(r.RecFileLock);
  const uint32_t type = LoadRecType(r);
  if (type != REC_NONE && !(type == REC_RECOGNISER && uint32_t(format) == CodecFormat)) {
    SetLastError(ERR_STATE, "Channel is busy recording!");
    return 0;
  }
  StopPrerecording(ch);
  r.RecEarlierBytes = 0;
  r.ListenPathTime = 0;
  r.RecCodec = uint32_t(format);
  UndoRecListenPath(ch);
  const bool gsmSoft = GsmBySoftware(r);
  if (type == REC_NONE) {
    SetRecType(r, REC_MEMORY);  // the wrappers pick the board's function by it
    if (gsmSoft) {
      r.RecWorkSize = std::min(kGsmMemWorkSize, RecordBufSize);
      r.RecRemaining = kGsmMemLimit;
      r.Mp3EncoderWord = CODEC_NEW_STREAM;  // nothing of the last recording
      StartBoardRecord(ch->Board, int32_t(ch->BoardCh), r.RecBuf, r.RecWorkSize, 0, uint32_t(CODEC_ULAW));
    } else {
      StartBoardRecord(ch->Board, int32_t(ch->BoardCh), buffer, size, start, uint32_t(format));
    }
    StoreShared(r.BoardRecording, uint8_t(1));
    if (!BoardRecordStarted(ch)) {
      // A board that does not confirm is stopped: it would write into the
      // application's buffer after the failure was reported.
      StopChBoardRecord(*ch);
      SetRecType(r, REC_NONE);
      StoreShared(ch->LineVoltage.Prerecord.Armed, 1u);
      RedoRecListenPath(ch);
      SetLastError(ERR_HARDWARE, "Error HwStartRecord(%d,%d) found!", int(ch->Board), int(ch->BoardCh));
      return 0;
    }
  }
  if (gsmSoft) {
    StartGsmHalves(r, buffer, size);
  } else {
    r.RecMemBuf = buffer;
    r.RecMemSize = size;
    r.RecMemFill = start;
  }
  SetRecType(r, REC_MEMORY);
  r.RecEndReason = RECEND_RUNNING;
  r.RecEndPosted = 0;
  StoreShared(r.RecStartTick, BoardTable[ch->Board].TickCount.load(std::memory_order_relaxed));
  r.RecMemProgressSize = size;
  r.RecMemLastProgress = start;
  RedoRecListenPath(ch);
  return 1;
}

uint32_t StopRecToMem(ChannelRecord* ch) {
  RecordBlock& r = ch->Record;
  plat::CriticalSectionGuard memGuard(r.RecMemBlockLock);
  plat::CriticalSectionGuard guard(r.RecFileLock);
  if (LoadRecType(r) != REC_MEMORY) {
    SetLastError(ERR_STATE, "Channel is not recording to memory!");
    return 0;
  }
  UndoRecListenPath(ch);
  StoreShared(ch->LineVoltage.Prerecord.Armed, 1u);
  SetRecEndReason(r, RECEND_APPLICATION);
  if (GsmBySoftware(r) && r.RecWorkSize != 0) {
    // What the board recorded since the last full half.
    const uint32_t half = r.RecWorkSize / 2;
    const uint32_t off = GetBoardRecOffset(ch->Board, int32_t(ch->BoardCh)) % r.RecWorkSize;
    uint32_t n = 0;
    const uint8_t* from = r.RecBuf;
    if (r.RecHalfState == REC_HALF_FIRST) {
      n = std::min(r.RecRemaining, off);
    } else if (r.RecHalfState == REC_HALF_SECOND) {
      const uint32_t end = off < half ? r.RecWorkSize : off;
      n = std::min(r.RecRemaining, end - half);
      from = r.RecBuf + half;
    }
    if (n != 0) DeliverGsm(ch, EncodeGsm(ch, from, n));
  }
  r.RecHalfState = REC_HALF_IDLE;
  if (!RecoHolds(ch)) StopChBoardRecord(*ch);
  SetRecType(r, EndedType(ch));
  RedoRecListenPath(ch);
  return 1;
}

uint32_t GetRecOffset(ChannelRecord* ch) {
  RecordBlock& r = ch->Record;
  if (r.RecCodec == uint32_t(CODEC_GSM610) && r.GsmHwRecord == 0 && GsmModuleOn()) {
    plat::CriticalSectionGuard guard(r.RecFileLock);
    return r.RecMemFill;
  }
  return GetBoardRecOffset(ch->Board, int32_t(ch->BoardCh));
}

// The timer's half flush of GSM to memory, under RecMemBlockLock and
// RecFileLock (taken by the timer in that order).
uint32_t ServiceGsmRecToMem(ChannelRecord* ch, uint32_t first) {
  RecordBlock& r = ch->Record;
  const uint32_t type = LoadRecType(r);
  if (type != REC_MEMORY && type != REC_MEM_BLOCKS) return 0;
  if (r.RecOnVoice != 0 && r.RecVoiceSeen == 0) return 1;
  uint32_t length = 0;
  const uint8_t* src = RecHalfSource(r, first, &length);
  const uint32_t n = EncodeGsm(ch, src, length);
  DeliverGsm(ch, n);
  if (LoadRecType(r) != type) return 0;  // the blocks ran out
  r.RecRemaining -= n;
  if (r.RecRemaining != 0) return 1;
  SetRecEndReason(r, RECEND_LIMIT);
  StoreShared(ch->LineVoltage.Prerecord.Armed, 1u);
  StopChBoardRecord(*ch);
  SetRecType(r, REC_NONE);
  return 0;
}

// ---------------------------------------------------------------- record blocks

uint32_t QueueRecMemBlock(ChannelRecord* ch, int32_t format, uint8_t* buffer, uint32_t size,
                          RecMemBlockCallback callback, uintptr_t user) {
  RecordBlock& r = ch->Record;
  plat::CriticalSectionGuard memGuard(r.RecMemBlockLock);
  const uint32_t type = LoadRecType(r);
  if (type != REC_NONE && type != REC_MEM_BLOCKS && !(type == REC_RECOGNISER && uint32_t(format) == CodecFormat)) {
    SetLastErrMsg("operation not open while channel is recording!");
    return 0;
  }
  if (type == REC_MEM_BLOCKS && r.RecCodec != uint32_t(format)) {
    SetLastError(ERR_CODEC, "RecordMemBlock format=%d differs from the recording's format=%d!", int(format),
                 int(r.RecCodec));
    return 0;
  }
  if ((r.RecMemBlockPut + 1) % 3 == r.RecMemBlockTake) {
    SetLastErrMsg("RecordToMemBlockList is full !");
    return 0;
  }
  {
    plat::CriticalSectionGuard guard(r.RecFileLock);
    StopPrerecording(ch);
  }
  RecMemBlockSlot& s = r.RecMemBlocks[r.RecMemBlockPut];
  s = RecMemBlockSlot{buffer, size, 0, reinterpret_cast<void*>(callback), user};
  r.RecMemBlockPut = (r.RecMemBlockPut + 1) % 3;
  if (type != REC_NONE) return 1;
  plat::CriticalSectionGuard guard(r.RecFileLock);
  UndoRecListenPath(ch);
  r.RecCodec = uint32_t(format);
  const bool gsmSoft = GsmBySoftware(r);
  uint32_t boardCodec = uint32_t(format);
  if (gsmSoft) {
    r.RecRemaining = kGsmMemLimit;
    r.RecWorkSize = std::min(kGsmMemWorkSize, RecordBufSize);
    r.Mp3EncoderWord = CODEC_NEW_STREAM;  // nothing of the last recording
    boardCodec = uint32_t(CODEC_ULAW);
  } else {
    r.RecRemaining = 0;
    r.RecWorkSize = RecordBufSize;
  }
  SetRecType(r, REC_MEM_BLOCKS);
  r.RecMemLastOffset = 0;
  r.RecEndReason = RECEND_RUNNING;
  StartBoardRecord(ch->Board, int32_t(ch->BoardCh), r.RecBuf, r.RecWorkSize, 0, boardCodec);
  StoreShared(r.BoardRecording, uint8_t(1));
  if (gsmSoft) StartGsmHalves(r, buffer, size);
  r.RecEndPosted = 0;
  StoreShared(r.RecStartTick, BoardTable[ch->Board].TickCount.load(std::memory_order_relaxed));
  RedoRecListenPath(ch);
  return 1;
}

uint32_t StopRecordMemBlock(ChannelRecord* ch) {
  RecordBlock& r = ch->Record;
  plat::CriticalSectionGuard memGuard(r.RecMemBlockLock);
  if (LoadRecType(r) != REC_MEM_BLOCKS) {
    SetLastErrMsg("Error operation: channel is not recording MemBlock!");
    return 0;
  }
  plat::CriticalSectionGuard guard(r.RecFileLock);
  UndoRecListenPath(ch);
  r.RecEndReason = RECEND_APPLICATION;
  if (!RecoHolds(ch)) StopChBoardRecord(*ch);
  StoreShared(ch->LineVoltage.Prerecord.Armed, 1u);
  while (RecRingHolds(r)) {
    CallRecBlockBack(ch, r.RecMemBlocks[r.RecMemBlockTake], RECEND_APPLICATION);
    r.RecMemBlocks[r.RecMemBlockTake] = RecMemBlockSlot{};
    r.RecMemBlockTake = (r.RecMemBlockTake + 1) % 3;
  }
  r.RecMemBlockPut = r.RecMemBlockTake = 0;
  r.RecHalfState = REC_HALF_IDLE;
  SetRecType(r, EndedType(ch));
  RedoRecListenPath(ch);
  return 1;
}

// The poll service's part for memory blocks, under RecMemBlockLock.
void ServiceRecMemBlocks(ChannelRecord* ch) {
  RecordBlock& r = ch->Record;
  if (GsmBySoftware(r)) {
    // The timer encodes and appends; here only the end is handed back.
    if (r.RecEndReason != RECEND_RUNNING) {
      plat::CriticalSectionGuard guard(r.RecFileLock);
      FinishRecBlocks(ch, r.RecEndReason);
    }
    return;
  }
  const uint32_t size = r.RecWorkSize != 0 ? r.RecWorkSize : RecordBufSize;
  if (size == 0 || r.RecBuf == nullptr) return;
  const uint32_t off = GetBoardRecOffset(ch->Board, int32_t(ch->BoardCh)) % size;
  uint32_t pos = r.RecMemLastOffset % size;
  if (off == pos) {
    if (r.RecEndReason != RECEND_RUNNING) FinishRecBlocks(ch, r.RecEndReason);
    return;
  }
  if (!RecRingHolds(r)) return;
  RecMemBlockSlot& s = r.RecMemBlocks[r.RecMemBlockTake];
  while (pos != off && s.Fill < s.Size) {
    s.Buf[s.Fill++] = r.RecBuf[pos];
    pos = (pos + 1) % size;
    r.RecRemaining += 1;
  }
  r.RecMemLastOffset = pos;
  if (s.Fill >= s.Size) {
    CompleteRecBlock(ch);
    return;
  }
  if (pos == off && r.RecEndReason != RECEND_RUNNING) FinishRecBlocks(ch, r.RecEndReason);
}

}  // namespace vxq
