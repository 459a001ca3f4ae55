#include "voice/record_engine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "board/board_play_record.h"
#include "board/hw_wrappers.h"
#include "callctl/prerecord.h"
#include "frame/queues/pass_pool.h"
#include "callctl/rec_ch_config.h"
#include "frame/api/api_open.h"
#include "frame/config/system_config.h"
#include "frame/events/app_events.h"
#include "frame/tables/board_table.h"
#include "modules/contract/codec_contract.h"
#include "platform/format.h"
#include "voice/codec.h"
#include "voice/codec_module.h"
#include "voice/mem_blocks.h"
#include "voice/rec_file.h"
#include "voice/reco.h"
#include "voice/wave_header.h"

namespace vxq {

namespace {

constexpr uint32_t kDefaultRecCbBlockTime = 32768;

bool GsmModuleOn() { return (GsmCodecEnable & 1) != 0; }

bool Usable(const BoardRecord& b) { return b.BoardState.load(std::memory_order_acquire) == BOARD_USABLE; }

// The bytes 0xFF 0xE2 b 0xC8 of an 8-kHz MPEG-2.5 Layer III mono frame at
// the configured rate; the search never reads past the output.
int32_t FindMp3FrameHeader(const uint8_t* p, uint32_t n) {
  const uint8_t rate = Mp3EncodingBitRate == 2 ? 0x28 : Mp3EncodingBitRate == 3 ? 0x48 : 0x18;
  for (uint32_t i = 0; i + 4 <= n; ++i) {
    if (p[i] == 0xFF && p[i + 1] == 0xE2 && p[i + 2] == rate && p[i + 3] == 0xC8) return int32_t(i);
  }
  return -1;
}

}  // namespace

const char* RecTypeName(uint32_t type) {
  switch (type) {
    case REC_NONE:
      return "REC_NONE";
    case REC_FILE:
      return "REC_FILE";
    case REC_FILE_PAUSED:
      return "REC_FILE_PAUSED";
    case REC_MEMORY:
      return "REC_MEMORY";
    case REC_MEM_BLOCKS:
      return "REC_MEM_BLOCKS";
    case REC_RECOGNISER:
      return "REC_RECOGNISER";
    default:
      return "???";
  }
}

const char* RecHalfStateName(uint32_t state) {
  switch (state) {
    case REC_HALF_IDLE:
      return "REC_HALF_IDLE";
    case REC_HALF_FIRST:
      return "REC_HALF_FIRST";
    case REC_HALF_SECOND:
      return "REC_HALF_SECOND";
    case REC_HALF_PRE_TO_END:
      return "REC_HALF_PRE_TO_END";
    case REC_HALF_PRE_TO_HALF:
      return "REC_HALF_PRE_TO_HALF";
    default:
      return "???";
  }
}

const char* RecEndReasonName(uint32_t reason) {
  switch (reason) {
    case RECEND_RUNNING:
      return "RECEND_RUNNING";
    case RECEND_APPLICATION:
      return "RECEND_APPLICATION";
    case RECEND_BOARD:
      return "RECEND_BOARD";
    case RECEND_HANGUP:
      return "RECEND_HANGUP";
    case RECEND_LIMIT:
      return "RECEND_LIMIT";
    case RECEND_PAUSED_BOARD:
      return "RECEND_PAUSED_BOARD";
    case RECEND_WRITE_ERROR:
      return "RECEND_WRITE_ERROR";
    default:
      return "???";
  }
}

void SetRecType(RecordBlock& r, uint32_t type) {
  r.HwRec.RecCodec = r.RecCodec;
  r.HwRec.HwMp3Flag = r.Mp3HwKind != 0 ? 1 : 0;
  r.HwRec.HwGsmFlag = uint8_t(r.GsmHwRecord != 0);
  r.HwRec.RecType = type;
  StoreShared(r.RecType, type);
}

bool GsmBySoftware(const RecordBlock& r) {
  return r.RecCodec == uint32_t(CODEC_GSM610) && r.GsmHwRecord == 0 && GsmModuleOn();
}
bool Mp3BySoftware(const RecordBlock& r) { return r.RecCodec == uint32_t(CODEC_MP3) && r.Mp3HwKind == 0; }

void InitBoardRecord(uint32_t board) {
  if (board >= uint32_t(kMaxBoards)) return;
  BoardRecord& b = BoardTable[board];
  if (!Usable(b) || b.ChArray == nullptr) return;
  for (uint32_t c = 0; c < b.ChCount; ++c) {
    ChannelRecord& ch = b.ChArray[c];
    RecordBlock& r = ch.Record;
    if (r.RecCap == 0) continue;
    const int32_t bc = int32_t(c);
    plat::CriticalSectionGuard guard(r.RecFileLock);
    r.RecFileHandle = -1;
    r.DefaultRecCodec = uint32_t(HwGetDfltRecCodec(board, bc));
    r.RecHalfState = REC_HALF_IDLE;
    SetRecType(r, REC_NONE);
    r.RecAgcCap = uint32_t(HwQuery(board, bc, HWCAP_REC_AGC));
    if (r.RecAgcCap != 0) r.RecAgcSwitch = uint32_t(GetBoardRecAGCSwitch(board, bc));
    r.RecMixerCap = uint32_t(HwQuery(board, bc, HWCAP_REC_MIXER));
    if (r.RecMixerCap != 0) {
      int32_t enable = 0;
      HwGetRecMixer(board, bc, &enable);
      r.EnRecMixer = uint32_t(enable);
      r.MixerVlm = 0;
    }
    r.RecTruncateTail = uint32_t(std::max(TruncateTailOnRecordToFile, 0));
    r.HangupStopRecord = uint32_t(HwGetHSRF(board, bc));
    r.RecMemBlockPut = r.RecMemBlockTake = 0;
    char chars[64] = {};
    if (HwGetDTMFStopRecCharSet(board, bc, chars) >= 1) {
      plat::CopyText(r.DtmfStopRecChars, sizeof r.DtmfStopRecChars, chars);
    } else {
      r.DtmfStopRecChars[0] = 0;
    }
    r.RecEndReason = RECEND_LIMIT;
    // Nothing recorded yet, so nothing to report.
    r.RecEndPosted = 1;
    r.RecOnVoice = r.RecVoiceSeen = r.RecPreVoiceTime = 0;
    r.RecCbBlockTime = kDefaultRecCbBlockTime;
    r.RecCbBlocks = -1;
    r.RecCbBuf = nullptr;
    r.RecCbLastOffset = 0;
    r.RecStartOffset = 0;
    r.NoModuleChBusRec = uint8_t(HwGetNoModuleChBusRec(board, bc));
    r.HwRec.BusRecNoModule = r.NoModuleChBusRec;
    StoreShared(r.BoardRecording, uint8_t(0));
    r.RecMemLastProgress = 0;
    r.Mp3RateIndex = 1;
    r.ListenPathListener = -1;
    r.RecWorkSize = RecordBufSize;
  }
}

void SetRecBlockSize(RecordBlock& r) {
  const uint32_t R = RecordBufSize;
  switch (int32_t(r.RecCodec)) {
    case CODEC_G729A:
      r.RecWorkSize = r.G729HwRecord != 0 ? std::max(R / 160 * 20, 200u) : R;
      break;
    case CODEC_GSM610:
      if (r.GsmHwRecord != 0) {
        r.RecWorkSize = std::max(R / 640 * 130, 130u);
      } else if (GsmModuleOn()) {
        r.RecWorkSize = R / 16000 * 16000;
      }
      break;
    case CODEC_MP3:
      r.RecWorkSize = r.Mp3HwKind != 0 ? R : R / 16000 * 16000;
      break;
    default:
      r.RecWorkSize = R;
      break;
  }
}

uint32_t RecFlushLimit(const RecordBlock& r, uint32_t span) {
  const uint64_t rem = r.RecRemaining;
  uint64_t allowed = rem;
  if (GsmBySoftware(r)) {
    // Whole 320-sample blocks, rounded up: what the rest of the limit
    // encodes from. Rounded down, a rest below 1625 bytes would flush a half
    // the board has not recorded yet.
    allowed = (rem + 64) / 65 * 320;
  } else if (Mp3BySoftware(r) && r.RecLimitOnInput == 0) {
    allowed = rem * 8;
  }
  return uint32_t(std::min<uint64_t>(span, allowed));
}

uint32_t PrepareRecData(ChannelRecord& ch, const uint8_t* data, uint32_t length, bool flush, const uint8_t** out) {
  RecordBlock& r = ch.Record;
  *out = data;
  if (GsmBySoftware(r)) {
    if (r.RecEncodeBuf == nullptr) return 0;
    // The stream word starts the encoder afresh at a recording's first block;
    // the final flush lets out the samples short of a block.
    const int32_t word = r.Mp3EncoderWord | (flush ? CODEC_FLUSH : 0);
    int32_t held = 0;
    const int32_t got = CompressBlock(ch.AppCh, data, r.RecEncodeBuf, word, &held, int32_t(length), CODEC_KIND_GSM);
    r.Mp3EncoderWord &= ~CODEC_NEW_STREAM;
    const uint32_t n = std::min(uint32_t(std::max(got, 0)), r.RecRemaining);
    r.RecMemFill += n;
    *out = r.RecEncodeBuf;
    return n;
  }
  if (Mp3BySoftware(r)) {
    if (r.RecEncodeBuf == nullptr) return 0;
    const int32_t word = r.Mp3EncoderWord | (flush ? CODEC_FLUSH : 0);
    int32_t held = 0;
    uint32_t take = length;
    if (r.RecLimitOnInput != 0) {
      take = std::min(r.RecRemaining, length);
      r.RecRemaining -= take;
    }
    const int32_t got = CompressBlock(ch.AppCh, data, r.RecEncodeBuf, word, &held, int32_t(take), CODEC_KIND_MP3);
    r.Mp3EncoderWord &= ~CODEC_NEW_STREAM;
    // The count of input bytes the stream represents never goes below 0.
    const int64_t pcm = int64_t(r.Mp3PcmBytes) + int64_t(take) - held;
    r.Mp3PcmBytes = uint32_t(std::clamp<int64_t>(pcm, 0, 0xffffffff));
    uint32_t n = uint32_t(std::max(got, 0));
    const uint8_t* p = r.RecEncodeBuf;
    if (r.Mp3FrameFound == 0) {
      const int32_t at = FindMp3FrameHeader(p, n);
      if (at < 0) return 0;
      p += at;
      n -= uint32_t(at);
      r.Mp3FrameFound = 1;
    }
    if (r.RecLimitOnInput == 0) n = std::min(n, r.RecRemaining);
    *out = p;
    return n;
  }
  return std::min(r.RecRemaining, length);
}

uint32_t WriteRecBytes(RecordBlock& r, const uint8_t* data, uint32_t length) {
  while (length > 0) {
    const ssize_t w = ::write(r.RecFileHandle, data, length);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return 0;
    data += w;
    length -= uint32_t(w);
  }
  return 1;
}

void StopChBoardRecord(ChannelRecord& ch) {
  StopBoardRecord(ch.Board, int32_t(ch.BoardCh));
  StoreShared(ch.Record.BoardRecording, uint8_t(0));
}

void CloseRecFile(ChannelRecord& ch) {
  RecordBlock& r = ch.Record;
  if (r.RecFileHandle >= 0) {
    if (r.RecHasHeader == 1) FinishWaveHeader(ch, 1);
    ::close(r.RecFileHandle);
    if (r.Mp3Id3File != 0 && Mp3IsOnlyRead != 0) ::chmod(r.RecFileName, 0444);
  }
  r.RecFileHandle = -1;
  // The block buffer of the data callback goes with the file, however the recording ended.
  delete[] r.RecCbBuf;
  r.RecCbBuf = nullptr;
  StoreShared(ch.LineVoltage.Prerecord.Armed, 1u);
}

void EndRecAtLimit(ChannelRecord& ch) {
  RecordBlock& r = ch.Record;
  CloseRecFile(ch);
  r.RecHalfState = REC_HALF_IDLE;
  SetRecType(r, REC_NONE);
  SetRecEndReason(r, RECEND_LIMIT);
  StopChBoardRecord(ch);
}

void CallRecDataCallback(ChannelRecord* ch, const uint8_t* data, uint32_t length) {
  const RecordBlock& r = ch->Record;
  if (r.RecCbPlain == nullptr && r.RecCbWithUser == nullptr) return;
  WaitPassTurn();  // the application sees the channels' data in pass order
  if (r.RecCbPlain != nullptr) {
    r.RecCbPlain(ch->AppCh, data, length);
  } else if (r.RecCbWithUser != nullptr) {
    r.RecCbWithUser(ch->AppCh, data, length, r.RecCbUser);
  }
}

const uint8_t* RecHalfSource(RecordBlock& r, uint32_t first, uint32_t* length) {
  const uint32_t half = r.RecWorkSize / 2;
  if (r.RecStartOffset == 0) {
    *length = half;
    return r.RecBuf + (first != 0 ? 0 : half);
  }
  const uint32_t end = first != 0 ? half : r.RecWorkSize;
  const uint8_t* src = r.RecBuf + r.RecStartOffset;
  *length = r.RecStartOffset < end ? end - r.RecStartOffset : 0;
  r.RecStartOffset = 0;
  return src;
}

uint32_t WriteRecHalf(ChannelRecord* ch, uint32_t first) {
  RecordBlock& r = ch->Record;
  if (r.RecOnVoice != 0 && r.RecVoiceSeen == 0) return 1;
  uint32_t length = 0;
  const uint8_t* src = RecHalfSource(r, first, &length);
  const uint8_t* out = nullptr;
  const uint32_t n = PrepareRecData(*ch, src, length, false, &out);
  if (WriteRecBytes(r, out, n) == 0) {
    SetRecEndReason(r, RECEND_WRITE_ERROR);
    StopRecToFile(ch, 1);
    return 0;
  }
  if (r.RecCbBlocks == -1 && n != 0) CallRecDataCallback(ch, out, n);
  // The callback may have stopped the recording.
  if (r.RecFileHandle < 0) return 0;
  if (r.RecLimitOnInput == 0) r.RecRemaining -= n;
  if (r.RecRemaining != 0) return 1;
  EndRecAtLimit(*ch);
  return 0;
}

void ServiceRecordHalf(ChannelRecord* ch) {
  RecordBlock& r = ch->Record;
  const uint32_t type = LoadRecType(r);
  if (type == REC_NONE) return;
  // GSM to memory is encoded here too; its buffers are the memory path's.
  const bool toMem = (type == REC_MEMORY || type == REC_MEM_BLOCKS) && r.RecCodec == uint32_t(CODEC_GSM610);
  // The memory blocks' lock comes first, as on the poll thread.
  std::optional<plat::CriticalSectionGuard> memGuard;
  if (toMem) memGuard.emplace(r.RecMemBlockLock);
  plat::CriticalSectionGuard guard(r.RecFileLock);
  const uint32_t state = r.RecHalfState;
  if (state < REC_HALF_FIRST || state > REC_HALF_PRE_TO_HALF || (!toMem && r.RecFileHandle < 0)) return;
  auto flush = [&](uint32_t first) { return toMem ? ServiceGsmRecToMem(ch, first) : WriteRecHalf(ch, first); };
  const uint32_t half = r.RecWorkSize / 2;
  const uint32_t off = GetBoardRecOffset(ch->Board, int32_t(ch->BoardCh));
  const uint32_t p = ch->LineVoltage.Prerecord.InsertStart;
  uint32_t ok = 1;
  uint32_t next = state;
  switch (state) {
    case REC_HALF_FIRST:
      if (off <= RecFlushLimit(r, half)) return;
      ok = flush(1);
      next = REC_HALF_SECOND;
      break;
    case REC_HALF_SECOND:
      if (off >= half && off <= half + RecFlushLimit(r, half)) return;
      ok = flush(0);
      next = REC_HALF_FIRST;
      break;
    case REC_HALF_PRE_TO_END:
      if (off >= half && off <= p + RecFlushLimit(r, r.RecWorkSize - p)) return;
      ok = WritePrerecordData(ch, 0);
      next = REC_HALF_FIRST;
      break;
    case REC_HALF_PRE_TO_HALF:
      if (off <= p + RecFlushLimit(r, half - p)) return;
      ok = WritePrerecordData(ch, 1);
      next = REC_HALF_SECOND;
      break;
    default:
      return;
  }
  // A stop made meanwhile (the limit, a failure, a callback) has left the state idle.
  if (r.RecHalfState == state) r.RecHalfState = ok != 0 ? next : REC_HALF_IDLE;
}

void ServiceRecDataCallback(ChannelRecord* ch) {
  RecordBlock& r = ch->Record;
  if (r.RecCbBuf == nullptr || r.RecCbBlockSize == 0 || r.RecWorkSize == 0) return;
  const uint32_t off = GetBoardRecOffset(ch->Board, int32_t(ch->BoardCh)) % r.RecWorkSize;
  const uint32_t last = r.RecCbLastOffset;
  uint32_t delta = off >= last ? off - last : r.RecWorkSize - last + off;
  while (delta >= r.RecCbBlockSize && r.RecCbBuf != nullptr) {
    for (uint32_t i = 0; i < r.RecCbBlockSize; ++i) {
      r.RecCbBuf[i] = r.RecBuf[(r.RecCbLastOffset + i) % r.RecWorkSize];
    }
    r.RecCbLastOffset = (r.RecCbLastOffset + r.RecCbBlockSize) % r.RecWorkSize;
    delta -= r.RecCbBlockSize;
    if (GsmBySoftware(r) && r.RecEncodeBuf != nullptr) {
      int32_t held = 0;
      const int32_t n = CompressBlock(ch->AppCh, r.RecCbBuf, r.RecEncodeBuf, 0, &held, int32_t(r.RecCbBlockSize),
                                      CODEC_KIND_GSM);
      if (n > 0) CallRecDataCallback(ch, r.RecEncodeBuf, uint32_t(n));
    } else {
      CallRecDataCallback(ch, r.RecCbBuf, r.RecCbBlockSize);
    }
  }
}

void ServiceBoardRecord(uint32_t board) {
  if (board >= uint32_t(kMaxBoards)) return;
  BoardRecord& b = BoardTable[board];
  if (!Usable(b) || b.ChArray == nullptr) return;
  for (uint32_t c = 0; c < b.ChCount; ++c) {
    ChannelRecord& ch = b.ChArray[c];
    RecordBlock& r = ch.Record;
    if (LoadShared(r.RecCap) == 0) continue;
    plat::CriticalSectionGuard memGuard(r.RecMemBlockLock);
    const uint32_t type = LoadRecType(r);
    if (type == REC_MEM_BLOCKS) {
      ServiceRecMemBlocks(&ch);
    } else if (type == REC_FILE) {
      // The start sets the callback's block under this lock: read it under it too.
      plat::CriticalSectionGuard fileGuard(r.RecFileLock);
      if (LoadRecType(r) == REC_FILE && r.RecCbBlocks > 0 && r.RecCbBuf != nullptr &&
          (r.RecCbPlain != nullptr || r.RecCbWithUser != nullptr)) {
        ServiceRecDataCallback(&ch);
      }
    }
    // Checked under the lock: a start in between has the board recording again.
    plat::CriticalSectionGuard fileGuard(r.RecFileLock);
    const int32_t v = ChkBoardRecord(board, int32_t(c));
    if (r.RecEndReason == RECEND_RUNNING) {
      if (v == 1 && LoadRecType(r) == REC_FILE_PAUSED) {
        r.RecEndReason = RECEND_PAUSED_BOARD;
      } else if (v == 2) {
        r.RecEndReason = RECEND_BOARD;
        if (LoadRecType(r) == REC_FILE || LoadRecType(r) == REC_FILE_PAUSED) {
          StopRecToFile(&ch, 1);
        } else if (LoadRecType(r) == REC_MEMORY) {
          SetRecType(r, REC_NONE);
        }
      }
    }
    if (r.RecEndPosted == 0 && v != 0) {
      r.RecEndPosted = uint32_t(v);
      if (EventOutputOn()) PostEvent(E_PROC_RecordEnd, ch.AppCh, r.RecEndReason);
    }
    if (LoadRecognize != 0) ServiceRecognizer(&ch);
  }
}

void StopChannelRecording(ChannelRecord* ch) {
  RecordBlock& r = ch->Record;
  if (r.HangupStopRecord == 0) return;
  plat::CriticalSectionGuard guard(r.RecFileLock);
  SetRecEndReason(r, RECEND_HANGUP);
  StoreShared(r.BoardRecording, uint8_t(0));
  switch (LoadRecType(r)) {
    case REC_NONE:
      break;
    case REC_FILE:
      StopRecToFile(ch, 1);
      break;
    case REC_FILE_PAUSED:
      if (r.RecFileHandle >= 0) CloseRecFile(*ch);
      SetRecType(r, REC_NONE);
      break;
    case REC_MEM_BLOCKS:
      StopBoardRecord(ch->Board, int32_t(ch->BoardCh));
      break;
    default:
      StopBoardRecord(ch->Board, int32_t(ch->BoardCh));
      SetRecType(r, REC_NONE);
      break;
  }
}

void StopBoardRecording(ChannelRecord* ch) {
  RecordBlock& r = ch->Record;
  plat::CriticalSectionGuard memGuard(r.RecMemBlockLock);
  plat::CriticalSectionGuard guard(r.RecFileLock);
  if (LoadRecType(r) == REC_NONE) return;
  SetRecEndReason(r, RECEND_APPLICATION);
  if (LoadRecType(r) == REC_MEM_BLOCKS && !RecogniserRunning(ch)) StopChBoardRecord(*ch);
  if (LoadRecType(r) == REC_MEMORY) StopRecToMem(ch);
  StopRecToFile(ch, 1);
}

}  // namespace vxq
