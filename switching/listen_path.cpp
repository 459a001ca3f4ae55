#include "switching/listen_path.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "board/board_commands.h"
#include "board/board_play_record.h"
#include "board/hw_binding.h"
#include "board/hw_wrappers.h"
#include "frame/logs/api_log.h"
#include "frame/api/last_error.h"
#include "frame/logs/log_mode.h"
#include "frame/seams/seam_call_log.h"
#include "frame/tables/shared_word.h"
#include "frame/config/system_config.h"
#include "switching/bus_line.h"
#include "switching/bus_link.h"
#include "voice/codec.h"
#include "voice/codec_module.h"
#include "voice/play_engine.h"
#include "voice/record_engine.h"

namespace vxq {

namespace {

std::atomic<ListenToChHook> g_listenHook{nullptr};
std::atomic<StopListenToChHook> g_stopListenHook{nullptr};

constexpr uint32_t kG711Lag = 2400;     // 300 ms of 8-bit G.711
constexpr uint32_t kImaLag = 2048;
constexpr uint32_t kOwnBufferLag = 1536;  // behind the talker's record offset
constexpr uint8_t kAlawSilence = 0xDD;
constexpr uint8_t kUlawSilence = 0xFF;

// The codec-conversion mask's bits.
bool MaskBit(int bit) { return (GsmCodecEnable >> bit & 1) != 0; }

bool Triggered(const ChannelRecord* t) {
  return t->ChType == REC_CH && LoadShared(t->LineVoltage.Prerecord.Running) != 0;
}
bool PrerecordWaiting(const ChannelRecord* t) {
  const PrerecordFields& pre = t->LineVoltage.Prerecord;
  return t->ChType == REC_CH && LoadShared(pre.Enabled) != 0 && LoadShared(pre.Armed) != 0 &&
         LoadShared(pre.Running) == 0;
}

// A refusal of the path, on the pair's line (listener first).
uint32_t Refuse(ChannelRecord* t, ChannelRecord* l, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
uint32_t Refuse(ChannelRecord* t, ChannelRecord* l, const char* fmt, ...) {
  char text[kLastErrMsgSize];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  SetLastError(ERR_NOT_SUPPORTED, "%s", text);
  if (ApiLogOn()) LogFormReturnError(ChPairLine(l->AppCh, t->AppCh));
  return 0;
}

// What the listener plays for a record codec (module GSM and MP3 arrive as
// µ-law, 8- and 16-bit linear as A-law).
int32_t PlayCodecOf(const RecordBlock& r, int32_t codec) {
  if (codec == CODEC_GSM610 && r.GsmHwRecord == 0 && MaskBit(0)) return CODEC_ULAW;
  if (codec == CODEC_MP3 && r.Mp3HwKind == 0) return CODEC_ULAW;
  if (codec == CODEC_PCM8 || codec == CODEC_PCM16) return CODEC_ALAW;
  return codec;
}

uint8_t SilenceOf(const RecordBlock& r, int32_t codec, bool* fill) {
  *fill = true;
  switch (codec) {
    case CODEC_ALAW:
      return kAlawSilence;
    case CODEC_ULAW:
    case CODEC_GSM610:
      return kUlawSilence;
    case CODEC_MP3:
      if (r.Mp3HwKind == 0) return kUlawSilence;
      break;
    case CODEC_IMA_ADPCM:
      return 0x00;
    default:
      break;
  }
  *fill = false;
  return 0;
}

// How the listener is prepared and played; filled by Prepare.
struct PathPlan {
  const void* buffer = nullptr;
  uint32_t length = 0;
  uint32_t start = 0;
  int32_t codec = CODEC_ULAW;
  bool callback = true;
  bool secondRecording = false;  // MP3 kind 1: a second µ-law recording into the play buffer
  uint32_t ringSize = 0;
  uint32_t convert = 0;
  int32_t decodeKind = -1;
};

// The hardware-coded talkers whose ring quarters the codec module decodes
// into the listener's play buffer: ring size, block, decoded block, kind.
struct DecodedRing {
  uint32_t ring, block, decoded;
  int32_t kind;
};
constexpr DecodedRing kGsmRing{1040, 65, 320, 0};
constexpr DecodedRing kG729Ring{640, 10, 80, 6};
constexpr DecodedRing kMp3Ring{576, 72, 576, 2};

bool PlanDecoded(ChannelRecord* t, ChannelRecord* l, const DecodedRing& d, PathPlan* plan) {
  const uint32_t decoded = d.ring / d.block * d.decoded;
  // The decoded quarters must fit the play buffer they are written into.
  if (decoded > l->Play.SecondPlayBufSize || decoded > PlayBufSize || l->Play.PlayBuf == nullptr) {
    return Refuse(t, l, "Operation not supported! PlayBufSize too small to hear Ch=%d.", t->AppCh) != 0;
  }
  std::memset(l->Play.PlayBuf, kUlawSilence, PlayBufSize);
  plan->ringSize = d.ring;
  plan->decodeKind = d.kind;
  plan->buffer = l->Play.PlayBuf;
  plan->length = decoded;
  plan->start = 0;
  plan->codec = CODEC_ULAW;
  return true;
}

// Step 5 of a link: the talker records (or its pre-record has started).
bool PlanRecording(ChannelRecord* t, ChannelRecord* l, PathPlan* plan) {
  RecordBlock& r = t->Record;
  PlayBlock& p = l->Play;
  const int32_t codec = Triggered(t) ? int32_t(t->LineVoltage.Prerecord.Codec) : int32_t(r.RecCodec);
  const uint32_t size = p.SecondPlayBufSize;
  const auto ring = [&](uint32_t ringSize, uint8_t silence, uint32_t lag, uint32_t convert) {
    plan->ringSize = ringSize;
    plan->convert = convert;
    std::memset(p.SecondPlayBuf, silence, ringSize);
    plan->buffer = p.SecondPlayBuf;
    plan->length = ringSize;
    plan->start = ringSize - lag;
    plan->codec = PlayCodecOf(r, codec);
    return true;
  };
  switch (codec) {
    case CODEC_GSM610:
      if (r.GsmHwRecord != 0) {
        if (Triggered(t)) break;
        if (!MaskBit(2)) return Refuse(t, l, "Operation not support Play GSM.") != 0;
        return PlanDecoded(t, l, kGsmRing, plan);
      }
      if (MaskBit(0)) return ring(size, kUlawSilence, kG711Lag, 0);
      break;
    case CODEC_G729A:
      if (r.G729HwRecord == 0 || Triggered(t)) break;
      if (!MaskBit(4)) return Refuse(t, l, "Operation not support Play G729A.") != 0;
      return PlanDecoded(t, l, kG729Ring, plan);
    case CODEC_MP3:
      switch (r.Mp3HwKind) {
        case 0:
          return ring(size, kUlawSilence, kG711Lag, 0);
        case 1:
          if (Triggered(t) || p.PlayBuf == nullptr) break;
          std::memset(p.PlayBuf, kUlawSilence, PlayBufSize);
          plan->callback = false;
          plan->secondRecording = true;
          plan->buffer = p.PlayBuf;
          plan->length = PlayBufSize;
          plan->start = PlayBufSize - kOwnBufferLag;
          plan->codec = CODEC_ULAW;
          return true;
        case 2:
          if (Triggered(t)) break;
          if (!MaskBit(3)) return Refuse(t, l, "Operation not support Play Mp3.") != 0;
          return PlanDecoded(t, l, kMp3Ring, plan);
        default:
          return Refuse(t, l, "Operation not supported! ListenerCh=%d is recording mp3_16K.", l->AppCh) != 0;
      }
      break;
    case CODEC_ALAW:
      return ring(size, kAlawSilence, kG711Lag, 0);
    case CODEC_PCM16:
      return ring(size, kAlawSilence, kG711Lag, 1);
    case CODEC_PCM8:
      return ring(size, kAlawSilence, kG711Lag, 2);
    case CODEC_ULAW:
      return ring(size, kUlawSilence, kG711Lag, 0);
    case CODEC_IMA_ADPCM:
      return ring(size / 256 * 256, 0x00, kImaLag, 0);
    default:
      break;
  }
  // No ring and no play position is defined for what is left.
  return Refuse(t, l, "Operation not supported! Ch=%d records a format that cannot be heard.", t->AppCh) != 0;
}

// Step 4 of a link: the talker does not record. A pre-record waiting for
// its start leaves the listener on the silence of its own ring until the
// pre-record service moves it onto the talker's record buffer.
bool PlanIdleTalker(ChannelRecord* t, ChannelRecord* l, PathPlan* plan) {
  RecordBlock& r = t->Record;
  PlayBlock& p = l->Play;
  if (PrerecordWaiting(t)) {
    const int32_t codec = int32_t(t->LineVoltage.Prerecord.Codec);
    bool fill = false;
    const uint8_t silence = SilenceOf(r, codec, &fill);
    if (fill) std::memset(p.SecondPlayBuf, silence, p.SecondPlayBufSize);
    plan->callback = false;
    plan->ringSize = p.SecondPlayBufSize;
    plan->buffer = p.SecondPlayBuf;
    plan->length = p.SecondPlayBufSize;
    plan->start = 0;
    plan->codec = PlayCodecOf(r, codec);
    return true;
  }
  std::memset(p.SecondPlayBuf, kUlawSilence, p.SecondPlayBufSize);
  plan->ringSize = p.SecondPlayBufSize;
  plan->buffer = p.SecondPlayBuf;
  plan->length = p.SecondPlayBufSize;
  plan->start = p.SecondPlayBufSize - kG711Lag;
  plan->codec = CODEC_ULAW;
  r.RecCodec = uint32_t(CODEC_ULAW);
  r.RecWorkSize = RecordBufSize;
  SetRecType(r, LoadRecType(r));
  StartBoardRecord(t->Board, int32_t(t->BoardCh), r.RecBuf, RecordBufSize, 0, uint32_t(CODEC_ULAW));
  return true;
}

// The functions the path calls on the two boards.
bool PathFunctionsBound(const ChannelRecord* t, const ChannelRecord* l) {
  return HwBound(t->Board, HWF_HwStartRecord) && HwBound(t->Board, HWF_HwStopRecord) &&
         HwBound(t->Board, HWF_HwSetRecListen) && HwBound(l->Board, HWF_HwStartPlay) &&
         HwBound(l->Board, HWF_HwStopPlay);
}

uint32_t ListenByRecordPlay(ChannelRecord* t, ChannelRecord* l) {
  PlayBlock& p = l->Play;
  if (LoadPlayType(p) != PLAY_IDLE) {
    return Refuse(t, l, "Operation not supported! ListenerCh=%d is playing.", l->AppCh);
  }
  if (t->Record.ListenPathListener >= 0) {
    // The talker's recording feeds one ring only: a second listener would hear silence.
    return Refuse(t, l, "Operation not supported! Ch=%d already heard through record and play.", t->AppCh);
  }
  if (!PathFunctionsBound(t, l) || t->Record.RecBuf == nullptr || p.SecondPlayBuf == nullptr ||
      p.SecondPlayBufSize <= kG711Lag || t->Record.RecCap == 0) {
    return Refuse(t, l, "Operation not supported! Ch=%d cannot be heard through record and play.", t->AppCh);
  }
  // The bookkeeping must not fail once the boards record and play.
  if (t->BusLink.ListenerCount >= int32_t(ConfMaxListener) - 1 ||
      l->BusLink.HeardCount >= int32_t(ConfMaxListener) - 1) {
    return AddBusListener(t, l);  // refuses with its own text
  }
  RecordBlock& r = t->Record;
  const uint32_t recorded = GetBoardRecordedLen(t->Board, int32_t(t->BoardCh)) + r.RecEarlierBytes;
  r.ListenPathTime = CodecBytesToMs(int32_t(r.RecCodec), recorded, t->Play);

  PathPlan plan;
  {
    // The record service reads the talker's codec and sizes under it.
    plat::CriticalSectionGuard guard(r.RecFileLock);
    const bool recording = LoadRecType(r) != 0 || Triggered(t);
    if (!(recording ? PlanRecording(t, l, &plan) : PlanIdleTalker(t, l, &plan))) return 0;
  }

  StoreShared(p.ListenRingSize, plan.ringSize);
  StoreShared(p.ListenRingWritePos, 0u);
  StoreShared(p.ListenConvert, plan.convert);
  StoreShared(p.ListenDecodeKind, plan.decodeKind);
  StoreShared(p.ListenQuarters, 0u);
  StoreShared(r.ListenPathListener, l->AppCh);
  if (plan.secondRecording) {
    HwStartRecord(t->Board, int32_t(t->BoardCh), p.PlayBuf, PlayBufSize, 0, CODEC_ULAW);
  }
  SetBoardStopPlayOffset(l->Board, int32_t(l->BoardCh), HW_PLAY_NO_STOP_OFFSET);
  StartBoardPlay(l->Board, int32_t(l->BoardCh), plan.buffer, plan.length, plan.start, plan.codec);
  SetPlayType(p, PLAY_LISTEN);
  // Last: the first piece the board hands over finds the ring ready.
  if (plan.callback) {
    HwSetRecListen(t->Board, int32_t(t->BoardCh), reinterpret_cast<HwOpaqueFun>(&CopyRecDataToPlayCh));
  }
  return 1;
}

void WriteRing(ChannelRecord* l, const uint8_t* data, uint32_t n, uint32_t convert) {
  PlayBlock& p = l->Play;
  const uint32_t ring = LoadShared(p.ListenRingSize);
  if (ring == 0 || ring > p.SecondPlayBufSize || p.SecondPlayBuf == nullptr) return;
  uint8_t tmp[512];
  uint32_t w = LoadShared(p.ListenRingWritePos) % ring;
  const uint32_t before = w;
  uint64_t written = 0;
  const uint32_t step = convert == 1 ? 2 : 1;
  for (uint32_t done = 0; done + step <= n;) {
    const uint32_t in = std::min<uint32_t>((n - done) / step, sizeof tmp) * step;
    const uint32_t out = in / step;
    if (convert == 1) {
      ConvertPcm16ToAlaw(data + done, out, tmp);
    } else {
      std::memcpy(tmp, data + done, out);
      if (convert == 2) ConvertSamples(tmp, out, CONV_PCM8_TO_ALAW);
    }
    // A piece longer than the ring keeps only its last ring's worth.
    for (uint32_t i = 0; i < out; ++i) {
      p.SecondPlayBuf[w] = tmp[i];
      w = w + 1 == ring ? 0 : w + 1;
    }
    written += out;
    done += in;
  }
  StoreShared(p.ListenRingWritePos, w);
  const int32_t kind = LoadShared(p.ListenDecodeKind);
  if (kind < 0 || p.PlayBuf == nullptr) return;
  const DecodedRing& d = kind == 0 ? kGsmRing : kind == 6 ? kG729Ring : kMp3Ring;
  const uint32_t quarter = ring / 4;
  const uint32_t out = quarter / d.block * d.decoded;
  // Each quarter the writer has left behind is decoded in place order.
  uint64_t crossed = (uint64_t(before % quarter) + std::min<uint64_t>(written, ring)) / quarter;
  uint32_t q = before / quarter;
  for (; crossed > 0; --crossed, q = (q + 1) % 4) {
    const uint32_t first = LoadShared(p.ListenQuarters) == 0 ? 1 : 0;
    DeCompressBlock(l->AppCh, p.SecondPlayBuf + q * quarter, p.PlayBuf + q * out, int32_t(quarter), kind,
                    int32_t(first), 0);
    StoreShared(p.ListenQuarters, LoadShared(p.ListenQuarters) + 1);
  }
}

}  // namespace

void SetListenToChHooks(ListenToChHook listen, StopListenToChHook stop) {
  g_listenHook.store(listen, std::memory_order_release);
  g_stopListenHook.store(stop, std::memory_order_release);
}

uint32_t ListenToCh(ChannelRecord* t, int32_t volume, ChannelRecord* l) {
  NoteSeamCall("ListenToCh", int32_t(t->Board), int32_t(t->BoardCh), l->AppCh);
  if (ListenToChHook hook = g_listenHook.load(std::memory_order_acquire)) return hook(t, volume, l);
  if (UsesRecordPlayPath(t, l) && ListenByRecordPlay(t, l) == 0) return 0;
  t->BusLink.LinkVolume = volume;
  if (AddBusListener(t, l) != 0) return 1;
  if (UsesRecordPlayPath(t, l)) StopListenToCh(t, l);
  return 0;
}

uint32_t StopListenToCh(ChannelRecord* t, ChannelRecord* l) {
  NoteSeamCall("StopListenToCh", int32_t(t->Board), int32_t(t->BoardCh), l->AppCh);
  if (StopListenToChHook hook = g_stopListenHook.load(std::memory_order_acquire)) {
    hook(t, l);
    return 1;
  }
  RecordBlock& r = t->Record;
  if (UsesRecordPlayPath(t, l) && r.ListenPathListener == l->AppCh) {
    HwStopPlay(l->Board, int32_t(l->BoardCh));
    SetPlayType(l->Play, PLAY_IDLE);
    if (!Triggered(t)) {
      if (LoadRecType(r) == 0) HwStopRecord(t->Board, int32_t(t->BoardCh));
      HwSetRecListen(t->Board, int32_t(t->BoardCh), nullptr);
    }
    // MP3 kind 1 fed the listener from a second recording: it must not
    // go on writing into the listener's buffer.
    if (LoadRecType(r) != 0 && int32_t(r.RecCodec) == CODEC_MP3 && r.Mp3HwKind == 1) {
      HwStopRecord(t->Board, int32_t(t->BoardCh));
    }
    StoreShared(l->Play.ListenRingSize, 0u);
    StoreShared(l->Play.ListenDecodeKind, -1);
    StoreShared(r.ListenPathListener, -1);
  }
  return RemoveBusListener(t, l);
}

namespace {

// The fax channel F and its peer P of a talk; false unless exactly one is a fax.
bool FaxPair(ChannelRecord* a, ChannelRecord* b, ChannelRecord** f, ChannelRecord** p) {
  const bool fa = a->ChType == SOFTFAX_CH, fb = b->ChType == SOFTFAX_CH;
  if (fa == fb) return false;
  *f = fa ? a : b;
  *p = fa ? b : a;
  return true;
}

void SwitchCanceller(ChannelRecord* p, int32_t on) {
  if (p->EchoCanceller.EchoCap != 0) HwSwitchAdaptiveFilter(p->Board, int32_t(p->BoardCh), on);
}

void SendOption9(ChannelRecord* p, uint8_t value) {
  SendBoardCmd(p->Board, uint16_t(p->BoardCh), 82, &value, 1);
}

}  // namespace

void SoftFaxTalkStart(ChannelRecord* a, ChannelRecord* b) {
  ChannelRecord *f = nullptr, *p = nullptr;
  if (!FaxPair(a, b, &f, &p)) return;
  EchoCancellerBlock& e = p->EchoCanceller;
  if (f->Fax.SoftFaxFlag == 0) {
    if (e.EchoState != 0) {
      SwitchCanceller(p, 0);
      f->Fax.EchoMarker = 1;
      e.EchoState = 0;
    }
    e.EchoFaxTalk = 1;
  } else if (e.EchoState == 0) {
    SwitchCanceller(p, 1);
  }
  int32_t option = 0;
  HwGetFlag(p->Board, int32_t(p->BoardCh), 9, &option);
  if (option != 0) {
    p->Fax.SavedOption9 = uint32_t(option);
    SendOption9(p, 0);
  }
}

void SoftFaxTalkEnd(ChannelRecord* a, ChannelRecord* b) {
  ChannelRecord *f = nullptr, *p = nullptr;
  if (!FaxPair(a, b, &f, &p)) return;
  if (f->Fax.EchoMarker == 1) {
    p->EchoCanceller.EchoState = 1;
    SwitchCanceller(p, 1);
    f->Fax.EchoMarker = -1;
  }
  p->EchoCanceller.EchoFaxTalk = 0;
  if (p->Fax.SavedOption9 != kNothingSaved) {
    SendOption9(p, uint8_t(p->Fax.SavedOption9));
    p->Fax.SavedOption9 = kNothingSaved;
  }
}

void CopyRecDataToPlayCh(uint32_t board, int32_t ch, const uint8_t* data, uint32_t length) {
  ChannelRecord* t = BoardChannel(int32_t(board), ch);
  if (t == nullptr || data == nullptr || length == 0) return;
  const int32_t listener = LoadShared(t->Record.ListenPathListener);
  ChannelRecord* l = listener >= 0 ? AppChannel(listener) : nullptr;
  if (l == nullptr) return;
  WriteRing(l, data, length, LoadShared(l->Play.ListenConvert));
}

}  // namespace vxq
