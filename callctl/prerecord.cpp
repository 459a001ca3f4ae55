#include "callctl/prerecord.h"

#include <algorithm>

#include "board/board_play_record.h"
#include "board/hw_wrappers.h"
#include "callctl/rec_ch_config.h"
#include "frame/tables/channel_record.h"
#include "frame/api/last_error.h"
#include "frame/config/system_config.h"
#include "frame/tables/shared_word.h"
#include "voice/codec.h"
#include "voice/rec_file.h"
#include "voice/record_engine.h"
#include "vxq_j8/driver_api.h"

namespace vxq {

namespace {

constexpr uint32_t kListenerLag = 0x600;  // bytes the listener's play runs behind the record offset

bool GsmModuleOn() { return (GsmCodecEnable & 1) != 0; }

// The codec of the set-up: the configured one when the channel can record it.
uint32_t SetUpCodec(const RecordBlock& r) {
  switch (int32_t(PrerecordCodec)) {
    case CODEC_ALAW:
    case CODEC_ULAW:
    case CODEC_PCM8:
      return PrerecordCodec;
    case CODEC_IMA_ADPCM:
      if (r.ImaHwRecord != 0) return PrerecordCodec;
      break;
    case CODEC_GSM610:
      if (r.GsmHwRecord != 0 || GsmCodecEnable > 0) return PrerecordCodec;
      break;
    case CODEC_MP3:
      if (r.Mp3HwKind != 0 || GsmCodecEnable > 0) return PrerecordCodec;
      break;
    default:
      break;
  }
  return r.DefaultRecCodec;
}

ChannelRecord* RecordAndPlayListener(const RecordBlock& r) {
  return r.ListenPathListener >= 0 ? AppChannel(r.ListenPathListener) : nullptr;
}

void StopPrerecord(ChannelRecord* ch) {
  PrerecordFields& pre = ch->LineVoltage.Prerecord;
  if (LoadShared(pre.Running) == 0) return;
  if (RecordAndPlayListener(ch->Record) == nullptr) StopChBoardRecord(*ch);
  StoreShared(pre.Running, 0u);
}

uint8_t SilenceOf(const RecordBlock& r, bool* fill) {
  *fill = true;
  switch (int32_t(r.RecCodec)) {
    case CODEC_ALAW:
      return 0xD5;
    case CODEC_ULAW:
    case CODEC_GSM610:
      return 0xFF;
    case CODEC_MP3:
      if (r.Mp3HwKind == 0) return 0xFF;
      break;
    case CODEC_IMA_ADPCM:
      return 0x00;
    default:
      break;
  }
  *fill = false;
  return 0;
}

}  // namespace

void ComputePrerecordInsert(ChannelRecord* ch, uint32_t codec, uint32_t ms) {
  PrerecordFields& pre = ch->LineVoltage.Prerecord;
  const RecordBlock& r = ch->Record;
  const int32_t c = int32_t(codec);
  uint64_t bytes = AlignToCodecFrame(c, int32_t(std::min(MsToCodecBytes(c, ms, ch->Play), 0x7fffffffu)));
  if (c == CODEC_GSM610 && r.GsmHwRecord == 0) bytes = uint64_t(double(bytes) / 1.625 * 8);
  if (c == CODEC_MP3 && r.Mp3HwKind == 0) bytes *= 8;
  if (c == CODEC_MP3 && r.Mp3HwKind != 0 && r.Mp3RateIndex == 2) bytes *= 2;
  pre.InsertBytes = uint32_t(std::min<uint64_t>(bytes, 0xffffffffu));
  uint32_t time = CodecBytesToMs(c, pre.InsertBytes, ch->Play);
  if (c == CODEC_GSM610 && r.GsmHwRecord != 0) time = uint32_t(double(time) * 8 / 1.625);
  if (c == CODEC_MP3 && r.Mp3HwKind != 0) time = ms;
  pre.InsertTime = uint16_t(std::min(time, 0xffffu));
}

void SetUpPrerecord(ChannelRecord* ch, uint32_t allBoards) {
  PrerecordFields& pre = ch->LineVoltage.Prerecord;
  StoreShared(pre.Running, 0u);
  if (allBoards != 0) {
    pre.Mode = PrerecordMode;
    pre.Codec = SetUpCodec(ch->Record);
    ComputePrerecordInsert(ch, pre.Codec, PrerecordInsertTime);
    pre.Enabled = PrerecordEnable;
  }
  StoreShared(pre.Armed, 1u);
}

void PrerecordStep(ChannelRecord* ch) {
  PrerecordFields& pre = ch->LineVoltage.Prerecord;
  if (LoadShared(pre.Enabled) == 0 || LoadShared(pre.Armed) == 0 || ch->Record.RecCap == 0) return;
  if (LoadShared(pre.Running) == 0) {
    if (pre.Mode == 1 || (pre.Mode == 0 && LoadShared(ch->VoiceDetect.BargeInFlag) != 0)) {
      StartPrerecord(ch);
      StoreShared(pre.Running, 1u);
    }
  } else if (pre.Mode == 0 && ch->VoiceDetect.NoSoundFlag != 0) {
    StopPrerecord(ch);
  }
}

void StopPrerecordOnRelease(ChannelRecord* ch) { StopPrerecord(ch); }

void StartPrerecord(ChannelRecord* ch) {
  RecordBlock& r = ch->Record;
  PrerecordFields& pre = ch->LineVoltage.Prerecord;
  if (r.RecBuf == nullptr) return;
  plat::CriticalSectionGuard guard(r.RecFileLock);
  r.RecEarlierBytes = 0;
  r.Mp3PcmBytes = 0;
  r.RecCodec = pre.Codec;
  SetRecBlockSize(r);
  SetRecType(r, LoadRecType(r));
  const uint32_t w = r.RecWorkSize;
  ChannelRecord* listener = RecordAndPlayListener(r);
  if (listener != nullptr) {
    StopChBoardRecord(*ch);
    bool fill = false;
    const uint8_t silence = SilenceOf(r, &fill);
    if (fill) std::fill(r.RecBuf, r.RecBuf + w, silence);
    HwStopPlay(listener->Board, int32_t(listener->BoardCh));
  }
  uint32_t codec = r.RecCodec;
  if (codec == uint32_t(CODEC_GSM610) && r.GsmHwRecord == 0) {
    if (!GsmModuleOn()) return;
    codec = uint32_t(CODEC_ULAW);
  } else if (codec == uint32_t(CODEC_MP3) && r.Mp3HwKind == 0) {
    codec = uint32_t(CODEC_ULAW);
  }
  StartBoardRecord(ch->Board, int32_t(ch->BoardCh), r.RecBuf, w, 0, codec);
  StoreShared(r.BoardRecording, uint8_t(1));
  if (listener != nullptr) {
    uint32_t off = GetBoardRecOffset(ch->Board, int32_t(ch->BoardCh));
    if (r.RecCodec == uint32_t(CODEC_IMA_ADPCM)) off = off / 768 * 768;
    const uint32_t start = off >= kListenerLag ? off - kListenerLag : w - (kListenerLag - off) % w;
    const bool mu = r.RecCodec == uint32_t(CODEC_GSM610) || (r.RecCodec == uint32_t(CODEC_MP3) && r.Mp3HwKind == 0);
    StartBoardPlay(listener->Board, int32_t(listener->BoardCh), r.RecBuf, w, start,
                   mu ? CODEC_ULAW : int32_t(r.RecCodec));
  }
}

uint32_t InsertPrerecord(ChannelRecord* ch) {
  RecordBlock& r = ch->Record;
  PrerecordFields& pre = ch->LineVoltage.Prerecord;
  plat::CriticalSectionGuard guard(r.RecFileLock);
  StoreShared(pre.Running, 0u);
  const uint32_t w = r.RecWorkSize;
  const uint32_t h = w / 2;
  const int32_t codec = int32_t(r.RecCodec);
  const uint32_t o = GetBoardRecOffset(ch->Board, int32_t(ch->BoardCh)) % std::max(w, 1u);
  const uint32_t recorded = GetBoardRecordedLen(ch->Board, int32_t(ch->BoardCh));
  // Never more than half the ring: the rest of it is being written over.
  const uint32_t b = std::min(pre.InsertBytes, h);
  StoreShared(r.BoardTailTime, 0u);
  SetRecType(r, REC_FILE);
  const auto fromHere = [&]() -> uint32_t {
    if (o < h) {
      r.RecHalfState = REC_HALF_FIRST;
      return 1;
    }
    if (WriteRecHalf(ch, 1) == 0) return 0;
    r.RecHalfState = REC_HALF_SECOND;
    return 1;
  };
  uint32_t ok = 1;
  if (recorded <= b) {
    ok = fromHere();
  } else if (o < b) {
    pre.InsertStart = AlignToCodecFrame(codec, int32_t(w - (b - o)));
    ok = WritePrerecordData(ch, 0) != 0 ? fromHere() : 0;
  } else {
    pre.InsertStart = AlignToCodecFrame(codec, int32_t(o - b));
    if (pre.InsertStart >= h) {
      r.RecHalfState = REC_HALF_PRE_TO_END;
    } else if (o < h) {
      r.RecHalfState = REC_HALF_PRE_TO_HALF;
    } else {
      ok = WritePrerecordData(ch, 1);
      r.RecHalfState = REC_HALF_SECOND;
    }
  }
  if (ok == 0) {
    r.RecHalfState = REC_HALF_IDLE;
    return 0;
  }
  SetRecType(r, REC_FILE);
  return 1;
}

uint32_t WritePrerecordData(ChannelRecord* ch, uint32_t toHalf) {
  RecordBlock& r = ch->Record;
  plat::CriticalSectionGuard guard(r.RecFileLock);
  if (r.RecFileHandle < 0) return 0;
  const uint32_t start = ch->LineVoltage.Prerecord.InsertStart;
  const uint32_t end = toHalf != 0 ? r.RecWorkSize / 2 : r.RecWorkSize;
  const uint32_t length = end > start ? end - start : 0;
  const uint8_t* out = nullptr;
  const uint32_t n = PrepareRecData(*ch, r.RecBuf + start, length, false, &out);
  if (WriteRecBytes(r, out, n) == 0) {
    SetRecEndReason(r, RECEND_WRITE_ERROR);
    StopRecToFile(ch, 1);
    return 0;
  }
  if (n != 0) CallRecDataCallback(ch, out, n);
  if (r.RecFileHandle < 0) return 0;
  if (r.RecLimitOnInput == 0) r.RecRemaining -= std::min(n, r.RecRemaining);
  if (r.RecRemaining != 0) return 1;
  EndRecAtLimit(*ch);
  return 0;
}

int32_t SetPrerecord(ChannelRecord* ch, uint32_t enable, uint32_t mode, uint16_t insertTime, int32_t codec) {
  PrerecordFields& pre = ch->LineVoltage.Prerecord;
  if (ch->ChType != REC_CH) {
    SetLastError(ERR_NOT_SUPPORTED, "Operation not supported by specified channel! ch=%d", ch->AppCh);
    return -1;
  }
  if (enable != 0) {
    if (CheckRecCodec(codec, ch->Record) == 0) return -1;
    if (mode != 0 && mode != 1) {
      SetLastError(ERR_PARAM, "Invalid pre-record mode! mode=%d", int32_t(mode));
      return -1;
    }
    if (insertTime > RecordBufSize / 16) {
      SetLastError(ERR_PARAM, "Invalid insert-time for pre-record ! InsertTime=%d", int32_t(insertTime));
      return -1;
    }
  }
  if (LoadShared(pre.Enabled) != 0) {
    StoreShared(pre.Armed, 0u);
    if (RecordAndPlayListener(ch->Record) != nullptr) StartPrerecord(ch);
  }
  // A board recording for the old settings ends here: nothing else would stop it.
  if (LoadShared(pre.Running) != 0 && LoadRecType(ch->Record) == REC_NONE) StopPrerecord(ch);
  pre.Codec = uint32_t(codec);
  pre.Mode = mode;
  ComputePrerecordInsert(ch, pre.Codec, insertTime);
  StoreShared(pre.Running, 0u);
  StoreShared(pre.Enabled, enable);
  StoreShared(pre.Armed, 1u);
  return 0;
}

}  // namespace vxq
