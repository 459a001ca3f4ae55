// The channel driver flags: one numbered door to per-channel options that
// have no export of their own. An option is either a word of the channel's
// own blocks or a board setting that goes to the board as a board command
// and is read back from the hardware layer. The setter's types are a table;
// the getter reads the same options by a switch of its own, since several
// of its types answer or log differently from their twins.
#include <cstdint>

#include "board/board_commands.h"
#include "board/hw_wrappers.h"
#include "callctl/call_model.h"
#include "frame/api/api_call.h"
#include "frame/api/last_error.h"
#include "frame/logs/api_log.h"
#include "frame/logs/log_mode.h"
#include "frame/tables/channel_record.h"
#include "signal/dtmf_rx.h"
#include "signal/echo_canceller.h"
#include "vxq_j8/flag_api.h"

namespace vxq {

namespace {

constexpr uint16_t S_ISDN_OUT_WAIT_ALERT = 86;
// Boards of this model class run the caller-ID receiver themselves: the
// style switch has nothing to do there.
constexpr uint32_t kSelfCallerIdModelClass = 21;

constexpr char kTypeRange[] = "Parameter out of range! \"nType=%d\"";
constexpr char kValueRange[] = "Parameter out of range! \"lValue=%d\"";
constexpr char kValueBool[] = "Parameter out of range! \"lValue=%d\" must be 0 or 1 !!";
constexpr char kValuePercent[] = "Parameter out of range! \"lValue=%d\" must be 0~100!!";
constexpr char kValueNonNegative[] = "Parameter out of range! \"lValue=%d\" must be >=0!!";
constexpr char kChUnsupported[] = "Unsupported operation! \"Ch=%d\"";
constexpr char kTypeUnsupported[] = "Unsupported operation! \"nType=%d\"";
constexpr char kChDisabled[] = "operation not supported or disable!ch=%d\n";

// What a set type accepts of lValue.
enum class Accept : uint8_t { kAny, kNibbles, kRange, kBool, kPercent, kNonNegative };

// What the channel must have before the set type acts.
enum class Gate : uint8_t {
  kNone,
  kCapUnsupported,  // capability cap, else error 3 naming the application channel
  kCapDisabled,     // capability cap, else error 8 naming the board channel
  kVoiceAnalog,     // voice detection on an analog trunk, else error 3 naming the type
  kFskEcho,         // FSK echo cancelling, else the check's own error
};

enum class Action : uint8_t {
  kBoardCmd,  // cmd with bytes data bytes of lValue; the board's result
  kCmd104,    // command 104 with 1 or 0; its result is not used
  kPhoNumHoldup,
  kHookDetect,  // the channel's RelativeEngyHookDetect
  kRecBlockTime,
  kCallerIdStyle,  // the caller-ID style switch
  kFskEcho,
  kRings,
  kRingsOr2,  // 0 gives the preset 2
};

constexpr int8_t kBoardResult = -2;  // the result is what the board command returned

struct SetRow {
  Accept accept;
  int32_t low, high;  // kRange only
  Gate gate;
  uint32_t cap;
  Action action;
  uint8_t cmd, bytes;
  int8_t result;  // 0, 1 or kBoardResult
};

constexpr SetRow kInvalid{Accept::kAny, 0, 0, Gate::kNone, 0, Action::kBoardCmd, 0, 0, -1};

constexpr SetRow Cmd(Accept a, int32_t lo, int32_t hi, Gate g, uint32_t cap, uint8_t cmd, uint8_t bytes) {
  return {a, lo, hi, g, cap, Action::kBoardCmd, cmd, bytes, kBoardResult};
}
constexpr SetRow Field(Accept a, int32_t lo, int32_t hi, Gate g, Action act, int8_t result) {
  return {a, lo, hi, g, 0, act, 0, 0, result};
}

// Indexed by nType; row 0 and row 15 are no type.
constexpr SetRow kSetRows[] = {
    kInvalid,
    Cmd(Accept::kNibbles, 0, 0, Gate::kNone, 0, BCMD_DRIVER_FLAG_23, 1),                          // 1
    Cmd(Accept::kAny, 0, 0, Gate::kNone, 0, BCMD_DRIVER_FLAG_18, 4),                              // 2
    Field(Accept::kRange, 0, 2, Gate::kNone, Action::kPhoNumHoldup, 0),                           // 3
    Field(Accept::kAny, 0, 0, Gate::kVoiceAnalog, Action::kHookDetect, 0),                        // 4
    Cmd(Accept::kRange, 16, 96, Gate::kNone, 0, BCMD_DRIVER_FLAG_71, 4),                          // 5
    Field(Accept::kRange, 16, 4000, Gate::kNone, Action::kRecBlockTime, 1),                       // 6
    {Accept::kAny, 0, 0, Gate::kCapDisabled, HWCAP_CALLER_ID, Action::kCallerIdStyle, 0, 0, 1},   // 7
    Cmd(Accept::kBool, 0, 0, Gate::kCapUnsupported, HWCAP_FLAG_CMD83, BCMD_DRIVER_FLAG_83, 1),    // 8
    Cmd(Accept::kBool, 0, 0, Gate::kCapUnsupported, HWCAP_FLAG_CMD82, BCMD_DRIVER_FLAG_82, 1),    // 9
    Cmd(Accept::kBool, 0, 0, Gate::kCapUnsupported, HWCAP_FLAG_CMD85, BCMD_DRIVER_FLAG_85, 1),    // 10
    Cmd(Accept::kPercent, 0, 0, Gate::kNone, 0, BCMD_DRIVER_FLAG_86, 1),                          // 11
    Cmd(Accept::kPercent, 0, 0, Gate::kNone, 0, BCMD_DRIVER_FLAG_87, 1),                          // 12
    Field(Accept::kAny, 0, 0, Gate::kFskEcho, Action::kFskEcho, 1),                               // 13
    Field(Accept::kNonNegative, 0, 0, Gate::kNone, Action::kRings, 1),                            // 14
    kInvalid,                                                                                     // 15
    Field(Accept::kAny, 0, 0, Gate::kNone, Action::kCmd104, 1),                                   // 16
    Cmd(Accept::kBool, 0, 0, Gate::kCapUnsupported, HWCAP_FLAG_CMD105, BCMD_DRIVER_FLAG_105, 1),  // 17
    Cmd(Accept::kAny, 0, 0, Gate::kCapUnsupported, HWCAP_FLAG_CMD106, BCMD_DRIVER_FLAG_106, 2),   // 18
    Field(Accept::kRange, 16, 4000, Gate::kNone, Action::kRecBlockTime, 1),                       // 19
    {Accept::kBool, 0, 0, Gate::kCapDisabled, HWCAP_CALLER_ID, Action::kCallerIdStyle, 0, 0, 1},  // 20
    Cmd(Accept::kBool, 0, 0, Gate::kCapUnsupported, HWCAP_FLAG_CMD83, BCMD_DRIVER_FLAG_83, 1),    // 21
    Field(Accept::kBool, 0, 0, Gate::kFskEcho, Action::kFskEcho, 1),                              // 22
    Field(Accept::kNonNegative, 0, 0, Gate::kNone, Action::kRingsOr2, 1),                         // 23
    Field(Accept::kBool, 0, 0, Gate::kNone, Action::kCmd104, 1),                                  // 24
    Field(Accept::kRange, 0, 2, Gate::kNone, Action::kPhoNumHoldup, 1),                           // 25
    Field(Accept::kBool, 0, 0, Gate::kVoiceAnalog, Action::kHookDetect, 1),                       // 26
    Cmd(Accept::kBool, 0, 0, Gate::kCapDisabled, HWCAP_FLAG_CMD109, BCMD_DRIVER_FLAG_109, 1),     // 27
};
constexpr uint32_t kSetRowCount = sizeof kSetRows / sizeof kSetRows[0];

const SetRow* FindSetRow(uint32_t nType) {
  if (nType >= kSetRowCount || kSetRows[nType].result == -1) return nullptr;
  return &kSetRows[nType];
}


bool HasVoiceOnAnalog(const ChannelRecord* r) { return r->ChType == ANALOG_CH && HasCap(r, HWCAP_BARGE_IN); }

// Low nibble 1..6 and high nibble 0..6 of the low byte.
bool NibblesOk(int32_t value) {
  const uint32_t b = uint32_t(value) & 0xFF;
  return (b & 15) >= 1 && (b & 15) <= 6 && (b >> 4) <= 6;
}

bool CheckValue(ApiCall& call, const SetRow& row, int32_t value) {
  switch (row.accept) {
    case Accept::kAny:
      return true;
    case Accept::kNibbles:
      if (NibblesOk(value)) return true;
      call.Fail(ERR_PARAM, kValueRange, value);
      return false;
    case Accept::kRange:
      if (value >= row.low && value <= row.high) return true;
      call.Fail(ERR_PARAM, kValueRange, value);
      return false;
    case Accept::kBool:
      if (value == 0 || value == 1) return true;
      call.Fail(ERR_PARAM, kValueBool, value);
      return false;
    case Accept::kPercent:
      if (value >= 0 && value <= 100) return true;
      call.Fail(ERR_PARAM, kValuePercent, value);
      return false;
    case Accept::kNonNegative:
      if (value >= 0) return true;
      call.Fail(ERR_PARAM, kValueNonNegative, value);
      return false;
  }
  return false;
}

bool PassGate(ApiCall& call, const SetRow& row, const ChannelRecord* r, int32_t appCh, uint32_t nType) {
  switch (row.gate) {
    case Gate::kNone:
      return true;
    case Gate::kCapUnsupported:
      if (HasCap(r, row.cap)) return true;
      call.Fail(ERR_NOT_SUPPORTED, kChUnsupported, appCh);
      return false;
    case Gate::kCapDisabled:
      if (HasCap(r, row.cap)) return true;
      call.Fail(ERR_PARAM, kChDisabled, int32_t(r->BoardCh));
      return false;
    case Gate::kVoiceAnalog: {
      if (HasVoiceOnAnalog(r)) return true;
      // This refusal is followed by the result line as well.
      const bool logging = call.Logging();
      call.Fail(ERR_NOT_SUPPORTED, kTypeUnsupported, int32_t(nType));
      if (logging) LogChReturnInt(appCh, -1);
      return false;
    }
    case Gate::kFskEcho:
      return CheckFskEchoCancelCap(r) != 0;  // writes its own error line
  }
  return false;
}

// Little-endian data of a board command: the low bytes of the value.
int32_t SendValue(const ChannelRecord* r, uint8_t cmd, int32_t value, uint8_t bytes) {
  const uint32_t v = uint32_t(value);
  const uint8_t data[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  return SendBoardCmd(r->Board, uint16_t(r->BoardCh), cmd, data, bytes);
}

// Receiver on: DTMF reception off, and the other way round. A request for
// the style the channel already has changes nothing.
void SwitchCallerIdStyle(ChannelRecord* r, int32_t value) {
  RingBlock& s = r->Ring;
  if (value != 0 && s.CallerIdStyle == 0) {
    HwStartCallerIdReceiver(r->Board, int32_t(r->BoardCh));
    EnableRxDtmf(r, 0);
    s.CallerIdStyle = 1;
  } else if (value == 0 && s.CallerIdStyle == 1) {
    HwCloseCallerIdReceiver(r->Board, int32_t(r->BoardCh));
    EnableRxDtmf(r, 1);
    s.CallerIdStyle = 0;
  }
}

int32_t Act(const SetRow& row, ChannelRecord* r, int32_t value) {
  switch (row.action) {
    case Action::kBoardCmd:
      return SendValue(r, row.cmd, value, row.bytes);
    case Action::kCmd104:
      SendChFlagCmd104(r->Board, uint16_t(r->BoardCh), value);
      break;
    case Action::kPhoNumHoldup:
      r->CallData->PhoNumHoldup = uint8_t(value);
      break;
    case Action::kHookDetect:
      r->VoiceDetect.RelativeEngyHookDetect = uint32_t(value);
      break;
    case Action::kRecBlockTime:
      r->Record.RecCbBlockTime = uint32_t(value);
      break;
    case Action::kCallerIdStyle:
      SwitchCallerIdStyle(r, value);
      break;
    case Action::kFskEcho:
      SetFskEchoCancDelay(r, value);
      break;
    case Action::kRings:
      r->Ring.RingsToRinging = uint16_t(value);
      break;
    case Action::kRingsOr2:
      r->Ring.RingsToRinging = value == 0 ? 2 : uint16_t(value);
      break;
  }
  return row.result;
}

// A read that writes "return=OK:  lValue = %d" with what *value now holds.
int32_t LoggedRead(ApiCall& call, const int32_t* value, int32_t result) {
  call.Finish("return=OK:  lValue = %d", *value);
  return result;
}

bool InIsdnOutProgress(const ChannelRecord* r) {
  const uint16_t state = ReadChState(*r->CallData);
  const bool isdn = r->ChType == ISDN_USER_CH || r->ChType == ISDN_NET_CH;
  return (isdn && state == S_CALL_WAIT_REMOTE_PICKUP) || state == S_ISDN_OUT_WAIT_ALERT;
}

int32_t ReadFlag(ApiCall& call, ChannelRecord* r, int32_t appCh, uint32_t nType, int32_t* value) {
  switch (nType) {
    case 17:
      if (!HasCap(r, HWCAP_FLAG_CMD105)) return call.Fail(ERR_NOT_SUPPORTED, kChUnsupported, appCh);
      [[fallthrough]];
    case 1:
    case 2:
    case 5:
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
    case 18:
    case 21:
      return LoggedRead(call, value, HwGetFlag(r->Board, int32_t(r->BoardCh), nType, value));
    case 3:  // the value itself is the result; *value stays as it was
      return LoggedRead(call, value, r->CallData->PhoNumHoldup);
    case 25:
      *value = r->CallData->PhoNumHoldup;
      return LoggedRead(call, value, 0);
    case 4:
    case 26:
      if (!HasVoiceOnAnalog(r)) return call.Fail(ERR_NOT_SUPPORTED, kTypeUnsupported, int32_t(nType));
      *value = int32_t(r->VoiceDetect.RelativeEngyHookDetect);
      return LoggedRead(call, value, 0);
    case 6:
      *value = int32_t(r->Record.RecCbBlockTime);
      return LoggedRead(call, value, 0);
    case 19:
      *value = int32_t(r->Record.RecCbBlockTime);
      return 0;
    case 7:
    case 20: {
      // Without ring detection there is no style to report, and no line.
      if (r->Ring.RingCap == 0) return nType == 7 ? 0 : -1;
      *value = int32_t(r->Ring.CallerIdStyle);
      return LoggedRead(call, value, nType == 7 ? 1 : 0);
    }
    case 13:
    case 22:
      *value = GetFskEchoCancDelay(r);
      return 0;
    case 14:
    case 23:
      *value = r->Ring.RingsToRinging;
      return LoggedRead(call, value, 0);
    case 15:  // no outgoing ISDN call in progress: -1, the last error untouched
      if (!InIsdnOutProgress(r)) return -1;
      *value = int32_t(r->CallData->IsdnOutProgress);
      return 0;
    default:
      return call.Fail(ERR_PARAM, kTypeRange, int32_t(nType));
  }
}

}  // namespace

}  // namespace vxq

using namespace vxq;

extern "C" VXQ_API int32_t TqmSetFlag(uint32_t ch, uint32_t nType, int32_t lValue) {
  const int32_t appCh = int32_t(ch);
  ApiCall call(ChLine(appCh), "<API> TqmSetFlag(%d, %d, %d ): ", appCh, int32_t(nType), lValue);
  if (ApiLogOn()) SetLogLineCh(appCh);
  if (!call.CheckOpen() || !call.CheckCh(appCh)) return -1;
  const SetRow* row = FindSetRow(nType);
  if (row == nullptr) return call.Fail(ERR_PARAM, kTypeRange, int32_t(nType));
  ChannelRecord* r = AppChannel(appCh);
  // Comes before any check, the value's included, and leaves no line.
  if (row->action == Action::kCallerIdStyle && r->BoardModelClass == kSelfCallerIdModelClass) return 0;
  if (!CheckValue(call, *row, lValue) || !PassGate(call, *row, r, appCh, nType)) return -1;
  return call.ReturnInt(Act(*row, r, lValue));
}

extern "C" VXQ_API int32_t TqmGetFlag(uint32_t ch, uint32_t nType, int32_t* pValue) {
  const int32_t appCh = int32_t(ch);
  // The head shows the low 32 bits of the address.
  ApiCall call(ChLine(appCh), "<API> TqmGetFlag(%d, %d, %x ): ", appCh, int32_t(nType), unsigned(uintptr_t(pValue)));
  if (ApiLogOn()) SetLogLineCh(appCh);
  if (!call.CheckOpen() || !call.CheckCh(appCh)) return -1;
  if (pValue == nullptr) return call.Fail(ERR_PARAM, "pValue must not be NULL!");
  return ReadFlag(call, AppChannel(appCh), appCh, nType, pValue);
}

extern "C" VXQ_API int32_t TqmWqnSetFlag(uint32_t ch, uint32_t nType, int32_t lValue, uint32_t /*reserved*/) {
  const int32_t appCh = int32_t(ch);
  ApiCall call(ChLine(appCh), "<API> TqmWqnSetFlag(%d, %d, %d ): ", appCh, int32_t(nType), lValue);
  if (ApiLogOn()) SetLogLineCh(appCh);
  if (!call.CheckOpen() || !call.CheckCh(appCh)) return -1;
  if (nType != 0) return call.Fail(ERR_PARAM, kTypeRange, int32_t(nType));
  const ChannelRecord* r = AppChannel(appCh);
  if (!HasCap(r, HWCAP_FLAG_CMD109)) {
    return call.Fail(ERR_NOT_SUPPORTED, "Operation not supported on specified channel! \"nType=%d\"", int32_t(nType));
  }
  return call.ReturnInt(SendValue(r, BCMD_DRIVER_FLAG_109, lValue, 2));
}
