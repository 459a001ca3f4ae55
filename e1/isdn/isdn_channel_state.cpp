// The ISDN channels' call state: the module keeps the call, the channel's
// state mirrors what its circuit reports, and each reported state switches
// the channel's DTMF reception, voice detection, tone analysis and
// answering-machine detection as the call goes on.
#include "e1/isdn/isdn_channel_state.h"

#include <cstdint>

#include "board/ch_operation_lock.h"
#include "callctl/call_model.h"
#include "e1/isdn/isdn_binding.h"
#include "e1/isdn/isdn_channel.h"
#include "e1/isdn/isdn_events.h"
#include "e1/isdn/isdn_link_layer.h"
#include "frame/config/system_config.h"
#include "frame/events/app_events.h"
#include "frame/tables/app_channel_map.h"
#include "frame/tables/board_table.h"
#include "frame/tables/channel_record.h"
#include "frame/tables/shared_word.h"
#include "signal/amd.h"
#include "signal/dtmf_rx.h"
#include "signal/echo_canceller.h"
#include "signal/tone_analyser.h"
#include "signal/tone_control.h"
#include "signal/voice_detect.h"
#include "voice/play_engine.h"

namespace vxq {
namespace {

constexpr uint32_t kEvtCircuitState = 24;
constexpr uint32_t kEvtDialState = 25;
constexpr int32_t kStateOffered = 89;
constexpr uint32_t kReasonInBand = PEND_WaitBckStpMsg;    // the application decides: media stay on
constexpr uint32_t kReasonDialFailed = PEND_AutoDialFailed;
constexpr uint16_t kFailureNumberUnknown = 61;          // cause word 1
constexpr uint16_t kFailureCauseBase = 100;
constexpr uint32_t kProgressProceeding = 4;  // outgoing-progress word in 86
constexpr uint32_t kProgressAlerting = 5;    // and in 9

bool HasToneAnalyzer(ChannelRecord* ch) { return ch->Tone.ToneAnalyzeCap != 0; }

void ToneStart(ChannelRecord* ch) {
  if (!HasToneAnalyzer(ch) || ToneAnalysisRunning(ch) != 0) return;
  ClearToneAnalyzeResult(ch);
  StartToneAnalyze(ch, 0);
}

void Dtmf(ChannelRecord* ch, uint32_t on) {
  if (ch->RxDtmf.RcvOnIdle == 0) EnableRxDtmf(ch, on);
}

void Detect(ChannelRecord* ch, uint32_t on) {
  if (ch->VoiceDetect.DetectOnIdle == 0) SwitchVoiceDetect(ch, on);
}

// What a newly reported state switches before the state is set.
void StateActions(ChannelRecord* ch, uint32_t state, void* data) {
  CallDataBlock& b = *ch->CallData;
  switch (state) {
    case S_CALL_STANDBY:
      ch->Amd.AmdEnabled = 0;
      break;
    case S_CALL_RINGING:
    case kStateOffered:
      Dtmf(ch, 1);
      Detect(ch, 1);
      break;
    case S_CALL_TALKING:
      ToneStart(ch);
      // Once per call: a second answer without an idle between does not restart it.
      if (HasToneAnalyzer(ch) && ch->Amd.AmdEnabled == 0) {
        ch->Amd.AmdEnabled = 1;
        ClearAmdResult(ch);
        StartAmd(ch);
      }
      Dtmf(ch, 1);
      Detect(ch, 1);
      break;
    case S_CALL_PENDING: {
      if (ReadChState(b) == S_CALL_PENDING) break;  // the first reason stays
      const uint32_t reason = uint32_t(reinterpret_cast<uintptr_t>(data));
      StoreShared<uint32_t>(b.PendingReason, reason);
      if (reason == kReasonInBand) break;  // the far end's announcement may still be heard
      if (reason == kReasonDialFailed) b.AutoDialFailureReason = ATDL_WaitRemotePickupTimeout;
      Dtmf(ch, 0);
      Detect(ch, 0);
      StopChannelMedia(ch);
      break;
    }
    case S_CALL_WAIT_REMOTE_PICKUP:
      Dtmf(ch, 1);
      StoreShared(b.IsdnOutProgress, kProgressAlerting);
      break;
    case S_ISDN_OUT_PLS_APPEND_NO:
      ToneStart(ch);
      Dtmf(ch, 1);
      Detect(ch, 1);
      break;
    case S_ISDN_IN_WAIT_TALK:
      ToneStart(ch);
      break;
    case S_ISDN_OUT_WAIT_ALERT:
      ToneStart(ch);
      Dtmf(ch, 1);
      Detect(ch, 1);
      StoreShared(b.IsdnOutProgress, kProgressProceeding);
      break;
    default:
      break;
  }
}

bool OnSpyBoard(int32_t board) { return board >= 0 && board < kMaxBoards && BoardTable[board].SpyFlag != 0; }

// Set-up of an ISDN channel, the same on both sides.
void InitIsdnCh(ChannelRecord* ch, uint32_t withConfig) {
  EnableRxDtmf(ch, ch->RxDtmf.RcvOnIdle);
  ClearRxDtmfBuf(ch);
  CallDataBlock& b = *ch->CallData;
  StoreShared<uint16_t>(b.ChState, S_CALL_UNAVAILABLE);  // until the circuit reports its link up
  SetStateTicks(b, 0);
  b.IsdnHangupCause = 0;
  b.IsdnWords[0] = b.IsdnWords[1] = 0;
  if (withConfig == 0) return;
  b.IsdnSubAddress[0] = '\0';
  b.IsdnSubAddressLen = 0;
  const AppChRecord* app = ch->AppCh >= 0 && ch->AppCh < TotalAppCh ? &AppChTable[ch->AppCh] : nullptr;
  const char* id = app != nullptr && app->PcmLink >= 0 && app->PcmLink < kMaxPcm ? IsdnCalloutCallerIds[app->PcmLink] : "";
  for (size_t i = 0; i < sizeof b.IsdnTxCallerId; ++i) {
    b.IsdnTxCallerId[i] = i + 1 < sizeof b.IsdnTxCallerId ? id[i] : '\0';
    if (id[i] == '\0') break;
  }
}

}  // namespace

ChannelRecord* IsdnChannelOf(int32_t link, int32_t ts) {
  if (link < 0 || ts < 0 || ts >= kPcmTimeslots) return nullptr;
  for (int32_t p = 0; p < TotalPcm; ++p) {
    const PcmLinkRecord& r = PcmLinkTable[p];
    if (r.IsdnLink != link) continue;
    const int32_t boardCh = r.TsToBoardCh[ts];
    return boardCh < 0 ? nullptr : BoardChannel(r.Board, boardCh);
  }
  return nullptr;
}

int32_t GetIsdnLinkOfCh(uint32_t side, int32_t appCh) {
  if (side > 1 || appCh < 0 || appCh >= TotalAppCh) return -1;
  const AppChRecord& app = AppChTable[appCh];
  const PcmLinkRecord* r = PcmAt(app.PcmLink);
  if (r == nullptr || OnSpyBoard(r->Board)) return -1;
  return r->IsdnLink;
}

void IsdnSetChState(ChannelRecord* ch, uint32_t state) {
  CallDataBlock& b = *ch->CallData;
  const uint32_t old = ReadChState(b);
  if (old == state) return;
  if (state == S_CALL_STANDBY && AutoClearCallerIdBufOnHangup != 0) {
    b.RxPhoNumLen = 0;
    b.FirstPhoNumLen = 0;
    b.CallerIdLen = 0;
    b.RawCallerIdLen = 0;
  }
  SetStateTicks(b, 0);
  StoreShared<uint16_t>(b.ChState, uint16_t(state));
  if (EventOutputOn()) PostEvent(E_CHG_ChState, ch->AppCh, (old << 16) | (state & 0xFFFF));
  const EchoCancellerBlock& echo = ch->EchoCanceller;
  if (echo.EchoAutoSwitch == 0) return;
  if (state == S_CALL_TALKING && echo.EchoHwState != 0 && echo.EchoFaxTalk == 0) SetEchoCanceller(ch, 1);
  if (state == S_CALL_STANDBY && echo.EchoHwState != 0) SetEchoCanceller(ch, 0);
}

void InitIsdnUserCh(ChannelRecord* ch, uint32_t withConfig) { InitIsdnCh(ch, withConfig); }
void InitIsdnNetCh(ChannelRecord* ch, uint32_t withConfig) { InitIsdnCh(ch, withConfig); }

int32_t Dss1EvtHandler(int32_t link, int32_t ts, int32_t event, int32_t param, void* data) {
  ChannelRecord* ch = IsdnChannelOf(link, ts);
  if (ch == nullptr || ch->CallData == nullptr) return -1;
  switch (uint32_t(event)) {
    case kEvtCircuitState: {
      if (param == -1) break;
      // As the other call machines: the tone analyser's reports read the
      // same blocks under this lock.
      plat::CriticalSectionGuard hold(ChOperationLock);
      StateActions(ch, uint32_t(param), data);
      IsdnSetChState(ch, uint32_t(param));
      break;
    }
    case kEvtDialState:
      if (param == -1) break;
      SetAutoDialState(ch, uint16_t(param & 0xFFFF));
      if (param == DIAL_FAILURE && data != nullptr) {
        const uint16_t cause = *static_cast<const uint16_t*>(data);
        ch->CallData->AutoDialFailureReason = cause == 1 ? kFailureNumberUnknown : uint16_t(cause + kFailureCauseBase);
      }
      break;
    default:
      break;
  }
  return 0;
}

}  // namespace vxq
