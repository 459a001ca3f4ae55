// The FSK modulator and the send's life cycle.
#include "signal/fsk_tx.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>

#include "board/board_play_record.h"
#include "board/hw_wrappers.h"
#include "frame/events/app_events.h"
#include "frame/config/config_reader.h"
#include "frame/api/last_error.h"
#include "voice/codec.h"
#include "voice/play_control.h"
#include "voice/play_engine.h"

namespace vxq {

uint32_t FskIsZXJ10 = 0;

namespace {

constexpr double kTwoPiAsUsed = 6.2831852;  // a little below 2 pi, as the tables have always been made
constexpr uint32_t kTableMask = kFskTableSize - 1;
constexpr int32_t kMinRate = 300, kMaxRate = 3400;
constexpr uint16_t kEvSendFsk = 22;  // E_PROC_SendFSK

std::shared_ptr<const FskTable> BuildTable(int32_t f0, int32_t f1, int32_t baud, int32_t amp) {
  auto t = std::make_shared<FskTable>();
  t->FreqBit0 = f0;
  t->FreqBit1 = f1;
  t->Baudrate = baud;
  t->MdlAmp = amp;
  t->BitLength = double(int32_t(kFskUnitsPerSecond / baud));
  const int32_t freq[2] = {f0, f1};
  for (int b = 0; b < 2; ++b) {
    t->PhaseStep[b] = double(freq[b]) * kFskTableSize * kFskSampleStep / kFskUnitsPerSecond;
    t->PhaseRate[b] = double(freq[b]) * kFskTableSize;
  }
  for (uint32_t i = 0; i < kFskTableSize; ++i) {
    t->Sine[i] = LinearToAlaw(int32_t(std::sin(i * kTwoPiAsUsed / kFskTableSize) * 16.0 * amp));
  }
  return t;
}

// The table in force. A new table is built whole outside the lock and put
// in place with one swap; a sender holds its own reference for the half
// it fills, so the table it reads is never rewritten or freed under it.
struct TableSlot {
  std::mutex lock;
  std::shared_ptr<const FskTable> table = BuildTable(2200, 1200, 1200, 128);
};
TableSlot& Slot() {
  static TableSlot slot;
  return slot;
}

// Built when the module loads: a handler run at exit closes the driver before
// the objects built earlier than it go, and its threads read this one.
[[maybe_unused]] const bool kSlotBuiltAtLoad = (Slot(), true);

double Reduce(double p) { return p - std::trunc(p / kFskTableSize) * kFskTableSize; }

uint8_t TableAt(const FskTable& t, double p) { return t.Sine[uint32_t(int64_t(p)) & kTableMask]; }

// A sample into the half while it has room, else into the carry area.
struct SampleSink {
  uint8_t* dest;
  uint32_t half;
  uint32_t n;
  FskTxBlock& tx;
  void Put(uint8_t s) {
    if (n < half) {
      dest[n++] = s;
    } else if (tx.Carried < kFskCarryMax) {
      tx.Carry[tx.Carried++] = s;
    }
  }
};

uint32_t BitAt(const uint8_t* bits, uint32_t k) { return (bits[k / 8] >> (k % 8)) & 1u; }

int32_t cfgFreqBit0 = 2200, cfgFreqBit1 = 1200, cfgBaudrate = 1200, cfgMdlAmp = 128;

// clang-format off
const ConfigKey kFskKeys[] = {
  IntKey("FreqBit0", &cfgFreqBit0, 2200).Range(kMinRate, kMaxRate, "Config-file error: \"FreqBit0=%d\" out of range!", Msg::IntLoHi),
  IntKey("FreqBit1", &cfgFreqBit1, 1200).Range(kMinRate, kMaxRate, "Config-file error: \"FreqBit1=%d\" out of range!", Msg::IntLoHi),
  IntKey("IsZXJ10", &FskIsZXJ10, 0),
  IntKey("Baudrate", &cfgBaudrate, 1200).Range(kMinRate, kMaxRate, "Config-file error: \"Baudrate=%d\" out of range! ", Msg::IntLoHi),
  IntKey("MdlAmp", &cfgMdlAmp, 128).Range(0, 255, "Config-file error: \"MdlAmp=%d\" out of range!", Msg::IntLoHi),
};
// clang-format on

// The send's common part once the bits are in the block.
uint32_t BeginSend(ChannelRecord* ch) {
  PlayBlock& p = ch->Play;
  FskTxBlock& tx = ch->FskTx;
  tx.NextBit = 0;
  tx.Carried = 0;
  tx.Phase = 0;
  tx.BitTime = 0;
  p.TimeCodec = CODEC_ALAW;
  p.PlayPos = 0;
  p.PlayTotalLen = 0;
  p.PlayBufUsed = PlayBufSize;
  // DTMF and barge-in must not cut the caller ID short.
  SetDtmfStopPlay(ch, 0);
  if (ch->VoiceDetect.VoiceDetectCap != 0) SetBargeInStopPlay(ch, 0);
  const uint32_t r = GenerateFskSamples(ch, 1);
  StartBoardPlay(ch->Board, int32_t(ch->BoardCh), p.PlayBuf, PlayBufSize, 0, CODEC_ALAW);
  p.PlayEndReason = CHKPLAY_PLAYING;
  p.PlayRefillState = r == 1 ? REFILL_DRAINED : REFILL_FSK_2;
  SetPlayType(p, PLAY_FSK);
  StoreShared(p.PlayStartTick, BoardTable[ch->Board].TickCount.load(std::memory_order_relaxed));
  return 1;
}

void RefuseBusy(const ChannelRecord* ch) {
  SetLastError(ERR_STATE, "Channel is busy playing or sending FSK, stop it first! ch=%d", int(ch->AppCh));
}

}  // namespace

std::shared_ptr<const FskTable> CurrentFskTable() {
  TableSlot& s = Slot();
  std::lock_guard<std::mutex> hold(s.lock);
  return s.table;
}

void SetupFskModulator(int32_t freqBit0, int32_t freqBit1, int32_t baudrate, int32_t mdlAmp) {
  std::shared_ptr<const FskTable> fresh = BuildTable(freqBit0, freqBit1, baudrate, mdlAmp);
  TableSlot& s = Slot();
  std::lock_guard<std::mutex> hold(s.lock);
  s.table.swap(fresh);  // the old table goes when its last sender lets it go, outside the lock
}

bool ReadFskConfig(const char* file) {
  ConfigSection section;
  OpenSection(section, file, "FSKConfig", kConfigErrorHeader);
  if (!ReadKeys(section, kFskKeys)) return false;
  SetupFskModulator(cfgFreqBit0, cfgFreqBit1, cfgBaudrate, cfgMdlAmp);
  return true;
}

uint32_t FskFramedBits(uint32_t dataLen, uint32_t seizureBits, uint32_t markBits) {
  return seizureBits + markBits + 10 * dataLen + 16;
}

uint32_t TransFskData(const uint8_t* data, uint32_t dataLen, uint32_t seizureBits, uint32_t markBits, uint8_t* out) {
  uint8_t* w = out;
  for (uint32_t i = 0; i < seizureBits / 8; ++i) *w++ = 0xAA;
  uint32_t marks = markBits;
  const uint32_t r = seizureBits % 8;
  if (r != 0) {
    *w++ = uint8_t((0xAA & ((1u << r) - 1)) | (0xFFu << r));
    marks = marks < 8 - r ? 0 : marks - (8 - r);
  }
  for (uint32_t i = 0; i < marks / 8; ++i) *w++ = 0xFF;
  uint32_t acc = (1u << (marks % 8)) - 1;
  uint32_t pos = marks % 8;
  for (uint32_t i = 0; i < dataLen; ++i) {
    acc |= ((uint32_t(data[i]) << 1) | 0x200u) << pos;  // start 0, 8 data bits, stop 1
    pos += 10;
    while (pos >= 8) {
      *w++ = uint8_t(acc & 0xFF);
      acc >>= 8;
      pos -= 8;
    }
  }
  // The 16 bits the count closes with are marks: a receiver finishes the
  // last character on them (a buffer left as it was would send noise).
  acc |= 0xFFFFu << pos;
  pos += 16;
  while (pos >= 8) {
    *w++ = uint8_t(acc & 0xFF);
    acc >>= 8;
    pos -= 8;
  }
  if (pos != 0) *w++ = uint8_t(acc & 0xFF);
  const uint32_t total = FskFramedBits(dataLen, seizureBits, markBits);
  if (FskIsZXJ10 != 0) {
    *w++ = 0;
    *w++ = 0;
  }
  return total;
}

uint32_t GenerateFskSamples(ChannelRecord* ch, uint32_t firstHalf) {
  PlayBlock& p = ch->Play;
  FskTxBlock& tx = ch->FskTx;
  const std::shared_ptr<const FskTable> table = CurrentFskTable();
  const FskTable& t = *table;
  const uint32_t half = PlayBufSize / 2;
  SampleSink sink{p.PlayBuf + (firstHalf != 0 ? 0 : half), half, 0, tx};
  const uint32_t carried = tx.Carried;
  tx.Carried = 0;
  for (uint32_t i = 0; i < carried; ++i) sink.Put(tx.Carry[i]);
  while (tx.NextBit < tx.BitCount && sink.n < half) {
    if (!tx.BitBuf) return 0;
    const uint32_t b = BitAt(tx.BitBuf.get(), tx.NextBit);
    const double rate = t.PhaseRate[b];
    double time = tx.BitTime;
    double phase = Reduce(rate * time / kFskUnitsPerSecond + tx.Phase);
    for (;;) {
      sink.Put(TableAt(t, phase));
      time += kFskSampleStep;
      if (time > t.BitLength) break;
      phase += t.PhaseStep[b];
      if (phase >= kFskTableSize) phase -= kFskTableSize;
    }
    tx.BitTime = time - t.BitLength;
    tx.Phase = Reduce((kFskSampleStep - tx.BitTime) * rate / kFskUnitsPerSecond + phase);
    ++tx.NextBit;
  }
  const bool bitsOut = tx.NextBit >= tx.BitCount;
  if (tx.Trailing != 0 && bitsOut && sink.n < half) {
    for (uint32_t i = 0; i < kFskTrailingSamples; ++i) sink.Put(t.Sine[kFskTableSize / 4]);
    tx.Trailing = 0;
  }
  uint32_t end = HW_PLAY_NO_STOP_OFFSET;
  uint32_t result = 0;
  if (bitsOut && tx.Carried == 0 && tx.Trailing == 0) {
    end = firstHalf != 0 ? sink.n - 1 : half - 1 + sink.n;
    result = 1;
  }
  SetBoardStopPlayOffset(ch->Board, int32_t(ch->BoardCh), end);
  return result;
}

uint32_t StartFskSend(ChannelRecord* ch, const uint8_t* bits, uint32_t bitCount) {
  if (LoadPlayType(ch->Play) != PLAY_IDLE || ch->FskTx.BitBuf) {
    RefuseBusy(ch);
    return 0;
  }
  const uint32_t bytes = bitCount / 8 + 1;
  std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[bytes]);
  if (!copy) {
    SetLastError(ERR_MEMORY, "Init error: Allocating memory for FSK data failed! ch=%d", int(ch->AppCh));
    return 0;
  }
  // The caller's buffer holds (bitCount + 7) / 8 bytes; the extra byte of
  // the copy stays zero rather than reading past it.
  std::memset(copy.get(), 0, bytes);
  std::memcpy(copy.get(), bits, (bitCount + 7) / 8);
  ch->FskTx.BitBuf = std::move(copy);
  ch->FskTx.BitCount = bitCount;
  ch->FskTx.Trailing = FskIsZXJ10 != 0 ? 1 : 0;
  return BeginSend(ch);
}

uint32_t StartPreparedFskSend(ChannelRecord* ch) {
  if (LoadPlayType(ch->Play) != PLAY_IDLE) {
    RefuseBusy(ch);
    ch->FskTx.BitBuf.reset();
    ch->FskTx.BitCount = 0;
    return 0;
  }
  if (!ch->FskTx.BitBuf || ch->FskTx.BitCount == 0) return 0;
  return BeginSend(ch);
}

uint32_t IsSendingFsk(const ChannelRecord* ch) { return LoadPlayType(ch->Play) == PLAY_FSK ? 1 : 0; }

uint32_t StopSendFsk(ChannelRecord* ch) {
  PlayBlock& p = ch->Play;
  if (LoadPlayType(p) != PLAY_FSK) {
    SetLastErrMsg("Channel is not in PLAY_FSK state!");
    return 0;
  }
  const uint32_t before = std::atomic_ref<uint32_t>(p.PlayRefillState).exchange(REFILL_IDLE);
  if (EventOutputOn()) PostEvent(kEvSendFsk, ch->AppCh, before == REFILL_IDLE ? 0 : 1);
  HwStopPlay(ch->Board, int32_t(ch->BoardCh));
  ch->FskTx.BitBuf.reset();
  ch->FskTx.BitCount = 0;
  ch->FskTx.NextBit = 0;
  ch->FskTx.Carried = 0;
  ch->FskTx.Trailing = 0;
  SetDtmfStopPlay(ch, p.DtmfStopPlay);
  if (ch->VoiceDetect.VoiceDetectCap != 0) SetBargeInStopPlay(ch, p.BargeInStopPlay);
  SetPlayType(p, PLAY_IDLE);
  return 1;
}

}  // namespace vxq
