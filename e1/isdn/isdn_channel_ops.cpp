// The ISDN back ends of the call-control exports and of the ISDN exports.
// Each maps the application channel to its circuit, asks the module for the
// circuit's direction attribute (and state where it matters), refuses what
// the circuit cannot do there and hands the rest to the module; the state
// changes that follow come back through Dss1EvtHandler.
#include "e1/isdn/isdn_channel_ops.h"

#include <cstring>

#include "board/ch_operation_lock.h"
#include "callctl/call_model.h"
#include "e1/isdn/isdn_binding.h"
#include "e1/isdn/isdn_channel.h"
#include "e1/isdn/isdn_link_layer.h"
#include "frame/api/app_channel_check.h"
#include "frame/api/last_error.h"
#include "frame/tables/app_channel_map.h"
#include "frame/tables/board_table.h"
#include "frame/tables/channel_record.h"
#include "signal/dtmf_rx.h"
#include "signal/dtmf_tx.h"
#include "signal/tone_control.h"
#include "signal/voice_detect.h"

namespace vxq {
namespace {

constexpr size_t kSubAddressMax = 20;
constexpr size_t kDialNumberMax = 30;
constexpr size_t kAppendMax = 20;
constexpr size_t kTxCallerIdMax = 20;
constexpr int32_t kStateOffered = 89;

enum Attribute : int32_t { kIn = 1, kOut = 2, kBoth = 3, kBlocked = 4 };

struct IsdnCircuit {
  uint32_t side;
  int32_t link;
  int32_t ts;
};

// The circuit of the channel; false when its PCM has no link of the side.
bool CircuitOf(uint32_t side, int32_t appCh, IsdnCircuit* c) {
  c->side = side;
  c->link = GetIsdnLinkOfCh(side, appCh);
  c->ts = appCh >= 0 && appCh < TotalAppCh ? AppChTable[appCh].Timeslot : -1;
  return c->link != -1;
}

// The back ends' failures.
int32_t NoLinkText(const char* fmt, int32_t appCh) {
  SetLastErrMsg(fmt, appCh);
  return -1;
}
int32_t NoLinkCode12(const char* fmt, int32_t appCh) {
  SetLastError(ERR_HARDWARE, fmt, appCh);
  return -1;
}
// The module's own reason, with code 12 where the operation says so.
int32_t ModuleFailure(uint32_t side, bool code12) {
  char text[kLastErrMsgSize] = {};
  DSS1GetLastErrMsg(side, text);
  SetLastErrMsgText(text);
  if (code12) SetLastErrCode(ERR_HARDWARE);
  return -1;
}
int32_t WrongState(int32_t appCh) {
  SetLastError(ERR_STATE, "opreation not opened, ch = %d", appCh);
  return -1;
}
int32_t InvalidAttribute(int32_t appCh, bool code12) {
  if (code12) {
    SetLastError(ERR_HARDWARE, "Error! Invalid Ch Attribute, ch = %d", appCh);
  } else {
    SetLastErrMsg("Error! Invalid Ch Attribute, ch = %d", appCh);
  }
  return -1;
}

// State and attribute as pick-up and dialling read them: false with the
// module's failure (code 12) set.
bool ReadStateAndAttribute(const IsdnCircuit& c, int32_t* state, int32_t* attribute) {
  *state = DSS1GetChStat(c.side, c.link, c.ts);
  *attribute = DSS1GetCircuitAttribute(c.side, c.link, c.ts);
  if (*state == -1 || *attribute == -1) {
    ModuleFailure(c.side, true);
    return false;
  }
  return true;
}

enum class Gate { Call, Refused, Blocked };

// Incoming and outgoing gates: the operation runs on the directions given,
// a blocked circuit answers 0 without the module, the other direction is
// refused with code 6.
Gate Direction(int32_t attribute, bool incoming) {
  if (attribute == kBoth || attribute == (incoming ? kIn : kOut)) return Gate::Call;
  if (attribute == kBlocked) return Gate::Blocked;
  return Gate::Refused;
}

// A getter or setter behind a gate: no link gives the text (or -1 alone),
// the attribute read fails with code 12, the gate decides, then the module
// call, whose failure sets only the module's text.
template <class Fn>
int32_t Gated(uint32_t side, int32_t appCh, bool incoming, const char* noLink, Fn fn) {
  IsdnCircuit c;
  if (!CircuitOf(side, appCh, &c)) return noLink != nullptr ? NoLinkText(noLink, appCh) : -1;
  const int32_t attribute = DSS1GetCircuitAttribute(side, c.link, c.ts);
  if (attribute == -1) return ModuleFailure(side, true);
  switch (Direction(attribute, incoming)) {
    case Gate::Blocked:
      return 0;
    case Gate::Refused:
      return WrongState(appCh);
    case Gate::Call:
      break;
  }
  const int32_t result = fn(c);
  return result == -1 ? ModuleFailure(side, false) : result;
}

// Without a gate; a module failure with code 12.
template <class Fn>
int32_t Ungated(uint32_t side, int32_t appCh, const char* noLink, Fn fn) {
  IsdnCircuit c;
  if (!CircuitOf(side, appCh, &c)) return noLink != nullptr ? NoLinkText(noLink, appCh) : -1;
  const int32_t result = fn(c);
  return result == -1 ? ModuleFailure(side, true) : result;
}

bool InState(int32_t state, std::initializer_list<int32_t> states) {
  for (int32_t s : states) {
    if (s == state) return true;
  }
  return false;
}

// After a hang-up: DTMF and voice detection off unless the channel is
// pending (the state setter has seen to them) or keeps them on while idle;
// the tone analysis ends.
void QuietChannel(ChannelRecord* ch) {
  plat::CriticalSectionGuard hold(ChOperationLock);  // as the state changes: the analyser's reports run under it
  if (ReadChState(*ch->CallData) != S_CALL_PENDING) {
    if (ch->RxDtmf.RcvOnIdle == 0) EnableRxDtmf(ch, 0);
    if (ch->VoiceDetect.DetectOnIdle == 0) SwitchVoiceDetect(ch, 0);
  }
  if (ch->Tone.ToneAnalyzeCap != 0) {
    ClearToneAnalyzeResult(ch);
    CloseToneAnalyze(ch, 0);
  }
}

bool OnSpyBoard(const ChannelRecord* ch) { return BoardTable[ch->Board].SpyFlag != 0; }

// The text of the sub-address setters: at most 20 characters; the binary
// form at most 20 bytes too, the call block's field has room for no more.
bool SubAddressFits(const char* data, uint8_t length) {
  const size_t n = length != 0 ? length : (data != nullptr ? std::strlen(data) : 0);
  if (n <= kSubAddressMax) return true;
  SetLastError(ERR_PARAM, "Sub Address must no more than 20 chars");
  return false;
}

}  // namespace

// ---- Pick-up, hang-up, dialling ----

int32_t IsdnPickup(uint32_t side, int32_t appCh) {
  IsdnCircuit c;
  if (!CircuitOf(side, appCh, &c)) return NoLinkCode12("ISDN Pick up meet invalid parameter, ch = %d", appCh);
  int32_t state = 0, attribute = 0;
  if (!ReadStateAndAttribute(c, &state, &attribute)) return -1;
  switch (attribute) {
    case kIn:
      if (!InState(state, {S_CALL_RINGING, kStateOffered})) return WrongState(appCh);
      break;
    case kOut:
      if (!InState(state, {S_CALL_STANDBY, S_CALL_LOCKED})) return WrongState(appCh);
      break;
    case kBoth:
      if (!InState(state, {S_CALL_STANDBY, S_CALL_RINGING, S_CALL_LOCKED, kStateOffered})) return WrongState(appCh);
      break;
    case kBlocked:
      return 0;
    default:
      return WrongState(appCh);
  }
  const int32_t result = DSS1PickUp(side, c.link, c.ts);
  return result == -1 ? ModuleFailure(side, true) : result;
}

int32_t IsdnHangup(uint32_t side, int32_t appCh) {
  IsdnCircuit c;
  if (!CircuitOf(side, appCh, &c)) return NoLinkCode12("ISDN Hang up meet invalid parameter, ch = %d", appCh);
  ChannelRecord* ch = AppChannel(appCh);
  const int32_t result = DSS1HangUp(side, c.link, c.ts, int32_t(ch->CallData->IsdnHangupCause));
  if (result == -1) {
    ModuleFailure(side, true);
  } else {
    ClearRxDtmfBuf(ch);
  }
  QuietChannel(ch);
  return result;
}

int32_t IsdnSetHangupReason(uint32_t, int32_t appCh, int32_t reason) {
  if (reason < 0 || reason > 3) {
    SetLastError(ERR_PARAM, "Invalid ISDN Hangup Reason, ch = %d", appCh);
    return -1;
  }
  AppChannel(appCh)->CallData->IsdnHangupCause = uint32_t(reason);
  return 0;
}

int32_t IsdnSetDialSubAddr(uint32_t side, int32_t appCh, const char* data, uint8_t length) {
  if (!SubAddressFits(data, length)) return -1;
  IsdnCircuit c;
  if (!CircuitOf(side, appCh, &c)) return NoLinkCode12("ISDN Set Dial Address meet invalid parameter, ch = %d", appCh);
  const int32_t attribute = DSS1GetCircuitAttribute(side, c.link, c.ts);
  if (attribute == -1) return ModuleFailure(side, true);
  if (attribute == kIn) return WrongState(appCh);
  if (attribute != kOut && attribute != kBoth) return InvalidAttribute(appCh, true);
  CallDataBlock& b = *AppChannel(appCh)->CallData;
  std::memset(b.IsdnSubAddress, 0, sizeof b.IsdnSubAddress);
  if (length != 0) {
    std::memcpy(b.IsdnSubAddress, data, length);
  } else if (data != nullptr) {
    std::memcpy(b.IsdnSubAddress, data, std::strlen(data));
  }
  b.IsdnSubAddressLen = length;
  return 0;
}

int32_t IsdnAutoDial(uint32_t side, int32_t appCh, const char* number) {
  if (number == nullptr || std::strlen(number) > kDialNumberMax) {
    SetLastError(ERR_PARAM, "ISDN auto dial phone No. must no more than 30");
    return -1;
  }
  ChannelRecord* ch = AppChannel(appCh);
  CallDataBlock& b = *ch->CallData;
  char sub[sizeof b.IsdnSubAddress + 1] = {};
  std::memcpy(sub, b.IsdnSubAddress, sizeof b.IsdnSubAddress);
  const uint8_t subLength = b.IsdnSubAddressLen;
  IsdnCircuit c;
  if (!CircuitOf(side, appCh, &c)) return NoLinkCode12("ISDN auto dial meet invalid parameter, ch = %d", appCh);
  int32_t state = 0, attribute = 0;
  if (!ReadStateAndAttribute(c, &state, &attribute)) return -1;
  if (attribute == kIn) return WrongState(appCh);
  if (attribute != kOut && attribute != kBoth) return InvalidAttribute(appCh, true);
  DSS1SetTxCallerId(side, c.link, c.ts, b.IsdnTxCallerId);
  if (!InState(state, {S_CALL_STANDBY, S_CALL_PICKUPED, S_CALL_LOCKED})) return WrongState(appCh);
  const int32_t result = DSS1AutoDial(side, c.link, c.ts, number, sub, subLength);
  return result == -1 ? ModuleFailure(side, true) : result;
}

// Failures here write only their text; the code stays as it was.
int32_t IsdnAppendPhoNum(uint32_t side, int32_t appCh, const char* number) {
  if (number == nullptr || std::strlen(number) > kAppendMax) {
    SetLastErrMsg("ISDN Append phone No. must no more than 20");
    return -1;
  }
  IsdnCircuit c;
  if (!CircuitOf(side, appCh, &c)) return NoLinkText("ISDN Append phone No. meet invalid parameter, ch = %d", appCh);
  int32_t state = 0, attribute = 0;
  if (!ReadStateAndAttribute(c, &state, &attribute)) return -1;
  if (attribute == kIn) return WrongState(appCh);
  if (attribute != kOut && attribute != kBoth) return InvalidAttribute(appCh, false);
  if (!InState(state, {S_ISDN_OUT_WAIT_NET_RESPONSE, S_ISDN_OUT_PLS_APPEND_NO})) return WrongState(appCh);
  const int32_t result = DSS1AppendPhoNum(side, c.link, c.ts, number);
  return result == -1 ? ModuleFailure(side, false) : result;
}

int32_t IsdnGetChStateKeepTime(uint32_t side, int32_t appCh) {
  IsdnCircuit c;
  if (!CircuitOf(side, appCh, &c)) {
    return NoLinkText("ISDN Get Channel State Keep Time meet invalid parameter, ch = %d", appCh);
  }
  const int32_t state = DSS1GetChStat(side, c.link, c.ts);
  if (state == -1) return ModuleFailure(side, true);
  const int32_t kept = DSS1GetCircuitStateKeepTime(side, c.link, c.ts);
  if (kept == -1) return ModuleFailure(side, true);
  if (state == S_CALL_PENDING || state == S_CALL_WAIT_REMOTE_PICKUP) {
    return kept + int32_t(ReadStateTicks(*AppChannel(appCh)->CallData));
  }
  return kept;
}

// ---- Direction, calling number, blocking ----

int32_t IsdnSetAutoCallDirection(uint32_t side, int32_t appCh, uint32_t direction) {
  if (direction > 2) {
    SetLastError(ERR_PARAM, "Invalid parameter: direction out of range! \"ch=%d, direction=%d\"", appCh,
                 int(direction));
    return -1;
  }
  IsdnCircuit c;
  if (!CircuitOf(side, appCh, &c)) return NoLinkText("ISDN Set Auto Call Direction meet invalid parameter, ch = %d", appCh);
  const int32_t result = DSS1SetCircuitAttribute(side, c.link, c.ts, int32_t(direction) + 1);
  return result == -1 ? ModuleFailure(side, false) : result;
}

int32_t IsdnGetAutoCallDirection(uint32_t side, int32_t appCh, uint32_t* direction) {
  ChannelRecord* ch = AppChannel(appCh);
  if (OnSpyBoard(ch)) {
    *direction = 3;
    return 0;
  }
  IsdnCircuit c;
  if (!CircuitOf(side, appCh, &c)) return NoLinkText("ISDN Get Auto Call Direction meet invalid parameter, ch = %d", appCh);
  const int32_t attribute = DSS1GetCircuitAttribute(side, c.link, c.ts);
  if (attribute == -1) return ModuleFailure(side, true);
  if (attribute >= kIn && attribute <= kBoth) {
    *direction = uint32_t(attribute - 1);
    return 1;
  }
  SetLastErrMsg("Error: ISDN Get Auto Call Direction  meets interal error ! \"ch=%d\"", appCh);
  return -1;
}

int32_t IsdnSetTxCallerId(uint32_t side, int32_t appCh, const char* text) {
  if (text == nullptr || std::strlen(text) > kTxCallerIdMax) {
    SetLastError(ERR_PARAM, "Error: phone number of caller-ID must be 0..9! ch=%d", appCh);
    return -1;
  }
  IsdnCircuit c;
  if (!CircuitOf(side, appCh, &c)) return NoLinkText("ISDN Set Tx CallerId meet invalid parameter, ch = %d", appCh);
  const int32_t attribute = DSS1GetCircuitAttribute(side, c.link, c.ts);
  if (attribute == -1) return ModuleFailure(side, true);
  if (attribute == kIn) return WrongState(appCh);
  if (attribute == kBlocked) return 0;
  // Only digits, '*' and '#' are a calling number; the rest is dropped.
  CallDataBlock& b = *AppChannel(appCh)->CallData;
  size_t kept = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if ((*p >= '0' && *p <= '9') || *p == '*' || *p == '#') b.IsdnTxCallerId[kept++] = *p;
  }
  b.IsdnTxCallerId[kept] = '\0';
  if (DSS1SetTxCallerId(side, c.link, c.ts, b.IsdnTxCallerId) == -1) return ModuleFailure(side, false);
  return int32_t(kept);
}

int32_t IsdnBlockLocalCh(uint32_t side, int32_t appCh) {
  IsdnCircuit c;
  if (!CircuitOf(side, appCh, &c)) return NoLinkText("ISDN Block Locak Ch meet invalid parameter, ch = %d", appCh);
  const int32_t result = DSS1SetCircuitAttribute(side, c.link, c.ts, kBlocked);
  return result == -1 ? ModuleFailure(side, false) : result;
}

int32_t IsdnUnblockLocalCh(uint32_t side, int32_t appCh) {
  IsdnCircuit c;
  if (!CircuitOf(side, appCh, &c)) return -1;
  const int32_t result = DSS1SetCircuitAttribute(side, c.link, c.ts, kBoth);
  return result == -1 ? ModuleFailure(side, false) : result;
}

// ---- The idle search ----

int32_t IsdnSearchIdleCallOutCh(uint32_t side, int32_t pcm) {
  auto none = [] {
    SetLastError(ERR_NO_IDLE_CH, "Can not find Idle ISDN Ch!");
    return -1;
  };
  if (side > 1 || (UseISDNMode != 2 && UseISDNMode != side)) return none();
  if ((side == 0 ? TotalUserLinker : TotalNetLinker) <= 0) return none();
  const uint32_t mode = side == 0 ? PCM_ISDN_USER : PCM_ISDN_NET;
  // The application channel on timeslot ts of the PCM, when it may be used.
  auto channelAt = [](const PcmLinkRecord& r, int32_t ts) {
    const int32_t boardCh = r.TsToBoardCh[ts];
    const ChannelRecord* ch = boardCh >= 0 ? BoardChannel(r.Board, boardCh) : nullptr;
    return ch != nullptr && CheckAppCh(ch->AppCh) != 0 ? ch->AppCh : -1;
  };
  if (pcm != -1) {
    const PcmLinkRecord* r = PcmAt(pcm);
    if (r == nullptr || r->PcmSignalingMode != mode || r->IsdnLink == -1) return none();
    int32_t link = r->IsdnLink;
    const int32_t ts = DSS1SearchNextIdleCallOutCircuit(side, -1, &link, 1);
    if (ts < 1 || ts >= kPcmTimeslots) return none();
    const int32_t found = channelAt(*r, ts);
    return found >= 0 ? found : none();
  }
  int32_t link = 0, ts = -1;
  for (;;) {
    ts = DSS1SearchNextIdleCallOutCircuit(side, ts, &link, 0);
    if (ts < 1 || ts >= kPcmTimeslots) return none();
    for (int32_t p = 0; p < TotalPcm; ++p) {
      const PcmLinkRecord& r = PcmLinkTable[p];
      if (r.InUse == 0 || r.PcmSignalingMode != mode || r.IsdnLink != link) continue;
      const int32_t found = channelAt(r, ts);
      if (found >= 0) return found;
      break;
    }
  }
}

// ---- DTMF in the band ----

void IsdnTxDtmf(ChannelRecord* ch, const char* text, uint32_t length) {
  for (uint32_t i = 0; i < length && text[i] != '\0'; ++i) {
    const char d = text[i];
    const bool dtmf = (d >= '0' && d <= '9') || (d >= 'A' && d <= 'D') || (d >= 'a' && d <= 'd') || d == '*' ||
                      d == '#';
    AppendTxDtmfChar(ch, dtmf ? d : ',');
  }
}

// ---- Display text and the gated getters and setters ----

int32_t IsdnGetDisplayMsg(uint32_t side, int32_t appCh, char* buf) {
  IsdnCircuit c;
  if (!CircuitOf(side, appCh, &c)) return -1;
  int32_t state = 0, attribute = 0;
  if (!ReadStateAndAttribute(c, &state, &attribute)) return -1;
  switch (attribute) {
    case kIn:
      if (!InState(state, {S_CALL_TALKING, S_ISDN_IN_RCVING_NO, kStateOffered})) return WrongState(appCh);
      break;
    case kOut:
      if (!InState(state, {S_CALL_TALKING, S_CALL_WAIT_REMOTE_PICKUP, S_ISDN_OUT_WAIT_ALERT})) return WrongState(appCh);
      break;
    case kBoth:
      if (!InState(state, {S_CALL_TALKING, S_CALL_WAIT_REMOTE_PICKUP, S_ISDN_IN_RCVING_NO, S_ISDN_OUT_WAIT_ALERT,
                           kStateOffered})) {
        return WrongState(appCh);
      }
      break;
    case kBlocked:
      return 0;
    default:
      return WrongState(appCh);
  }
  const int32_t result = DSS1GetDisplayMsg(side, c.link, c.ts, buf);
  return result == -1 ? ModuleFailure(side, true) : result;
}

int32_t IsdnGetCallerId(uint32_t side, int32_t appCh, char* buf) {
  return Gated(side, appCh, true, "ISDN Get CallerId meet invalid parameter, ch = %d",
               [&](const IsdnCircuit& c) { return DSS1GetCallerId(side, c.link, c.ts, buf); });
}
int32_t IsdnGet1stPhoNum(uint32_t side, int32_t appCh, char* buf) {
  return Gated(side, appCh, true, "ISDN Get CallerId meet invalid parameter, ch = %d",
               [&](const IsdnCircuit& c) { return DSS1GetFollowMeCallerId(side, c.link, c.ts, buf); });
}
int32_t IsdnGetPhoNumLen(uint32_t side, int32_t appCh) {
  return Gated(side, appCh, true, nullptr, [&](const IsdnCircuit& c) { return DSS1GetPhoNumLen(side, c.link, c.ts); });
}
int32_t IsdnGetPhoNumStr(uint32_t side, int32_t appCh, char* buf) {
  return Gated(side, appCh, true, nullptr,
               [&](const IsdnCircuit& c) { return DSS1GetPhoNumStr(side, c.link, c.ts, buf); });
}
int32_t IsdnGetSubAddr(uint32_t side, int32_t appCh, char* buf) {
  return Gated(side, appCh, true, "ISDN Get Sub Address meet invalid parameter, ch = %d",
               [&](const IsdnCircuit& c) { return DSS1GetSubAddress(side, c.link, c.ts, buf); });
}
int32_t IsdnGetCallerSubAddr(uint32_t side, int32_t appCh, char* buf) {
  return Gated(side, appCh, true, "ISDN Get Caller Sub Address meet invalid parameter, ch = %d",
               [&](const IsdnCircuit& c) { return DSS1GetCallerSubAddress(side, c.link, c.ts, buf); });
}
int32_t IsdnGetUserCallerId(uint32_t side, int32_t appCh, char* buf) {
  return Gated(side, appCh, true, "ISDN Get User-CallerId meet invalid parameter, ch = %d",
               [&](const IsdnCircuit& c) { return DSS1GetUserCallerId(side, c.link, c.ts, buf); });
}
int32_t IsdnGetTxCallerId(uint32_t side, int32_t appCh, char* buf) {
  return Gated(side, appCh, false, "ISDN Get Tx CallerId meet invalid parameter, ch = %d",
               [&](const IsdnCircuit& c) { return DSS1GetTxCallerId(side, c.link, c.ts, buf); });
}
int32_t IsdnSetCallerIdPresent(uint32_t side, int32_t appCh, uint8_t presentation) {
  return Gated(side, appCh, false, "ISDN Set CallerId presentation meet invalid parameter, ch = %d",
               [&](const IsdnCircuit& c) { return Dss1SetCallerIdPresent(side, c.link, c.ts, presentation); });
}
int32_t IsdnSetTxSubAddr(uint32_t side, int32_t appCh, const char* data, uint8_t length) {
  if (!SubAddressFits(data, length)) return -1;
  return Gated(side, appCh, false, "ISDN Set Tx Sub Address meet invalid parameter, ch = %d",
               [&](const IsdnCircuit& c) { return DSS1SetTxSubAddress(side, c.link, c.ts, data, length); });
}
int32_t IsdnGetTxCallerSubAddr(uint32_t side, int32_t appCh, char* buf) {
  return Gated(side, appCh, false, "ISDN Get Tx Caller Sub Address meet invalid parameter, ch = %d",
               [&](const IsdnCircuit& c) { return DSS1GetTxCallerSubAddress(side, c.link, c.ts, buf); });
}
int32_t IsdnSetKB(uint32_t side, int32_t appCh, uint8_t kb) {
  return Ungated(side, appCh, "ISDN Set KB meet invalid parameter, ch = %d",
                 [&](const IsdnCircuit& c) { return Dss1SetKB(side, c.link, c.ts, kb); });
}
int32_t IsdnEnableAutoSendKB(uint32_t side, int32_t appCh, uint32_t flag) {
  return Ungated(side, appCh, "ISDN Enable Auto Send KB meet invalid parameter, ch = %d",
                 [&](const IsdnCircuit& c) { return Dss1EnableAutoSendKB(side, c.link, c.ts, int32_t(flag)); });
}
int32_t IsdnGetAutoSendKBFlag(uint32_t side, int32_t appCh) {
  return Ungated(side, appCh, "ISDN Get  Auto Send KB  Flag meet invalid parameter, ch = %d",
                 [&](const IsdnCircuit& c) { return Dss1GetAutoSendKBFlag(side, c.link, c.ts); });
}
int32_t IsdnGetKB(uint32_t side, int32_t appCh) {
  return Ungated(side, appCh, nullptr, [&](const IsdnCircuit& c) { return Dss1GetKB(side, c.link, c.ts); });
}
int32_t IsdnSetWaitAutoDialAnswerTimeEx(uint32_t side, int32_t appCh, int32_t seconds) {
  return Ungated(side, appCh, nullptr, [&](const IsdnCircuit& c) {
    return DSS1SetMaxWaitAutoDialAnswerTimeEx(side, c.link, c.ts, seconds);
  });
}
int32_t IsdnSetTxOriginalCallerID(uint32_t side, int32_t appCh, const char* number) {
  return Ungated(side, appCh, "ISDN Set Original Caller Id meet invalid parameter, ch = %d",
                 [&](const IsdnCircuit& c) { return DSS1SetTxOriginalCallerID(side, c.link, c.ts, number); });
}

int32_t IsdnGetProgressMsg(uint32_t side, int32_t appCh, char* buf) {
  IsdnCircuit c;
  if (!CircuitOf(side, appCh, &c)) return NoLinkText("ISDN Get Progress Msg meet invalid parameter, ch = %d", appCh);
  if (DSS1GetCircuitAttribute(side, c.link, c.ts) == -1) return ModuleFailure(side, true);
  const int32_t result = DSS1GetProgressMsg(side, c.link, c.ts, buf);
  return result == -1 ? ModuleFailure(side, false) : result;
}

void IsdnSetWaitAutoDialAnswerTime(uint16_t seconds) { DSS1SetMaxWaitAutoDialAnswerTime(seconds); }

// ---- Number type, charge, user information (texts only) ----

int32_t IsdnSetNumType(uint32_t side, int32_t appCh, int32_t numberClass, int32_t type) {
  if (numberClass != 1 && numberClass != 2) return NoLinkText("ISDN Set Num-Class meet invalid parameter, ch = %d", appCh);
  IsdnCircuit c;
  if (!CircuitOf(side, appCh, &c)) return NoLinkText("ISDN Set Num-Type meet invalid parameter, ch = %d", appCh);
  const int32_t result = DSS1SetNumType(side, c.link, c.ts, numberClass, type);
  return result == -1 ? ModuleFailure(side, false) : result;
}

int32_t IsdnGetNumType(uint32_t side, int32_t appCh, int32_t numberClass, int32_t* type) {
  if (numberClass != 1 && numberClass != 2) return NoLinkText("ISDN Get Num-Class meet invalid parameter, ch = %d", appCh);
  IsdnCircuit c;
  if (!CircuitOf(side, appCh, &c)) return NoLinkText("ISDN Get Num-Type meet invalid parameter, ch = %d", appCh);
  const int32_t result = DSS1GetNumType(side, c.link, c.ts, numberClass, type);
  return result == -1 ? ModuleFailure(side, false) : result;
}

int32_t IsdnSetCharge(uint32_t side, int32_t appCh, int32_t charge) {
  IsdnCircuit c;
  if (!CircuitOf(side, appCh, &c)) return -1;
  const int32_t result = DSS1SetCharge(side, c.link, c.ts, charge);
  return result == -1 ? ModuleFailure(side, false) : result;
}

int32_t IsdnGetUserInfo(uint32_t side, int32_t appCh, char* buf) {
  return Gated(side, appCh, true, nullptr,
               [&](const IsdnCircuit& c) { return DSS1GetUserInfo(side, c.link, c.ts, buf); });
}

// ---- Redirection and the release cause ----

namespace {

// Redirection is asked of calls that came in: an outgoing-only circuit
// has none to tell.
template <class Fn>
int32_t Redirection(uint32_t side, int32_t appCh, const char* noLink, Fn fn) {
  IsdnCircuit c;
  if (!CircuitOf(side, appCh, &c)) return noLink != nullptr ? NoLinkText(noLink, appCh) : -1;
  int32_t state = 0, attribute = 0;
  if (!ReadStateAndAttribute(c, &state, &attribute)) return -1;
  switch (attribute) {
    case kOut:
      return WrongState(appCh);
    case kIn:
    case kBoth:
      return fn(c);
    default:
      return 0;
  }
}

}  // namespace

int32_t IsdnGetRedirReason(uint32_t side, int32_t appCh) {
  return Redirection(side, appCh, "ISDN Get Redir Reason meet invalid parameter, ch = %d",
                     [&](const IsdnCircuit& c) { return DSS1GetRedirReason(side, c.link, c.ts); });
}

int32_t IsdnGetRedirNum(uint32_t side, int32_t appCh, char* buf) {
  return Redirection(side, appCh, nullptr,
                     [&](const IsdnCircuit& c) { return DSS1GetRedirectNum(side, c.link, c.ts, buf); });
}

int32_t IsdnGetDiscReason(uint32_t side, int32_t appCh) {
  IsdnCircuit c;
  if (!CircuitOf(side, appCh, &c)) return -1;
  char text[ISDN_TEXT_MAX] = {};
  return DSS1GetDiscReason(side, c.link, c.ts, text);
}

}  // namespace vxq
