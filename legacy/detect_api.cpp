// The older interface's ring, tone and detection exports: the ring flag
// and count, the three tones, silence and barge-in, the analyser's results
// in the older numbering, and the power amplifier of a board.
#include "board/ch_operation_lock.h"
#include "callctl/line_features.h"
#include "frame/api/api_call.h"
#include "frame/api/last_error.h"
#include "frame/tables/board_table.h"
#include "frame/tables/shared_word.h"
#include "legacy/legacy_frame.h"
#include "signal/ring_detect.h"
#include "signal/tone_analyser.h"
#include "signal/tone_control.h"
#include "signal/tx_tone.h"
#include "signal/voice_detect.h"
#include "vxq_j8/legacy_api.h"

namespace vxq {

namespace {

enum ToneType : uint32_t { TONE_CONTINUOUS = 0, TONE_BUSY_CADENCE = 1, TONE_RINGBACK_CADENCE = 2 };

constexpr int32_t kMaxLevel = 10;
// Barge-in sensitivity by level: 10 hears the quietest voice.
constexpr uint16_t kLevelSensitivity[kMaxLevel + 1] = {15, 13, 11, 9, 7, 5, 4, 3, 2, 1, 0};

// The analyser's minimum voice energy by pick-up level, in three slopes.
uint32_t PickupEnergy(uint32_t level) {
  if (level == 0) return 10000;
  if (level <= 100) return level * 5000;
  if (level <= 200) return (level - 100) * 10000 + 500000;
  return (level - 200) * 20000 + 1500000;
}

void SendLegacyTone(ApiCall& call, int32_t ch, uint32_t type) {
  ChannelRecord* r = CapableChannel(call, ch, &CheckSendToneOp);
  if (r == nullptr) return;
  StopTxTone(r, 1);
  Outcome(call, SendTone(r, type, 0, 0, 1) != 0);
}

// Reads (and clears) the analyser's words as the board tick writes them:
// under ChOperationLock.
template <typename F>
uint32_t UnderAnalyser(F&& f) {
  plat::CriticalSectionGuard hold(ChOperationLock);
  return f();
}

}  // namespace

}  // namespace vxq

using namespace vxq;

// ---- Ring ----

extern "C" VXQ_API uint32_t GetRing(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> GetRing(%ld): ", long(ch));
  ChannelRecord* r = CapableChannel(call, ch, &CheckRingDetectOp);
  if (r == nullptr) return 0;
  return call.ReturnUInt(GetRingFlag(r));
}

extern "C" VXQ_API uint32_t DetectRing(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> DetectRing(%ld): ", long(ch));
  ChannelRecord* r = CapableChannel(call, ch, &CheckRingDetectOp);
  if (r == nullptr) return 0;
  return call.ReturnUInt(GetRingCount(r));
}

extern "C" VXQ_API void ClearRing(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> ClearRing(%ld): ", long(ch));
  ChannelRecord* r = CapableChannel(call, ch, &CheckRingDetectOp);
  if (r == nullptr) return;
  ClearRingCount(r);
  call.Ok();
}

// ---- Tones ----

extern "C" VXQ_API void SendBusyTone(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> SendBusyTone(%d): ", int(ch));
  SendLegacyTone(call, ch, TONE_BUSY_CADENCE);
}

extern "C" VXQ_API void SendDialTone(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> SendDialTone(%d): ", int(ch));
  SendLegacyTone(call, ch, TONE_CONTINUOUS);
}

extern "C" VXQ_API void SendRingEchoTone(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> SendRingEchoTone(%d): ", int(ch));
  SendLegacyTone(call, ch, TONE_RINGBACK_CADENCE);
}

extern "C" VXQ_API void StopSendTone(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> StopSendTone(%d): ", int(ch));
  ChannelRecord* r = CapableChannel(call, ch, &CheckSendToneOp);
  if (r == nullptr) return;
  if (StopTxTone(r, 1) == 0) {
    call.FailText("Specified channel is not sending tone!");
  } else {
    call.Ok();
  }
}

// ---- Silence and barge-in ----

extern "C" VXQ_API void SetDelay(int32_t ch, int32_t seconds) {
  ApiCall call(ChLine(ch), "<API> SetDelay(%ld, %ld): ", long(ch), long(seconds));
  ChannelRecord* r = VoiceDetectChannel(call, ch);
  if (r == nullptr) return;
  StoreShared(r->VoiceDetect.NoSoundDtrmTicks, uint32_t(seconds) * 1000 / 16);  // 16-ms steps
  call.Ok();
}

extern "C" VXQ_API void SetLevel(int32_t ch, int32_t level) {
  ApiCall call(ChLine(ch), "<API> SetLevel(%ld, %ld): ", long(ch), long(level));
  // Out of the table: only the warning, whatever state the driver is in.
  if (level < 0 || level > kMaxLevel) {
    call.Finish(" warning: parameter out of range [0..10]! level=%ld", long(level));
    return;
  }
  ChannelRecord* r = VoiceDetectChannel(call, ch);
  if (r == nullptr) return;
  Outcome(call, SetBargeInSens(r, kLevelSensitivity[level]) != 0);
}

extern "C" VXQ_API uint32_t DetectSound(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> DetectSound(%ld): ", long(ch));
  ChannelRecord* r = VoiceDetectChannel(call, ch);
  if (r == nullptr) return 1;
  return call.ReturnUInt(GetNoSoundFlag(r) == 0 ? 1 : 0);
}

// ---- The tone analyser ----

extern "C" VXQ_API void SetPickSens(int32_t level) {
  ApiCall call(PlainLine(), "<API> SetPickSens(%ld): ", long(level));
  if (!call.CheckOpen()) return;
  SetMinVocZadEnergyAllCh(PickupEnergy(uint32_t(level)));
  call.Ok();
}

extern "C" VXQ_API uint32_t GetPickUp(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> GetPickUp(%ld): ", long(ch));
  ChannelRecord* r = ToneAnalyzeChannel(call, ch);
  if (r == nullptr) return 0;
  const uint32_t voice = UnderAnalyser([r] {
    switch (r->Tone.ToneAnalyzeResult) {
      case TONE_VOICE:
      case TONE_VOICE_F1:
      case TONE_VOICE_F2:
        ClearToneAnalyzeResult(r);
        return 1u;
      default:
        return 0u;
    }
  });
  return call.ReturnUInt(voice);
}

extern "C" VXQ_API uint32_t GetFax11(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> GetFax11(%ld): ", long(ch));
  ChannelRecord* r = ToneAnalyzeChannel(call, ch);
  if (r == nullptr) return 0;
  return call.ReturnUInt(UnderAnalyser([r] { return GetVocFxFlag(r, 1, 1) != 0 ? 1u : 0u; }));
}

extern "C" VXQ_API uint32_t GetFax21(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> GetFax21(%ld): ", long(ch));
  ChannelRecord* r = ToneAnalyzeChannel(call, ch);
  if (r == nullptr) return 0;
  return call.ReturnUInt(UnderAnalyser([r] { return GetVocFxFlag(r, 2, 1) != 0 ? 1u : 0u; }));
}

extern "C" VXQ_API uint32_t ToneCheck(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> ToneCheck(%ld): ", long(ch));
  ChannelRecord* r = ToneAnalyzeChannel(call, ch);
  if (r == nullptr) return 4;
  const uint32_t tone = UnderAnalyser([r] {
    switch (r->Tone.ToneAnalyzeResult) {
      case TONE_BUSY:
        return 1u;
      case TONE_DIAL:
        return 2u;
      case TONE_RINGBACK:
        return 3u;
      default:
        return 4u;
    }
  });
  return call.ReturnUInt(tone);
}

extern "C" VXQ_API uint32_t GetBusyLen(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> GetBusyLen(%ld): ", long(ch));
  ChannelRecord* r = ToneAnalyzeChannel(call, ch);
  if (r == nullptr) return 0;
  return call.ReturnUInt(UnderAnalyser([r] { return uint32_t(GetBusyToneLen(r)); }));
}

// ---- The board's power amplifier ----

extern "C" VXQ_API void SetVolume(int32_t board, int32_t volume) {
  ApiCall call(PlainLine(), "<API> SetVolume(%ld, %ld): ", long(board), long(volume));
  if (!call.CheckOpen() || !call.CheckBoard(board)) return;
  BoardRecord& b = BoardTable[board];
  if (b.ChArray == nullptr || b.ChCount == 0) return;
  ChannelRecord* first = &b.ChArray[0];
  // A board without the amplifier is left alone, silently.
  if (CheckPowerAmpOp(first, 0) == 0) return;
  if (SetPowerAmpVolume(first, volume) == 0) call.Ok();  // a refusal writes its own line
}
