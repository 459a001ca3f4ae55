// The call-control exports: each reads the channel's type and hands the
// request to that kind's call module. Kinds without a module are refused.
#include <cstring>

#include "board/ch_operation_lock.h"
#include "callctl/analog_trunk.h"
#include "callctl/call_model.h"
#include "callctl/em_channel.h"
#include "callctl/export_branch.h"
#include "callctl/hook_switch.h"
#include "e1/isdn/isdn_channel_ops.h"
#include "e1/isdn/isdn_link_layer.h"
#include "e1/ss1/ss1_channel_ops.h"
#include "e1/ss1/ss1_config.h"
#include "frame/api/api_call.h"
#include "frame/api/last_error.h"
#include "frame/config/debug_config.h"
#include "frame/config/system_config.h"
#include "frame/tables/app_channel_map.h"
#include "frame/tables/channel_record.h"
#include "frame/tables/shared_word.h"
#include "ip/ip_call_seams.h"
#include "monitor/monitor_seams.h"
#include "monitor/spy_frame_path.h"
#include "monitor/spy_tables.h"
#include "platform/format.h"
#include "signal/dtmf_tx.h"
#include "signal/tone_control.h"
#include "signal/voice_detect.h"
#include "ss7/isup/isup_channel_ops.h"
#include "ss7/isup/isup_tables.h"
#include "ss7/tup/tup_config.h"
#include "ss7/tup/tup_ops.h"
#include "ss7/tup/tup_tables.h"
#include "vxq_j8/callctl_api.h"

namespace vxq {

namespace {

constexpr size_t kDialStringMax = sizeof(CallDataBlock::DialString) - 1;  // 49
// A received number and its terminator stay inside the 51-byte field.
constexpr int32_t kRxNumberMax = int32_t(sizeof(CallDataBlock::RxPhoNum)) - 1;
constexpr uint32_t kMaxDefaultAnswerTicks = 0xFFFF;

bool IsIsdn(const ChannelRecord* r) { return r->ChType == ISDN_USER_CH || r->ChType == ISDN_NET_CH; }
int32_t ClampLen(int32_t len) { return len < 0 ? 0 : (len > kRxNumberMax ? kRxNumberMax : len); }

void ClearDialString(ChannelRecord* r) { std::memset(r->CallData->DialString, 0, sizeof r->CallData->DialString); }

int32_t PickupBranch(ApiCall& call, ChannelRecord* r, int32_t ch) {
  switch (r->ChType) {
    case ANALOG_CH:
      return AnalogPickup(r) != 0 ? call.Ok() : call.ReturnError();
    case SS1_CH:
      return BranchDone(call, Ss1Pickup(r));
    case TUP_CH:
      if (NoCircuit(r)) return -1;
      if (CheckAutoHandleTup(ch) == 0) return -1;
      return BranchDone(call, TupPickup(r));
    case ISDN_USER_CH:
    case ISDN_NET_CH:
      if (CheckIsdnApiOpen(ch) == 0) return -1;
      return BranchDone(call, IsdnPickup(IsdnSide(r), ch));
    case ISUP_CH:
      if (NoCircuit(r)) return -1;
      return BranchDone(call, IsupPickup(r));
    case EM_CH:
      return BranchDone(call, EmPickup(r));
    case H323_CH:
      return BranchDone(call, H323Pickup(r));
    case SIP_CH:
      return BranchDone(call, SipPickup(r));
    case HOOKSWITCH_CH:
      return HookSwitchPickup(r) != 0 ? call.Ok() : call.ReturnError();
    default:
      return call.Fail(ERR_NOT_SUPPORTED, "Error: Operation not supported! ch=%d", ch);
  }
}

int32_t HangupBranch(ApiCall& call, ChannelRecord* r, int32_t ch) {
  switch (r->ChType) {
    case ANALOG_CH:
      return AnalogHangup(r) != 0 ? call.Ok() : call.ReturnError();
    case SS1_CH:
      return BranchDone(call, Ss1Hangup(r));
    case TUP_CH:
      if (NoCircuit(r)) return -1;
      if (CheckAutoHandleTup(ch) == 0) return -1;
      return BranchDone(call, TupHangup(r));
    case ISDN_USER_CH:
    case ISDN_NET_CH:
      if (CheckIsdnApiOpen(ch) == 0) return -1;
      return BranchDone(call, IsdnHangup(IsdnSide(r), ch));
    case ISUP_CH:
      if (NoCircuit(r)) return -1;
      return BranchDone(call, IsupHangup(r));
    case EM_CH:
      return BranchDone(call, EmHangup(r));
    case H323_CH:
      return BranchDone(call, H323Hangup(r, 0));
    case SIP_CH:
      return BranchDone(call, SipHangup(r));
    case HOOKSWITCH_CH:
      return HookSwitchHangup(r) != 0 ? call.Ok() : call.ReturnError();
    default:
      return call.Fail(ERR_NOT_SUPPORTED, "Error: Operation not supported! ch=%d", ch);
  }
}

// The number checks shared by both autodial exports; true when it may be dialled.
bool CheckDialNumber(ApiCall& call, int32_t ch, const char* number) {
  if (number == nullptr) {
    call.Fail(ERR_PARAM, "error  Phone numbe is NULL(ch=%d)", ch);
    return false;
  }
  const size_t len = std::strlen(number);
  if (len == 0 || len > kDialStringMax) {
    call.Fail(ERR_PARAM, "error length of Phone number=%d", int(len));
    return false;
  }
  return true;
}

int32_t AnalogDial(ApiCall& call, ChannelRecord* r, const char* number) {
  if (CheckTxFlashChars(r, number, uint32_t(std::strlen(number))) == 0) return call.ReturnError();
  return AnalogAutoDial(r, number) == 0 ? call.Ok() : call.ReturnError();
}

int32_t Ss1Dial(ApiCall& call, ChannelRecord* r, const char* number) {
  if (CheckSs1CallOut(r) == 0) return call.ReturnError();
  return BranchDone(call, Ss1AutoDial(r, number));
}

// Digits appended on an analog trunk: sent at once while dialling, else kept
// for the dial tone. Either way they must fit where they go.
int32_t AnalogAppend(ApiCall& call, ChannelRecord* r, const char* number) {
  const size_t len = std::strlen(number);
  if (CheckTxFlashChars(r, number, uint32_t(len)) == 0) return call.ReturnError();
  plat::CriticalSectionGuard hold(ChOperationLock);
  CallDataBlock& b = *r->CallData;
  const uint16_t state = ReadChState(b);
  if (state == S_CALL_ANALOG_TXPHONUM || state == S_CALL_ANALOG_WAITDIALRESULT) {
    if (len > GetTxDtmfBufFree(r)) return call.Fail(ERR_PARAM, "error length of Phone number=%d", int(len));
    ClearToneAnalyzeResult(r);
    CloseToneAnalyze(r, 0);
    AppendTxDtmf(r, number);
    StartPickupAnalyze(r);
    return call.Ok();
  }
  const size_t held = strnlen(b.DialString, sizeof b.DialString);
  if (held + len > kDialStringMax) return call.Fail(ERR_PARAM, "error length of Phone number=%d", int(held + len));
  std::memcpy(b.DialString + held, number, len + 1);
  return call.Ok();
}

// "return=%d" or "return=%d:  received ...=%s" for the number forms.
int32_t NumberResult(ApiCall& call, int32_t len, const char* number, const char* what) {
  if (len < 1) return call.ReturnInt(len);
  call.Finish("return=%d:  received %s=%s", len, what, number);
  return len;
}

// The stored number, terminated inside its field.
char* TerminatedNumber(char* field, int32_t& len) {
  len = ClampLen(len);
  field[len] = '\0';
  return field;
}

// On a monitoring board the state of the monitored circuit that carries the
// channel, when there is one; else false and the channel's own state counts.
bool MonitoredState(const ChannelRecord* r, int32_t ch, int32_t* state) {
  if (BoardTable[r->Board].SpyFlag == 0 || AppChTable == nullptr) return false;
  const int32_t pcm = AppChTable[ch].PcmLink;
  if (pcm == -1) return false;
  const int32_t spyPcm = GetSpyPcmOfPcm(pcm);
  if (spyPcm < 0) return false;
  const int32_t cic = FindSpyCicOfCh(spyPcm, ch);
  if (cic < 0 || CheckSpyCic(cic) == 0) return false;
  *state = GetSpyCicState(cic);
  return true;
}

int32_t FindIdleAnalogCh() {
  for (int32_t b = 0; b < TotalBoards && b < kMaxBoards; ++b) {
    BoardRecord& board = BoardTable[b];
    if (board.BoardState.load(std::memory_order_acquire) != BOARD_USABLE || board.ChArray == nullptr) continue;
    for (uint32_t i = 0; i < board.ChCount; ++i) {
      const ChannelRecord& r = board.ChArray[i];
      if (r.ChType == ANALOG_CH && ReadChState(*r.CallData) == S_CALL_STANDBY && r.AppCh >= 0) return r.AppCh;
    }
  }
  return -1;
}

int32_t SearchIdle(uint16_t flags, uint32_t value) {
  int32_t hit = -1;
  auto found = [&hit](int32_t ch) {
    if (ch >= 0) hit = ch;
    return ch >= 0;
  };
  if (IsupOpsEnabled() != 0) {
    if ((flags & SEARCH_SS7_PCM) && found(IsupCircuitAppCh(IsupSearchIdleCallOutCh(4, value)))) return hit;
    if ((flags & SEARCH_ISUP_ROUTE) && found(IsupCircuitAppCh(IsupSearchIdleCallOutCh(3, value)))) return hit;
    if ((flags & SEARCH_ISUP_ANY) && found(IsupCircuitAppCh(IsupSearchIdleCallOutCh(2, 0)))) return hit;
  }
  if (TupOpsEnabled() != 0) {
    if ((flags & SEARCH_SS7_PCM) && found(TupCircuitAppCh(TupSearchIdleCallOutCh(4, value)))) return hit;
    if ((flags & SEARCH_TUP_ROUTE) && found(TupCircuitAppCh(TupSearchIdleCallOutCh(3, value)))) return hit;
    if ((flags & SEARCH_TUP_ANY) && found(TupCircuitAppCh(TupSearchIdleCallOutCh(2, 0)))) return hit;
  }
  if (IsdnApiOpen() != 0) {
    if ((flags & SEARCH_ISDN_PCM) &&
        (found(IsdnSearchIdleCallOutCh(0, int32_t(value))) || found(IsdnSearchIdleCallOutCh(1, int32_t(value))))) {
      return hit;
    }
    if ((flags & SEARCH_ISDN_NET_ANY) && found(IsdnSearchIdleCallOutCh(1, -1))) return hit;
    if ((flags & SEARCH_ISDN_USER_ANY) && found(IsdnSearchIdleCallOutCh(0, -1))) return hit;
  }
  if ((flags & SEARCH_SS1_CH) && found(Ss1SearchIdleCallOutCh(value))) return hit;
  if ((flags & SEARCH_H323_CH) && found(H323SearchIdleCallOutCh(value))) return hit;
  if ((flags & SEARCH_SIP_CH) && found(SipSearchIdleCallOutCh(value))) return hit;
  if ((flags & SEARCH_ANALOG_CH) && found(FindIdleAnalogCh())) return hit;
  return -1;
}

}  // namespace

}  // namespace vxq

using namespace vxq;

extern "C" VXQ_API int32_t TqmPickup(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmPickup(%d): ", ch);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  return PickupBranch(call, AppChannel(ch), ch);
}

extern "C" VXQ_API int32_t TqmPickupANX(int32_t ch, int32_t mode) {
  ApiCall call(ChLine(ch), "<API> TqmPickupANX(%d, %d): ", ch, mode);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  ChannelRecord* r = AppChannel(ch);
  switch (r->ChType) {
    case ANALOG_CH:
    case SS1_CH:
    case ISDN_USER_CH:
    case ISDN_NET_CH:
      return PickupBranch(call, r, ch);
    case TUP_CH:
      if (NoCircuit(r) || CheckAutoHandleTup(ch) == 0) return -1;
      return BranchDone(call, TupPickupAnx(r, mode));
    case ISUP_CH:
      if (NoCircuit(r)) return -1;
      return BranchDone(call, IsupPickupAnx(r, mode));
    default:
      return call.Fail(ERR_NOT_SUPPORTED, "Error: Operation not supported! ch=%d", ch);
  }
}

extern "C" VXQ_API int32_t TqmHangup(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmHangup(%d): ", ch);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  return HangupBranch(call, AppChannel(ch), ch);
}

extern "C" VXQ_API int32_t TqmHangupEx(int32_t ch, uint8_t cause) {
  ApiCall call(ChLine(ch), "<API> TqmHangupEx(%d, %x): ", ch, unsigned(cause));
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  ChannelRecord* r = AppChannel(ch);
  switch (r->ChType) {
    case ANALOG_CH:
    case SS1_CH:
    case TUP_CH:
    case ISDN_USER_CH:
    case ISDN_NET_CH:
      return HangupBranch(call, r, ch);
    case ISUP_CH:
      if (NoCircuit(r)) return -1;
      return BranchDone(call, IsupHangupEx(r, cause));
    default:
      return call.Fail(ERR_NOT_SUPPORTED, "Error: Operation not supported! ch=%d", ch);
  }
}

extern "C" VXQ_API int32_t TqmAutoDial(int32_t ch, const char* number) {
  ApiCall call(ChLine(ch), "<API> TqmAutoDial(%d, %s): ", ch, number != nullptr ? number : "(null)");
  if (!call.CheckOpen() || !call.CheckCh(ch) || !CheckDialNumber(call, ch, number)) return -1;
  ChannelRecord* r = AppChannel(ch);
  // Analog and E&M trunks clear it themselves, under their lock, once the
  // dial is accepted: a refused dial must not wipe the number of one under way.
  if (r->ChType != ANALOG_CH && r->ChType != EM_CH) ClearDialString(r);
  switch (r->ChType) {
    case ANALOG_CH:
      return AnalogDial(call, r, number);
    case SS1_CH:
      return Ss1Dial(call, r, number);
    case TUP_CH:
      if (NoCircuit(r) || CheckAutoHandleTup(ch) == 0) return -1;
      return BranchDone(call, TupAutoDial(r, number));
    case ISDN_USER_CH:
    case ISDN_NET_CH:
      if (CheckIsdnApiOpen(ch) == 0) return -1;
      return BranchDone(call, IsdnAutoDial(IsdnSide(r), ch, number));
    case ISUP_CH:
      if (NoCircuit(r)) return -1;
      return BranchDone(call, IsupAutoDial(r, number));
    case EM_CH:  // a refusal has written its own error line
      return EmAutoDial(r, number) == 0 ? call.Ok() : -1;
    case H323_CH:
      return BranchDone(call, H323AutoDial(r, number));
    case SIP_CH:
      return BranchDone(call, SipAutoDial(r, number));
    default:
      return call.Fail(ERR_NOT_SUPPORTED, "Error: Operation not supported! ch=%d", ch);
  }
}

extern "C" VXQ_API int32_t TqmAutoDialEx(int32_t ch, const char* number, uint16_t value) {
  ApiCall call(ChLine(ch), "<API> TqmAutoDialEx(%d, %s, %d): ", ch, number != nullptr ? number : "(null)", value);
  if (!call.CheckOpen() || !call.CheckCh(ch) || !CheckDialNumber(call, ch, number)) return -1;
  ChannelRecord* r = AppChannel(ch);
  if (r->ChType != ANALOG_CH) ClearDialString(r);  // the analog trunk clears it once the dial is accepted
  switch (r->ChType) {
    case ANALOG_CH:
      return AnalogDial(call, r, number);
    case SS1_CH:
      return Ss1Dial(call, r, number);
    case TUP_CH:
      if (NoCircuit(r) || CheckAutoHandleTup(ch) == 0) return -1;
      return BranchDone(call, TupAutoDialEx(r, number, value));
    case ISDN_USER_CH:
    case ISDN_NET_CH:
      if (CheckIsdnApiOpen(ch) == 0) return -1;
      return BranchDone(call, IsdnAutoDial(IsdnSide(r), ch, number));
    case ISUP_CH:
      if (NoCircuit(r)) return -1;
      return BranchDone(call, IsupAutoDial(r, number));
    default:
      return call.Fail(ERR_NOT_SUPPORTED, "Error: Operation not supported! ch=%d", ch);
  }
}

extern "C" VXQ_API int32_t TqmAppendPhoNum(int32_t ch, const char* number) {
  ApiCall call(ChLine(ch), "<API> TqmAppendPhoNum(%d, %s): ", ch, number != nullptr ? number : "(null)");
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  if (number == nullptr) return call.Fail(ERR_PARAM, "error  Phone numbe is NULL(ch=%d)", ch);
  ChannelRecord* r = AppChannel(ch);
  switch (r->ChType) {
    case ANALOG_CH:
      return AnalogAppend(call, r, number);
    case SS1_CH:
      if (CheckSs1CallOut(r) == 0) return call.ReturnError();
      return Ss1AppendPhoNum(r, number) == 0 ? -1 : call.Ok();
    case TUP_CH:
      if (NoCircuit(r) || CheckAutoHandleTup(ch) == 0) return -1;
      return TupAppendPhoNum(r, number) == 0 ? -1 : call.Ok();
    case ISDN_USER_CH:
    case ISDN_NET_CH:
      if (CheckIsdnApiOpen(ch) == 0) return -1;
      return BranchDone(call, IsdnAppendPhoNum(IsdnSide(r), ch, number));
    case ISUP_CH:
      if (NoCircuit(r)) return -1;
      return IsupAppendPhoNum(r, number) == 0 ? -1 : call.Ok();
    default:
      return call.Fail(ERR_NOT_SUPPORTED, "Error: Operation not supported! ch=%d", ch);
  }
}

extern "C" VXQ_API int32_t TqmGetPhoNumLen(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmGetPhoNumLen(%d): ", ch);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  ChannelRecord* r = AppChannel(ch);
  CallDataBlock& b = *r->CallData;
  if (IsIsdn(r)) {
    const int32_t len = IsdnGetPhoNumLen(IsdnSide(r), ch);
    if (len == -1) return call.ReturnError();
    b.RxPhoNumLen = len;
  } else if (r->ChType == SIP_CH) {
    const int32_t len = SipGetPhoNumLen(r);
    if (len == -1) return call.ReturnError();
    b.RxPhoNumLen = len;
  }
  return call.ReturnInt(ClampLen(b.RxPhoNumLen));
}

extern "C" VXQ_API int32_t TqmGetPhoNumStr(int32_t ch, char* buffer) {
  ApiCall call(ChLine(ch), "<API> TqmGetPhoNumStr(%d, 0x%08lx): ", ch,
               static_cast<unsigned long>(reinterpret_cast<uintptr_t>(buffer)));
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  if (buffer == nullptr) return call.Fail(ERR_PARAM, "buffer must not be NULL!");
  ChannelRecord* r = AppChannel(ch);
  CallDataBlock& b = *r->CallData;
  int32_t len;
  if (IsIsdn(r) || r->ChType == H323_CH || r->ChType == SIP_CH) {
    len = IsIsdn(r) ? IsdnGetPhoNumStr(IsdnSide(r), ch, buffer)
                    : (r->ChType == H323_CH ? H323GetPhoNumStr(r, buffer) : SipGetPhoNumStr(r, buffer));
    if (len == -1) return call.ReturnError();
    b.RxPhoNumLen = len;
    return NumberResult(call, len, buffer, "phone-number");
  }
  len = ClampLen(b.RxPhoNumLen);
  std::memcpy(buffer, b.RxPhoNum, size_t(len));
  buffer[len] = '\0';
  return NumberResult(call, len, buffer, "phone-number");
}

extern "C" VXQ_API char* TqmGetPhoNumStrA(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmGetPhoNumStrA(%d): ", ch);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return nullptr;
  ChannelRecord* r = AppChannel(ch);
  CallDataBlock& b = *r->CallData;
  if (IsIsdn(r)) {
    char fresh[256] = "";
    const int32_t len = IsdnGetPhoNumStr(IsdnSide(r), ch, fresh);
    if (len >= 0) {
      b.RxPhoNumLen = ClampLen(len);
      std::memcpy(b.RxPhoNum, fresh, size_t(b.RxPhoNumLen));
    }
  }
  int32_t len = b.RxPhoNumLen;
  char* text = TerminatedNumber(b.RxPhoNum, len);
  NumberResult(call, len, text, "phone-number");
  return text;
}

extern "C" VXQ_API int32_t TqmGet1stPhoNumLen(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmGet1stPhoNumLen(%d): ", ch);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  ChannelRecord* r = AppChannel(ch);
  CallDataBlock& b = *r->CallData;
  if (IsIsdn(r)) {
    char fresh[256] = "";
    const int32_t len = IsdnGet1stPhoNum(IsdnSide(r), ch, fresh);
    if (len == -1) return call.ReturnError();
    b.FirstPhoNumLen = uint32_t(len);
  }
  return call.ReturnInt(ClampLen(int32_t(b.FirstPhoNumLen)));
}

extern "C" VXQ_API int32_t TqmGet1stPhoNumStr(int32_t ch, char* buffer) {
  ApiCall call(ChLine(ch), "<API> TqmGet1stPhoNumStr(%d, 0x%08lx): ", ch,
               static_cast<unsigned long>(reinterpret_cast<uintptr_t>(buffer)));
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  if (buffer == nullptr) return call.Fail(ERR_PARAM, "buffer must not be NULL!");
  ChannelRecord* r = AppChannel(ch);
  CallDataBlock& b = *r->CallData;
  if (IsIsdn(r)) {
    const int32_t len = IsdnGet1stPhoNum(IsdnSide(r), ch, buffer);
    if (len == -1) return call.ReturnError();
    return NumberResult(call, len, buffer, "first phone-number");
  }
  const int32_t len = ClampLen(int32_t(b.FirstPhoNumLen));
  std::memcpy(buffer, b.FirstPhoNum, size_t(len));
  buffer[len] = '\0';
  return NumberResult(call, len, buffer, "first phone-number");
}

extern "C" VXQ_API char* TqmGet1stPhoNumStrA(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmGet1stPhoNumStrA(%d): ", ch);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return nullptr;
  ChannelRecord* r = AppChannel(ch);
  CallDataBlock& b = *r->CallData;
  if (IsIsdn(r)) {
    char fresh[256] = "";
    const int32_t len = IsdnGet1stPhoNum(IsdnSide(r), ch, fresh);
    if (len >= 0) {
      b.FirstPhoNumLen = uint32_t(ClampLen(len));
      std::memcpy(b.FirstPhoNum, fresh, b.FirstPhoNumLen);
    }
  }
  int32_t len = ClampLen(int32_t(b.FirstPhoNumLen));
  char* text = TerminatedNumber(b.FirstPhoNum, len);
  NumberResult(call, len, text, "first phone-number");
  return text;
}

extern "C" VXQ_API int32_t TqmGetChState(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmGetChState(%d): ", ch);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  const ChannelRecord* r = AppChannel(ch);
  int32_t monitored = 0;
  if (MonitoredState(r, ch, &monitored)) return monitored;  // without a result line
  const int32_t state = GetChState(r);
  if (call.Logging()) {
    char name[kCallNameSize];
    ChStateName(uint32_t(state), name);
    if (state == S_CALL_PENDING) {
      const uint32_t reason = LoadShared(r->CallData->PendingReason);
      call.Finish("return=(%d)%s  Reason=(%d)%s", state, name, int(reason), PendingReasonName(reason));
    } else {
      call.Finish("return=(%d)%s", state, name);
    }
  }
  return state;
}

extern "C" VXQ_API int32_t TqmGetChStateKeepTime(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmGetChStateKeepTime(%d): ", ch);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  ChannelRecord* r = AppChannel(ch);
  int32_t ms;
  if (IsIsdn(r)) {
    ms = IsdnGetChStateKeepTime(IsdnSide(r), ch);
    if (ms == -1) return call.ReturnError();
  } else if (r->ChType == H323_CH || r->ChType == SIP_CH || r->ChType == MEDIA_CH) {
    return call.Fail(ERR_NOT_SUPPORTED, "IP Channel Not Supported!");
  } else {
    ms = int32_t(ReadStateTicks(*r->CallData) * TickMs());
  }
  // Polled often: its line only when asked for.
  if (Mask_TqmGetChStateKeepTime != 0) call.Finish("return=%u", unsigned(ms));
  return ms;
}

extern "C" VXQ_API int32_t TqmGetPendingReason(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmGetPendingReason(%d): ", ch);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  ChannelRecord* r = AppChannel(ch);
  CallDataBlock& b = *r->CallData;
  if (ReadChState(b) != S_CALL_PENDING) return call.Fail(ERR_STATE, "channel is not in PENDING state!");
  if (r->ChType == SIP_CH) StoreShared<uint32_t>(b.PendingReason, SipGetPendingReason(r));
  const uint32_t reason = LoadShared(b.PendingReason);
  call.Finish("return=(%d)%s", int(reason), PendingReasonName(reason));
  return int32_t(reason);
}

extern "C" VXQ_API int32_t TqmChkAutoDial(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmChkAutoDial(%d): ", ch);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  ChannelRecord* r = AppChannel(ch);
  int32_t state = GetAutoDialState(r);
  if (r->ChType == SIP_CH) {
    state = SipChkAutoDial(r);
    if (state == -1) return call.ReturnError();
  }
  const uint32_t reason = LoadShared(r->CallData->AutoDialFailureReason);
  switch (state) {
    case DIAL_NO_DIALTONE:
    case DIAL_BUSYTONE:
    case DIAL_NOANSWER:
    case DIAL_FAILURE:
    case DIAL_INVALID_PHONUM:
      call.Finish("return=(%d)%s  Reason=(%d)%s", state, AutoDialStateName(uint32_t(state)), int(reason),
                  AutoDialFailureReasonName(reason));
      break;
    default:
      call.Finish("return=(%d)%s", state, AutoDialStateName(uint32_t(state)));
      break;
  }
  return state;
}

extern "C" VXQ_API int32_t TqmGetAutoDialFailureReason(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmGetAutoDialFailureReason(%d): ", ch);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  return call.ReturnInt(LoadShared(AppChannel(ch)->CallData->AutoDialFailureReason));
}

extern "C" VXQ_API int32_t TqmGetBlockReason(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmGetBlockReason(%d): ", ch);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  return call.ReturnInt(int32_t(AppChannel(ch)->CallData->BlockReason));
}

extern "C" VXQ_API int32_t TqmCheckActualPickup(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmCheckActualPickup(%d): ", ch);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  ChannelRecord* r = AppChannel(ch);
  if (r->ChType != ANALOG_CH) return call.Fail(ERR_NOT_SUPPORTED, "Operation not supported");
  return call.ReturnInt(r->Ring.ActualPickup != 0 ? 1 : 0);
}

extern "C" VXQ_API int32_t TqmSetPickupNow(int32_t ch, uint32_t flag) {
  ApiCall call(ChLine(ch), "<API> TqmSetPickupNow(%d, %d): ", ch, int(flag));
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  ChannelRecord* r = AppChannel(ch);
  if (r->ChType != ANALOG_CH) return call.Fail(ERR_NOT_SUPPORTED, "Operation not supported");
  r->Ring.PickupNow = flag;
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmSetKB(int32_t ch, uint8_t kb) {
  ApiCall call(ChLine(ch), "<API> TqmSetKB(%d, %d): ", ch, kb);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  ChannelRecord* r = AppChannel(ch);
  switch (r->ChType) {
    case SS1_CH:
      return Ss1SetKB(r, kb) > 0 ? call.Ok() : call.ReturnError();
    case TUP_CH:
      if (NoCircuit(r) || CheckAutoHandleTup(ch) == 0) return -1;
      r->CallData->KB = kb;
      return BranchDone(call, TupSetKB(r, kb));
    case ISDN_USER_CH:
    case ISDN_NET_CH:
      if (CheckIsdnApiOpen(ch) == 0) return -1;
      return BranchDone(call, IsdnSetKB(IsdnSide(r), ch, kb));
    case ISUP_CH:
      if (NoCircuit(r)) return -1;
      r->CallData->KB = kb;
      return BranchDone(call, IsupSetKB(r, kb));
    default:
      return call.Fail(ERR_NOT_SUPPORTED, "Operation not supported!");
  }
}

extern "C" VXQ_API int32_t TqmGetKB(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmGetKB(%d): ", ch);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  ChannelRecord* r = AppChannel(ch);
  if (IsIsdn(r)) return CheckIsdnApiOpen(ch) == 0 ? -1 : IsdnGetKB(IsdnSide(r), ch);
  return call.ReturnInt(r->CallData->KB);
}

extern "C" VXQ_API int32_t TqmSetKD(int32_t ch, uint8_t kd) {
  ApiCall call(ChLine(ch), "<API> TqmSetKD(%d, %d): ", ch, kd);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  AppChannel(ch)->CallData->KD = kd;
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmGetKD(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmGetKD(%d): ", ch);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  return call.ReturnInt(AppChannel(ch)->CallData->KD);
}

extern "C" VXQ_API int32_t TqmSetKA(int32_t ch, uint8_t ka) {
  ApiCall call(ChLine(ch), "<API> TqmSetKA(%d, %d): ", ch, ka);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  AppChannel(ch)->CallData->KA = ka;
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmGetKA(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmGetKA(%d): ", ch);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  return call.ReturnInt(AppChannel(ch)->CallData->KA);
}

extern "C" VXQ_API int32_t TqmEnableAutoSendKB(int32_t ch, uint32_t flag) {
  ApiCall call(ChLine(ch), "<API> TqmEnableAutoSendKB(%d, %d): ", ch, int(flag));
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  ChannelRecord* r = AppChannel(ch);
  int32_t result = 0;
  if (IsIsdn(r)) result = IsdnEnableAutoSendKB(IsdnSide(r), ch, flag);
  r->CallData->AutoSendKB = flag;
  return call.ReturnInt(result);
}

extern "C" VXQ_API int32_t TqmGetAutoSendKBFlag(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmGetAutoSendKBFlag(%d): ", ch);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  ChannelRecord* r = AppChannel(ch);
  if (IsIsdn(r)) return IsdnGetAutoSendKBFlag(IsdnSide(r), ch);
  return call.ReturnInt(int32_t(r->CallData->AutoSendKB));
}

extern "C" VXQ_API int32_t TqmSetTxCallerId(int32_t ch, const char* callerId) {
  ApiCall call(ChLine(ch), "<API> TqmSetTxCallerId(%d, %s): ", ch, callerId != nullptr ? callerId : "(null)");
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  if (callerId == nullptr) return call.Fail(ERR_PARAM, "callerID string is NULL!");
  if (std::strlen(callerId) >= 51) {
    return call.Fail(ERR_PARAM, "length of callerID string out of range! \"CallerId=%s\"", callerId);
  }
  ChannelRecord* r = AppChannel(ch);
  int32_t result;
  switch (r->ChType) {
    case SS1_CH:
      result = Ss1SetTxCallerId(r, callerId);
      break;
    case TUP_CH:
      if (NoCircuit(r) || CheckAutoHandleTup(ch) == 0) return -1;
      result = TupSetTxCallerId(r, callerId);
      break;
    case ISDN_USER_CH:
    case ISDN_NET_CH:
      if (CheckIsdnApiOpen(ch) == 0) return -1;
      result = IsdnSetTxCallerId(IsdnSide(r), ch, callerId);
      break;
    case ISUP_CH:
      if (NoCircuit(r)) return -1;
      result = IsupSetTxCallerId(r, callerId);
      break;
    case H323_CH:
      result = H323SetTxCallerId(r, callerId);
      break;
    case SIP_CH:
      result = SipSetTxCallerId(r, callerId);
      break;
    default:
      return call.Fail(ERR_NOT_SUPPORTED, "Operation not supported!");
  }
  return result == -1 ? call.ReturnError() : call.ReturnInt(result);
}

extern "C" VXQ_API int32_t TqmGetTxCallerId(int32_t ch, char* buffer) {
  ApiCall call(ChLine(ch), "<API> TqmGetTxCallerId(%d, 0x%08lx): ", ch,
               static_cast<unsigned long>(reinterpret_cast<uintptr_t>(buffer)));
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  if (buffer == nullptr) return call.Fail(ERR_PARAM, "buffer must not be NULL!");
  ChannelRecord* r = AppChannel(ch);
  int32_t result;
  switch (r->ChType) {
    case SS1_CH:
      result = Ss1GetTxCallerId(r, buffer);
      break;
    case TUP_CH:
      if (NoCircuit(r) || CheckAutoHandleTup(ch) == 0) return -1;
      result = TupGetTxCallerId(r, buffer);
      break;
    case ISDN_USER_CH:
    case ISDN_NET_CH:
      if (CheckIsdnApiOpen(ch) == 0) return -1;
      result = IsdnGetTxCallerId(IsdnSide(r), ch, buffer);
      break;
    case ISUP_CH:
      if (NoCircuit(r)) return -1;
      result = IsupGetTxCallerId(r, buffer);
      break;
    case H323_CH:
      result = H323GetTxCallerId(r, buffer);
      break;
    case SIP_CH:
      result = SipGetTxCallerId(r, buffer);
      break;
    default:
      buffer[0] = '\0';
      result = 0;
      break;
  }
  if (result == -1) return call.ReturnError();
  if (result > 0) {
    call.Finish("return=%d:  local caller-ID =%s", result, buffer);
    return result;
  }
  return call.ReturnInt(result);
}

extern "C" VXQ_API int32_t TqmSetAutoCallDirection(int32_t ch, uint32_t enable, uint32_t direction) {
  ApiCall call(ChLine(ch), "<API> TqmSetAutoCallDirection(%d, %d, %d): ", ch, int(enable), int(direction));
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  ChannelRecord* r = AppChannel(ch);
  switch (r->ChType) {
    case SS1_CH:
      return BranchDone(call, Ss1SetAutoCallDirection(r, enable, direction));
    case TUP_CH:
      if (NoCircuit(r) || CheckAutoHandleTup(ch) == 0) return -1;
      return BranchDone(call, TupSetAutoCallDirection(r, enable, direction));
    case ISDN_USER_CH:
    case ISDN_NET_CH:
      if (CheckIsdnApiOpen(ch) == 0) return -1;
      return BranchDone(call, IsdnSetAutoCallDirection(IsdnSide(r), ch, direction));
    case ISUP_CH:
      return NoCircuit(r) ? -1 : 0;
    case SIP_CH:
      return BranchDone(call, SipSetAutoCallDirection(r, direction));
    default:
      return call.Fail(ERR_NOT_SUPPORTED, "operation not supported! ch=%d", ch);
  }
}

extern "C" VXQ_API int32_t TqmGetAutoCallDirection(int32_t ch, uint32_t* direction) {
  ApiCall call(ChLine(ch), "<API> TqmGetAutoCallDirection(%d, 0x%08lx): ", ch,
               static_cast<unsigned long>(reinterpret_cast<uintptr_t>(direction)));
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  if (direction == nullptr) return call.Fail(ERR_PARAM, "pdwDirection must not be NULL!");
  ChannelRecord* r = AppChannel(ch);
  const bool spy = BoardTable[r->Board].SpyFlag != 0;
  int32_t result;
  switch (r->ChType) {
    case ANALOG_CH:
    case ISUP_CH:
    case HOOKSWITCH_CH:
      *direction = 2;
      result = 1;
      break;
    case SS1_CH:
      result = Ss1GetAutoCallDirection(r, direction);
      break;
    case TUP_CH:
      if (spy) {
        *direction = 3;
        return 0;
      }
      if (NoCircuit(r) || CheckAutoHandleTup(ch) == 0) return -1;
      result = TupGetAutoCallDirection(r, direction);
      break;
    case ISDN_USER_CH:
    case ISDN_NET_CH:
      if (spy) {
        *direction = 3;
        return 0;
      }
      if (CheckIsdnApiOpen(ch) == 0) return -1;
      result = IsdnGetAutoCallDirection(IsdnSide(r), ch, direction);
      break;
    case SIP_CH:
      result = SipGetAutoCallDirection(r, direction);
      break;
    default:
      return call.Fail(ERR_NOT_SUPPORTED, "Operation not supported!");
  }
  if (result == -1) return call.ReturnError();
  call.Finish("return=OK:  AutoCallDirection=%d", int(*direction));
  return result;
}

extern "C" VXQ_API int32_t TqmSipSetTxUserName(int32_t ch, const char* userName) {
  ApiCall call(ChLine(ch), "<API> TqmSipSetTxUserName(%d, %s): ", ch, userName != nullptr ? userName : "(null)");
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  if (userName == nullptr) return call.Fail(ERR_PARAM, "UserName string is NULL!");
  if (std::strlen(userName) >= 50) {
    return call.Fail(ERR_PARAM, "length of UserName string out of range! \"UserName=%s\"", userName);
  }
  ChannelRecord* r = AppChannel(ch);
  if (SipBoardRegStatus(r) >= 1) return call.Fail(ERR_SIGNALLING, "The Board is Registered");
  if (r->ChType != SIP_CH) return call.Fail(ERR_NOT_SUPPORTED, "Operation not supported!");
  return BranchDone(call, SipSetTxUserName(r, userName));
}

extern "C" VXQ_API int32_t TqmSetWaitAutoDialAnswerTime(uint16_t seconds) {
  ApiCall call(PlainLine(), "<API> TqmSetWaitAutoDialAnswerTime(%d): ", seconds);
  if (!call.CheckOpen()) return 0;
  if (seconds == 0) {
    call.Fail(ERR_PARAM, "wSeconds must > 0!");
    return 0;
  }
  // The defaults are 16-bit tick counts: a longer time would wrap.
  const uint32_t ticks = uint32_t(seconds) * 1000 / TickMs();
  if (ticks > kMaxDefaultAnswerTicks) {
    call.Fail(ERR_PARAM, "wSeconds must <= %u!", unsigned(kMaxDefaultAnswerTicks * TickMs() / 1000));
    return 0;
  }
  MaxWaitAutoDialAnswerTime = ticks;
  Ss1DefaultWaitAnswerTicks = ticks;
  StoreShared<uint32_t>(IsupDefaultWaitAnswerTicks, ticks);
  TupConfig.MaxWaitAutoDialAnswerTime = ticks;
  IsdnSetWaitAutoDialAnswerTime(seconds);
  call.Ok();
  return 1;
}

extern "C" VXQ_API int32_t TqmGetWaitAutoDialAnswerTime(uint16_t* seconds) {
  ApiCall call(PlainLine(), "<API> TqmGetWaitAutoDialAnswerTime(0x%08lx): ",
               static_cast<unsigned long>(reinterpret_cast<uintptr_t>(seconds)));
  if (!call.CheckOpen()) return 0;
  if (seconds == nullptr) {
    call.Fail(ERR_PARAM, "pwSeconds must not be NULL!");
    return 0;
  }
  *seconds = uint16_t(uint32_t(uint16_t(MaxWaitAutoDialAnswerTime)) * TickMs() / 1000);
  call.Ok();
  return 1;
}

extern "C" VXQ_API int32_t TqmSetWaitAutoDialAnswerTimeEx(int32_t ch, int32_t seconds) {
  ApiCall call(ChLine(ch), "<API> TqmSetWaitAutoDialAnswerTimeEx(%d, %d): ", ch, seconds);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  if (seconds < 0) return call.Fail(ERR_PARAM, "wSeconds must >= 0!");
  ChannelRecord* r = AppChannel(ch);
  int32_t result;
  switch (r->ChType) {
    case ANALOG_CH:
      result = AnalogSetWaitAutoDialAnswerTime(r, seconds);
      break;
    case SS1_CH:
      result = Ss1SetWaitAutoDialAnswerTime(r, seconds);
      break;
    case TUP_CH:
      result = TupSetWaitAutoDialAnswerTime(r, seconds);
      break;
    case ISDN_USER_CH:
    case ISDN_NET_CH:
      result = IsdnSetWaitAutoDialAnswerTimeEx(IsdnSide(r), ch, seconds);
      break;
    case ISUP_CH:
      result = IsupSetWaitAutoDialAnswerTime(r, seconds);
      break;
    case SIP_CH:
      result = SipSetWaitAutoDialAnswerTimeEx(r, seconds);
      break;
    default:
      return call.Fail(ERR_NOT_SUPPORTED, "Error: Operation not supported! ch=%d", ch);
  }
  if (result == -1) return call.ReturnError();
  call.Ok();
  return result;
}

extern "C" VXQ_API int32_t TqmSearchIdleCallOutCh(uint16_t flags, uint32_t value) {
  ApiCall call(PlainLine(), "<API> TqmSearchIdleCallOutCh(%d, %ld): ", flags, long(value));
  if (!call.CheckOpen()) return -1;
  const int32_t hit = SearchIdle(flags, value);
  if (hit >= 0) return call.ReturnInt(hit);
  SetLastError(ERR_NO_IDLE_CH, "return=ERROR: Invalid Parameter %d, or can not find Idle Ch!", flags);
  call.Finish("return=ERROR: Invalid Parameter %d, or can not find Idle Ch!", flags);
  return -1;
}
