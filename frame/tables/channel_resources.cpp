// AllocChannelResources: seven steps, each releasing itself when it fails,
// then the release of the steps before it; FreeChannelResources in its own
// order. Sizes are computed in 64 bits and bounded, so a large configuration
// fails the step instead of wrapping into a short block.
#include "frame/tables/channel_resources.h"

#include <cstdlib>
#include <new>

#include "board/hw_binding.h"
#include "board/hw_wrappers.h"
#include "callctl/line_features.h"
#include "callctl/recording_line.h"
#include "callctl/station.h"
#include "e1/ss1/ss1_board.h"
#include "frame/api/last_error.h"
#include "frame/config/board_config.h"
#include "frame/config/system_config.h"
#include "frame/tables/shared_word.h"
#include "frame/tables/tick_memory.h"
#include "monitor/monitor_seams.h"
#include "signal/amd.h"
#include "signal/dtmf_rx.h"
#include "signal/dtmf_tx.h"
#include "signal/echo_canceller.h"
#include "signal/ring_detect.h"
#include "signal/tone_analyser.h"
#include "signal/tx_tone.h"
#include "signal/voice_detect.h"
#include "switching/conf_group.h"
#include "voice/file_play.h"
#include "voice/list_play.h"
#include "voice/play_engine.h"
#include "voice/record_engine.h"

namespace vxq {

ChannelResourceBlocks ChannelBlocks;
VChQueueWords VChQueue;

namespace {

constexpr char kChInfoText[] = "Init error: Allocating ch-info-memory failed!";
constexpr char kPlayText[] = "Init error: Allocating play-buffer failed!";
constexpr char kDecompressText[] = "Init error: Allocating DeCompress-buffer failed!";
constexpr char kRecordText[] = "Init error: Allocating record-buffer failed!";
constexpr char kCompressText[] = "Init error: Allocating compress-buffer failed!";
constexpr char kTxDtmfText[] = "Init error: Allocating TxDTMF-buffer failed!";
constexpr char kRxDtmfText[] = "Init error: Allocating RxDTMF-buffer failed!";
constexpr char kRxMfText[] = "Init error: Allocating RxMF-buffer failed!";
constexpr char kVChText[] = "Init error: Allocating VCh Queue buffer failed!";

bool Usable(const BoardRecord& b) { return b.BoardState.load(std::memory_order_acquire) == BOARD_USABLE; }

// Calls fn(boardIndex, record) for every channel of the usable boards.
template <typename Fn>
void ForEachUsableChannel(Fn fn) {
  for (int32_t b = 0; b < TotalBoards && b < kMaxBoards; ++b) {
    BoardRecord& board = BoardTable[b];
    if (!Usable(board) || board.ChArray == nullptr) continue;
    for (uint32_t c = 0; c < board.ChCount; ++c) fn(b, board.ChArray[c]);
  }
}

template <typename Fn>
void ForEachUsableBoard(Fn fn) {
  for (int32_t b = 0; b < TotalBoards && b < kMaxBoards; ++b) {
    if (Usable(BoardTable[b]) && BoardTable[b].ChArray != nullptr) fn(static_cast<uint32_t>(b));
  }
}

// A zero-filled block of unit x count bytes, or null (also for a size the
// driver refuses). calloc: the large blocks come as untouched zero pages
// instead of being written over once at the start.
uint8_t* NewBlock(uint64_t unit, uint64_t count, bool zeroed = true) {
  size_t bytes;
  if (!ResourceBlockSize(unit, count, &bytes) || bytes == 0) return nullptr;
  return static_cast<uint8_t*>(zeroed ? std::calloc(bytes, 1) : std::malloc(bytes));
}

void FreeBlock(uint8_t*& block) {
  std::free(block);
  block = nullptr;
}

uint32_t Fail(const char* text) {
  SetLastError(ERR_MEMORY, "%s", text);
  return 0;
}

int32_t Flag(uint32_t board, int32_t ch, uint32_t type) {
  int32_t value = 0;
  HwGetFlag(board, ch, type, &value);
  return value;
}

void BuildRecord(ChannelRecord& r, uint32_t b, uint32_t c, ToneDetectorList* lists) {
  const BoardRecord& board = BoardTable[b];
  const int32_t ch = static_cast<int32_t>(c);
  r.CircuitIndex = kNoCircuit;
  r.BoardModelClass = BoardModelClass[b];
  r.Board = b;
  r.BoardCh = c;
  r.AppCh = -1;
  r.HwCodecType = static_cast<uint32_t>(HwGetCodecType(b, ch));
  r.ChType = static_cast<uint32_t>(HwGetChType(b, ch));
  r.ExclusiveOutputCap = static_cast<uint32_t>(HwQuery(b, ch, HWCAP_EXCLUSIVE_OUTPUT));
  r.CallData = &r.OwnCallData;
  for (int i = 0; i < 3; ++i) r.Tone.Lists[i] = &lists[i];
  r.BoardFskToneAnalyze = board.FskToneAnalyze;
  r.BoardFskToneAnalyzeInfo = board.FskToneAnalyzeInfo;
  r.RecEnergyWord = r.PlayEnergyWord = 0;
  r.ChTickPtr = &board.TickCount;
  r.WaitDtmfActive = 0;
  r.HwFlag130 = static_cast<uint8_t>(Flag(b, ch, 130));
  r.HwFlag131 = static_cast<uint8_t>(Flag(b, ch, 131));
  r.FaxChFlag = (r.ChType == FAX_CH || r.ChType == SOFTFAX_CH) ? 1 : 0;
  r.RcvFskCap = static_cast<uint32_t>(HwQuery(b, ch, HWCAP_RX_FSK));
  r.FskEchoCancelCap = static_cast<uint32_t>(HwQuery(b, ch, HWCAP_FSK_ECHO_CANCEL));
  // The tap functions are bound on every board whose module has them.
  if (HwBound(b, HWF_HwGetPBXType)) r.PBXType = static_cast<uint16_t>(HwGetPBXType(b));
  if (HwBound(b, HWF_HwGetPhoneType)) r.PhoneType = static_cast<uint8_t>(HwGetPhoneType(b, ch));
  if (HwBound(b, HWF_HwGetChannelSet)) r.ChannelSet = static_cast<uint8_t>(HwGetChannelSet(b, ch));
  // The exports that log only on change compare against these; the slot
  // layout and its few other presets belong to the exports.
  for (int32_t& slot : r.ApiLastResults) slot = kApiResultUnset;
  r.Amd.LastAmdResult = kApiResultUnset;
  r.FlashThenDial = 0;
  r.SpyTimeslot = -1;
  r.SpyPcm = -1;
}

void InitBoardFeatures(uint32_t b) {
  InitTxDtmf(b);
  InitStationBlocks(b);
  InitTxTone(b);
  InitToneAnalyzer(b);
  InitAmd(b);
  InitRingDetect(b);
  InitVoiceDetect(b);
  InitEchoCanceller(b);
  InitConfChannels(b);
  InitLineVoltage(b);
  InitPolarRvrs(b);
  InitPowerAmp(b);
  InitBoardSs1Blocks(b);
  InitBoardSs1SpyBlocks(b);
}

}  // namespace

bool ResourceBlockSize(uint64_t unit, uint64_t count, size_t* bytes) {
  uint64_t product;
  if (__builtin_mul_overflow(unit, count, &product) || product > kMaxResourceBlockBytes) return false;
  *bytes = static_cast<size_t>(product);
  return true;
}

// --- 1. channel records ------------------------------------------------------

uint32_t AllocChannelRecords() {
  const uint32_t n = CountUsableChannels(TotalBoards);
  size_t bytes;
  if (!ResourceBlockSize(sizeof(ChannelRecord), n, &bytes)) return Fail(kChInfoText);
  if (n == 0) return 1;
  ChannelBlocks.Records = NewTickArray<ChannelRecord>(n);
  if (ChannelBlocks.Records == nullptr) return Fail(kChInfoText);
  ChannelBlocks.RecordCount = n;
  ChannelBlocks.ToneLists = NewTickArray<ToneDetectorList>(size_t(n) * 3);
  if (ChannelBlocks.ToneLists == nullptr) {
    FreeChannelRecords();
    return Fail(kChInfoText);
  }
  ChannelBlocks.ToneListCount = n * 3;

  uint32_t next = 0;
  for (int32_t b = 0; b < TotalBoards && b < kMaxBoards; ++b) {
    BoardRecord& board = BoardTable[b];
    if (!Usable(board)) continue;
    board.ChArray = &ChannelBlocks.Records[next];
    for (uint32_t c = 0; c < board.ChCount; ++c, ++next) {
      BuildRecord(board.ChArray[c], static_cast<uint32_t>(b), c, &ChannelBlocks.ToneLists[size_t(next) * 3]);
    }
    InitBoardFeatures(static_cast<uint32_t>(b));
  }
  return 1;
}

void FreeChannelRecords() {
  for (BoardRecord& board : BoardTable) board.ChArray = nullptr;
  // The lists go before the records that point at them.
  DeleteTickArray(ChannelBlocks.ToneLists, ChannelBlocks.ToneListCount);
  ChannelBlocks.ToneLists = nullptr;
  ChannelBlocks.ToneListCount = 0;
  DeleteTickArray(ChannelBlocks.Records, ChannelBlocks.RecordCount);
  ChannelBlocks.Records = nullptr;
  ChannelBlocks.RecordCount = 0;
}

// --- 2. play buffers ---------------------------------------------------------

uint32_t AllocPlayBuffers() {
  uint32_t p = 0;
  ForEachUsableChannel([&](int32_t b, ChannelRecord& r) {
    // Whole: the record/play timer reads the capabilities on its own thread.
    StoreShared(r.Play.PlayCap,
                static_cast<uint32_t>(HwQuery(static_cast<uint32_t>(b), static_cast<int32_t>(r.BoardCh), HWCAP_PLAY)));
    if (r.Play.PlayCap != 0) ++p;
  });
  if (p == 0) return 1;
  ChannelBlocks.PlayChannels = p;
  ChannelBlocks.PlayBufs = NewBlock(PlayBufSize, p);
  if (ChannelBlocks.PlayBufs == nullptr) {
    FreePlayBuffers();
    return Fail(kPlayText);
  }
  ChannelBlocks.SecondPlayBufs = NewBlock(PlayBufSize, p);
  if (ChannelBlocks.SecondPlayBufs == nullptr) {
    FreePlayBuffers();
    return Fail(kPlayText);
  }
  bool listsOk = true;
  size_t slice = 0;
  ForEachUsableBoard([&](uint32_t b) {
    BoardRecord& board = BoardTable[b];
    for (uint32_t c = 0; c < board.ChCount; ++c) {
      PlayBlock& play = board.ChArray[c].Play;
      if (play.PlayCap != 1) continue;
      play.PlayBuf = ChannelBlocks.PlayBufs + slice * PlayBufSize;
      play.SecondPlayBuf = ChannelBlocks.SecondPlayBufs + slice * PlayBufSize;
      play.SecondPlayBufSize = PlayBufSize;
      ++slice;
    }
    InitBoardPlay(b);
    for (uint32_t c = 0; c < board.ChCount && listsOk; ++c) {
      PlayBlock& play = board.ChArray[c].Play;
      if (play.PlayCap != 1) continue;
      if (MaxPlayFileList != 0 && (play.FileList = NewBlock(kPlayFileEntrySize, MaxPlayFileList, false)) == nullptr)
        listsOk = false;
      if (MaxPlayIndexList != 0 && (play.IndexList = NewBlock(kPlayIndexEntrySize, MaxPlayIndexList, false)) == nullptr)
        listsOk = false;
      if (MaxPlayMemList != 0 && (play.MemList = NewBlock(kPlayMemEntrySize, MaxPlayMemList, false)) == nullptr)
        listsOk = false;
    }
  });
  if (!listsOk) {
    FreePlayBuffers();
    return Fail(kPlayText);
  }
  if (GsmCodecEnable >= 1) {
    const uint32_t decodeSize = DecompressBufSizeFor(PlayBufSize);
    ChannelBlocks.Decompress = NewBlock(decodeSize, p);
    if (ChannelBlocks.Decompress == nullptr) {
      FreePlayBuffers();
      return Fail(kDecompressText);
    }
    slice = 0;
    ForEachUsableChannel([&](int32_t, ChannelRecord& r) {
      if (r.Play.PlayCap != 1) return;
      r.Play.DecompressBuf = ChannelBlocks.Decompress + slice++ * decodeSize;
      r.Play.DecompressBufSize = decodeSize;
    });
  }
  return 1;
}

void FreePlayBuffers() {
  FreeBlock(ChannelBlocks.PlayBufs);
  FreeBlock(ChannelBlocks.SecondPlayBufs);
  ForEachBuiltChannel([](ChannelRecord& r) {
    r.Play.PlayBuf = r.Play.SecondPlayBuf = nullptr;
    r.Play.SecondPlayBufSize = 0;
    FreeBlock(r.Play.FileList);
    FreeBlock(r.Play.IndexList);
    FreeBlock(r.Play.MemList);
    r.Play.DecompressBuf = nullptr;
    r.Play.DecompressBufSize = 0;
  });
  FreeBlock(ChannelBlocks.Decompress);
  ChannelBlocks.PlayChannels = 0;
}

// --- 4. record buffers -------------------------------------------------------

uint32_t AllocRecordBuffers() {
  uint32_t n = 0;
  ForEachUsableChannel([&](int32_t b, ChannelRecord& r) {
    StoreShared(r.Record.RecCap, static_cast<uint32_t>(HwQuery(static_cast<uint32_t>(b),
                                                                  static_cast<int32_t>(r.BoardCh), HWCAP_RECORD)));
    if (r.Record.RecCap != 0) ++n;
  });
  if (n == 0) return 1;
  ChannelBlocks.RecordChannels = n;
  ChannelBlocks.RecordBufs = NewBlock(RecordBufSize, n);
  if (ChannelBlocks.RecordBufs == nullptr) {
    FreeRecordBuffers();
    return Fail(kRecordText);
  }
  size_t slice = 0;
  ForEachUsableChannel([&](int32_t, ChannelRecord& r) {
    if (r.Record.RecCap != 0) r.Record.RecBuf = ChannelBlocks.RecordBufs + slice++ * RecordBufSize;
  });
  ForEachUsableBoard([](uint32_t b) { InitBoardRecord(b); });
  if (GsmCodecEnable >= 1) {
    const uint64_t compress = RecordBufSize / 2;
    // floor(size x 1.25 + 7200), exactly, in integers.
    const uint64_t encoder = uint64_t(RecordBufSize) * 5 / 4 + 7200;
    ChannelBlocks.CompressBufs = NewBlock(compress, n);
    if (ChannelBlocks.CompressBufs != nullptr) ChannelBlocks.EncoderBufs = NewBlock(encoder, n);
    if (ChannelBlocks.EncoderBufs == nullptr) {
      FreeRecordBuffers();
      return Fail(kCompressText);
    }
    slice = 0;
    ForEachUsableChannel([&](int32_t, ChannelRecord& r) {
      if (r.Record.RecCap == 0) return;
      r.Record.CompressBuf = ChannelBlocks.CompressBufs + slice * compress;
      r.Record.RecEncodeBuf = ChannelBlocks.EncoderBufs + slice * encoder;
      r.Record.CompressFill = 0;
      ++slice;
    });
  }
  return 1;
}

void FreeRecordBuffers() {
  ForEachBuiltChannel(
      [](ChannelRecord& r) { r.Record.RecBuf = r.Record.CompressBuf = r.Record.RecEncodeBuf = nullptr; });
  FreeBlock(ChannelBlocks.RecordBufs);
  FreeBlock(ChannelBlocks.CompressBufs);
  FreeBlock(ChannelBlocks.EncoderBufs);
  ChannelBlocks.RecordChannels = 0;
}

// --- 5. DTMF transmit rings --------------------------------------------------

uint32_t AllocTxDtmfBuffers() {
  const uint32_t n = ChannelBlocks.RecordCount;
  if (n == 0) return 1;
  ChannelBlocks.TxDtmfRings = NewBlock(TxDtmfBufSize, n);
  if (ChannelBlocks.TxDtmfRings == nullptr) return Fail(kTxDtmfText);
  size_t slice = 0;
  ForEachUsableChannel(
      [&](int32_t, ChannelRecord& r) { r.TxDtmf.TxRing = ChannelBlocks.TxDtmfRings + slice++ * TxDtmfBufSize; });
  return 1;
}

void FreeTxDtmfBuffers() {
  ForEachBuiltChannel([](ChannelRecord& r) { r.TxDtmf.TxRing = nullptr; });
  FreeBlock(ChannelBlocks.TxDtmfRings);
}

// --- 6. DTMF and MF receive buffers ------------------------------------------

uint32_t AllocRxDtmfBuffers() {
  uint32_t d = 0;
  ForEachUsableChannel([&](int32_t b, ChannelRecord& r) {
    r.RxDtmf.RxDtmfCap =
        static_cast<uint32_t>(HwQuery(static_cast<uint32_t>(b), static_cast<int32_t>(r.BoardCh), HWCAP_RX_DTMF));
    if (r.RxDtmf.RxDtmfCap != 0) ++d;
  });
  if (d == 0) return 1;
  ChannelBlocks.RxDtmfChannels = d;
  ChannelBlocks.RxDtmfRings = NewBlock(RxDtmfBufSize, d);
  if (ChannelBlocks.RxDtmfRings == nullptr) {
    FreeRxDtmfBuffers();
    return Fail(kRxDtmfText);
  }
  ChannelBlocks.RxMfRings = NewBlock(RxDtmfBufSize, d);
  if (ChannelBlocks.RxMfRings == nullptr) {
    FreeRxDtmfBuffers();
    return Fail(kRxMfText);
  }
  ChannelBlocks.DigitStrings = NewBlock(RxDtmfBufSize, d, false);
  if (ChannelBlocks.DigitStrings == nullptr) {
    FreeRxDtmfBuffers();
    return Fail(kRxDtmfText);
  }
  size_t slice = 0;
  ForEachUsableChannel([&](int32_t, ChannelRecord& r) {
    if (r.RxDtmf.RxDtmfCap == 0) return;
    r.RxDtmf.RxRing = ChannelBlocks.RxDtmfRings + slice * RxDtmfBufSize;
    r.RxDtmf.MfRing = ChannelBlocks.RxMfRings + slice * RxDtmfBufSize;
    r.RxDtmf.DigitString = ChannelBlocks.DigitStrings + slice * RxDtmfBufSize;
    ++slice;
  });
  ForEachUsableBoard([](uint32_t b) { InitRxDtmf(b); });
  return 1;
}

void FreeRxDtmfBuffers() {
  ForEachBuiltChannel([](ChannelRecord& r) { r.RxDtmf.RxRing = r.RxDtmf.DigitString = r.RxDtmf.MfRing = nullptr; });
  FreeBlock(ChannelBlocks.RxDtmfRings);
  FreeBlock(ChannelBlocks.DigitStrings);
  FreeBlock(ChannelBlocks.RxMfRings);
  ChannelBlocks.RxDtmfChannels = 0;
}

// --- 7. virtual-channel queue ------------------------------------------------

uint32_t AllocVChQueue() {
  VChQueue.Capacity = VChQueue.WriteIndex = VChQueue.ReadIndex = 0;
  uint32_t v = 0;
  ForEachUsableChannel([&](int32_t, ChannelRecord& r) {
    if (r.ChType == VIRTUAL_CH) ++v;
  });
  if (v == 0) return 1;
  if (v + 1 > 0xFFFF) return Fail(kVChText);  // the indexes are 16 bits
  VChQueue.Entries = new (std::nothrow) uint16_t[v + 1]();
  if (VChQueue.Entries == nullptr) return Fail(kVChText);
  VChQueue.Capacity = static_cast<uint16_t>(v + 1);
  return 1;
}

void FreeVChQueue() {
  delete[] VChQueue.Entries;
  VChQueue = VChQueueWords{};
}

void FreeDtmfStopPlaySets() {
  ForEachBuiltChannel([](ChannelRecord& r) {
    delete[] r.Play.DtmfStopPlaySet;
    r.Play.DtmfStopPlaySet = nullptr;
  });
}

// --- the whole -----------------------------------------------------------------

uint32_t AllocChannelResources() {
  if (!AllocChannelRecords()) return 0;
  if (!AllocPlayBuffers()) {
    FreeChannelRecords();
    return 0;
  }
  if (!AllocPlayMemList()) {
    SetLastErrCode(ERR_MEMORY);
    FreePlayBuffers();
    FreeChannelRecords();
    return 0;
  }
  if (!AllocRecordBuffers()) {
    FreePlayMemList();
    FreePlayBuffers();
    FreeChannelRecords();
    return 0;
  }
  if (!AllocTxDtmfBuffers()) {
    FreeRecordBuffers();
    FreePlayMemList();
    FreePlayBuffers();
    FreeChannelRecords();
    return 0;
  }
  if (!AllocRxDtmfBuffers()) {
    FreeTxDtmfBuffers();
    FreeRecordBuffers();
    FreePlayMemList();
    FreePlayBuffers();
    FreeChannelRecords();
    return 0;
  }
  if (!AllocVChQueue()) {
    FreeTxDtmfBuffers();
    FreeRecordBuffers();
    FreePlayMemList();
    FreePlayBuffers();
    FreeChannelRecords();
    FreeRxDtmfBuffers();
    return 0;
  }
  return 1;
}

void FreeChannelResources() {
  FreeDtmfStopPlaySets();
  FreeRxDtmfBuffers();
  FreeTxDtmfBuffers();
  FreeRecordBuffers();
  FreePlayMemList();
  FreePlayBuffers();
  FreeChannelRecords();
  FreeVChQueue();
}

}  // namespace vxq
