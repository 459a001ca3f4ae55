// The per-PBX handlers of the module path: each turns the decoder module's
// messages into the display, the keys and station call events. The plain
// ones are tables of code, parameter and actions; the ones that keep words
// of their own (lamps, flags, phases) are functions over the same actions.
#include "tap/module_pbx_handlers.h"

#include "callctl/call_model.h"
#include "tap/module_station_state.h"

namespace vxq {

namespace {

enum class Act : uint8_t {
  kNone,
  kKey,
  kDisplay,
  kClear,
  kRing,         // SC_RING
  kConnect,      // SC_CALLER_FROM_LCD, SC_CONNECT
  kRelease,      // SC_CALLEE_FROM_LCD, SC_RELEASE
  kRingEnd,      // SC_CALLER_FROM_LCD, SC_RING_END
  kLateRingEnd,  // SC_RING_END, SC_CALLER_FROM_LCD
  kHook,         // parameter 1 zero: release, else connect
  kScConnect,
  kScRingEnd,
  kScCaller,
};

constexpr int64_t kAnyP1 = -1;

struct Row {
  uint32_t code;
  int64_t p1;  // the row acts only for this parameter 1; kAnyP1 any
  Act first, second;
};

void Do(ChannelRecord* ch, const WqnDecodedMsg* msg, Act act) {
  switch (act) {
    case Act::kNone:
      break;
    case Act::kKey:
      AppendModuleKey(ch, msg);
      break;
    case Act::kDisplay:
      SetModuleDisplay(ch, msg);
      break;
    case Act::kClear:
      ClearModuleLcdStr(ch);
      break;
    case Act::kRing:
      StationCallProc(ch, SC_RING);
      break;
    case Act::kConnect:
      StationCallProc(ch, SC_CALLER_FROM_LCD);
      StationCallProc(ch, SC_CONNECT);
      break;
    case Act::kRelease:
      StationCallProc(ch, SC_CALLEE_FROM_LCD);
      StationCallProc(ch, SC_RELEASE);
      break;
    case Act::kRingEnd:
      StationCallProc(ch, SC_CALLER_FROM_LCD);
      StationCallProc(ch, SC_RING_END);
      break;
    case Act::kLateRingEnd:
      StationCallProc(ch, SC_RING_END);
      StationCallProc(ch, SC_CALLER_FROM_LCD);
      break;
    case Act::kHook:
      Do(ch, msg, msg->param1 == 0 ? Act::kRelease : Act::kConnect);
      break;
    case Act::kScConnect:
      StationCallProc(ch, SC_CONNECT);
      break;
    case Act::kScRingEnd:
      StationCallProc(ch, SC_RING_END);
      break;
    case Act::kScCaller:
      StationCallProc(ch, SC_CALLER_FROM_LCD);
      break;
  }
}

// The first row of the code (and parameter) acts; true when one did.
template <size_t N>
bool RunRows(const Row (&rows)[N], ChannelRecord* ch, const WqnDecodedMsg* msg) {
  for (const Row& r : rows) {
    if (r.code != msg->code || (r.p1 != kAnyP1 && r.p1 != int64_t(msg->param1))) continue;
    Do(ch, msg, r.first);
    Do(ch, msg, r.second);
    return true;
  }
  return false;
}

constexpr Row kPbx10[] = {{8, kAnyP1, Act::kConnect, Act::kNone},     {4102, kAnyP1, Act::kKey, Act::kNone},
                          {4104, kAnyP1, Act::kDisplay, Act::kNone},  {4127, kAnyP1, Act::kRing, Act::kNone},
                          {4128, kAnyP1, Act::kRingEnd, Act::kNone},  {4138, kAnyP1, Act::kClear, Act::kNone},
                          {4170, kAnyP1, Act::kHook, Act::kNone}};
constexpr Row kPbx7[] = {{4102, kAnyP1, Act::kKey, Act::kNone},    {4104, kAnyP1, Act::kDisplay, Act::kNone},
                         {4127, kAnyP1, Act::kRing, Act::kNone},   {4282, kAnyP1, Act::kRing, Act::kNone},
                         {4283, kAnyP1, Act::kRing, Act::kNone},   {4128, kAnyP1, Act::kRingEnd, Act::kNone},
                         {4138, kAnyP1, Act::kClear, Act::kNone},  {4170, kAnyP1, Act::kHook, Act::kNone}};
constexpr Row kPbx3[] = {{8, kAnyP1, Act::kConnect, Act::kNone},    {14, kAnyP1, Act::kRelease, Act::kNone},
                         {4102, kAnyP1, Act::kKey, Act::kNone},     {4104, kAnyP1, Act::kDisplay, Act::kNone},
                         {4127, kAnyP1, Act::kRing, Act::kNone},    {4128, kAnyP1, Act::kRingEnd, Act::kNone},
                         {4138, kAnyP1, Act::kClear, Act::kNone}};
constexpr Row kPbx22[] = {{4102, kAnyP1, Act::kKey, Act::kNone},    {4104, kAnyP1, Act::kDisplay, Act::kNone},
                          {4127, kAnyP1, Act::kRing, Act::kNone},   {4128, kAnyP1, Act::kRingEnd, Act::kNone},
                          {4138, kAnyP1, Act::kClear, Act::kNone},  {4170, kAnyP1, Act::kHook, Act::kNone},
                          {4097, 6, Act::kConnect, Act::kNone},     {4098, 6, Act::kRelease, Act::kRingEnd},
                          {4107, 6, Act::kRing, Act::kNone}};
constexpr size_t kPbx22PlainRows = 6;  // the rows before the phone type 1 ones
constexpr Row kPbx12[] = {{4102, kAnyP1, Act::kKey, Act::kNone},       {4104, kAnyP1, Act::kDisplay, Act::kNone},
                          {4127, kAnyP1, Act::kRing, Act::kNone},      {4128, kAnyP1, Act::kLateRingEnd, Act::kNone},
                          {4138, kAnyP1, Act::kClear, Act::kNone},     {4170, kAnyP1, Act::kHook, Act::kNone}};
constexpr Row kPbx0[] = {{8, kAnyP1, Act::kConnect, Act::kNone},       {14, kAnyP1, Act::kRelease, Act::kNone},
                         {4102, kAnyP1, Act::kKey, Act::kNone},        {4104, kAnyP1, Act::kDisplay, Act::kNone},
                         {4110, 27, Act::kConnect, Act::kNone},        {4117, kAnyP1, Act::kConnect, Act::kNone},
                         {4127, kAnyP1, Act::kRing, Act::kNone},       {4128, kAnyP1, Act::kLateRingEnd, Act::kNone},
                         {4138, kAnyP1, Act::kClear, Act::kNone},      {4170, kAnyP1, Act::kHook, Act::kNone}};
constexpr Row kPbx0Phone5[] = {{8, kAnyP1, Act::kConnect, Act::kNone},  {14, kAnyP1, Act::kRelease, Act::kNone},
                               {4102, kAnyP1, Act::kKey, Act::kNone},   {4104, kAnyP1, Act::kDisplay, Act::kNone},
                               {4122, kAnyP1, Act::kConnect, Act::kNone}, {4127, kAnyP1, Act::kRing, Act::kNone},
                               {4128, kAnyP1, Act::kLateRingEnd, Act::kNone}, {4138, kAnyP1, Act::kClear, Act::kNone},
                               {4208, kAnyP1, Act::kRelease, Act::kNone}, {4209, kAnyP1, Act::kConnect, Act::kNone}};
constexpr Row kPbx28[] = {{8, kAnyP1, Act::kConnect, Act::kNone},     {14, kAnyP1, Act::kRelease, Act::kNone},
                          {4102, kAnyP1, Act::kKey, Act::kNone},      {4104, kAnyP1, Act::kDisplay, Act::kNone},
                          {4138, kAnyP1, Act::kClear, Act::kNone},    {4280, kAnyP1, Act::kRingEnd, Act::kNone},
                          {4281, kAnyP1, Act::kRing, Act::kNone}};
constexpr Row kPbx23[] = {{8, kAnyP1, Act::kConnect, Act::kNone},     {4102, kAnyP1, Act::kKey, Act::kNone},
                          {4104, kAnyP1, Act::kDisplay, Act::kNone},  {4118, kAnyP1, Act::kConnect, Act::kNone},
                          {4138, kAnyP1, Act::kClear, Act::kNone},    {4170, 0, Act::kRingEnd, Act::kRelease},
                          {4170, 8, Act::kRing, Act::kNone},          {4170, kAnyP1, Act::kConnect, Act::kNone}};
constexpr Row kPbx37[] = {{4102, kAnyP1, Act::kKey, Act::kScConnect}, {4104, kAnyP1, Act::kDisplay, Act::kNone},
                          {4110, 128, Act::kConnect, Act::kNone},     {4127, kAnyP1, Act::kRing, Act::kNone},
                          {4128, kAnyP1, Act::kLateRingEnd, Act::kNone}, {4170, 0, Act::kRelease, Act::kNone},
                          {4368, kAnyP1, Act::kRelease, Act::kNone}};
constexpr Row kPbx6[] = {{4102, kAnyP1, Act::kKey, Act::kNone},    {4104, kAnyP1, Act::kDisplay, Act::kNone},
                         {4114, kAnyP1, Act::kRelease, Act::kNone}, {4138, kAnyP1, Act::kClear, Act::kNone},
                         {4170, 0, Act::kRelease, Act::kNone}};
constexpr Row kPbx21[] = {{8, kAnyP1, Act::kConnect, Act::kNone},     {14, kAnyP1, Act::kRelease, Act::kNone},
                          {4102, kAnyP1, Act::kKey, Act::kNone},      {4104, kAnyP1, Act::kDisplay, Act::kNone},
                          {4127, kAnyP1, Act::kRing, Act::kNone},     {4128, kAnyP1, Act::kRingEnd, Act::kNone},
                          {4138, kAnyP1, Act::kClear, Act::kNone},    {4170, 0, Act::kRelease, Act::kNone},
                          {4209, kAnyP1, Act::kConnect, Act::kNone},  {4280, kAnyP1, Act::kRingEnd, Act::kNone},
                          {4282, kAnyP1, Act::kRing, Act::kNone}};

uint32_t LampOf(const WqnDecodedMsg* msg) { return msg->param1 & 0xFF; }

// Key, display and display clearing as most handlers take them; true when
// the message was one of them.
bool KeyDisplayClear(ChannelRecord* ch, const WqnDecodedMsg* msg) {
  switch (msg->code) {
    case 4102:
      Do(ch, msg, Act::kKey);
      return true;
    case 4104:
      Do(ch, msg, Act::kDisplay);
      return true;
    case 4138:
      Do(ch, msg, Act::kClear);
      return true;
    default:
      return false;
  }
}

bool AllLampsOff(const WqnModuleBlock& m) {
  for (const WqnLampEntry& l : m.LampTable) {
    if (l.Code != kLampOff) return false;
  }
  return true;
}

// PBX type 5: the call followed through the lamps; phone type 3 takes the
// lamp-on message of lamps 0 and 3 only and has no 4107.
void OnModuleMsgPbx5(ChannelRecord* ch, const WqnDecodedMsg* msg, bool phone3) {
  if (KeyDisplayClear(ch, msg)) return;
  WqnModuleBlock& m = ch->WqnModule;
  const uint32_t n = LampOf(msg);
  switch (msg->code) {
    case 4097:
      if (n >= kModuleLamps || (phone3 && n != 0 && n != 3)) return;
      m.LampTable[n].Code = 4097;
      if (m.LineState == 2) {
        Do(ch, msg, Act::kConnect);
      } else if (m.LineState == 0) {
        StationCallProc(ch, SC_CALLEE_FROM_LCD);
        StationCallProc(ch, SC_CONNECT);
      }
      m.LineState = 1;
      return;
    case 4098:
      if (n >= kModuleLamps) return;
      m.LampTable[n].Code = kLampOff;
      if (!AllLampsOff(m)) return;
      if (m.LineState == 1) {
        Do(ch, msg, Act::kRelease);
        m.LineState = 0;
      } else if (m.LineState == 2) {
        Do(ch, msg, Act::kRingEnd);
        m.LineState = 0;
      }
      return;
    case 4107:
      if (phone3) return;
      [[fallthrough]];
    case 4099:
      if (n >= kModuleLamps) return;
      if (m.LineState == 0) {
        Do(ch, msg, Act::kRing);
        m.LineState = 2;
      }
      m.LampTable[n].Code = 4099;
      return;
    case 4127:
    case 4282:
      Do(ch, msg, Act::kRing);
      m.LineState = 2;
      return;
    default:
      return;
  }
}

void OnModuleMsgPbx6(ChannelRecord* ch, const WqnDecodedMsg* msg, bool phone1) {
  if (msg->code == 4127) {
    if (ch->WqnTap.StationTimeoutTicks == -1) Do(ch, msg, Act::kRing);
    ch->WqnTap.StationTimeoutTicks = 0;  // the station timeout ends the ring
    return;
  }
  if (msg->code == 4170 && msg->param1 == 12) {
    if (phone1) Do(ch, msg, Act::kConnect);
    return;
  }
  if (RunRows(kPbx6, ch, msg)) return;
  if (msg->code == 4170) Do(ch, msg, Act::kConnect);
}

void OnModuleMsgPbx2(ChannelRecord* ch, const WqnDecodedMsg* msg) {
  if (msg->code == 0) return;
  Do(ch, msg, Act::kDisplay);
  switch (msg->code) {
    case 110:
      if (msg->param1 == 1) Do(ch, msg, Act::kRing);
      return;
    case 111:
      Do(ch, msg, Act::kConnect);
      return;
    case 112:
      Do(ch, msg, Act::kRelease);
      return;
    default:
      Do(ch, msg, Act::kLateRingEnd);
      return;
  }
}

void OnModuleMsgPbx16(ChannelRecord* ch, const WqnDecodedMsg* msg) {
  const uint32_t p1 = msg->param1;
  switch (msg->code) {
    case 8:
      Do(ch, msg, Act::kConnect);
      return;
    case 14:
      Do(ch, msg, Act::kRelease);
      return;
    case 4097:
      if ((p1 & 0x100) != 0) {
        Do(ch, msg, Act::kConnect);
      } else if ((p1 & 0x200) != 0) {
        Do(ch, msg, Act::kScRingEnd);
      }
      return;
    case 4098:
      if ((p1 & 0x300) == 0x200 && (p1 & 0xFF) <= 10) {
        const uint16_t state = ReadChState(*ch->CallData);
        if (state == S_DTRC_ACTIVE) Do(ch, msg, Act::kRelease);
        if (state == S_CALL_RINGING) Do(ch, msg, Act::kRingEnd);
      }
      return;
    case 4102:
      Do(ch, msg, Act::kKey);
      return;
    case 4104:
      Do(ch, msg, Act::kDisplay);
      return;
    case 4127:
      Do(ch, msg, Act::kRing);
      if ((p1 & 0x100) != 0) Do(ch, msg, Act::kRing);
      return;
    case 4128:
      Do(ch, msg, Act::kScCaller);
      return;
    case 4138:
      Do(ch, msg, Act::kClear);
      return;
    case 4147:
      if ((p1 & 0x100) != 0) Do(ch, msg, Act::kRing);
      return;
    default:
      return;
  }
}

void OnModuleMsgPbx21(ChannelRecord* ch, const WqnDecodedMsg* msg) {
  WqnModuleBlock& m = ch->WqnModule;
  if (msg->code == 4118) {
    m.ReleaseArmed = 1;
    return;
  }
  if (msg->code == 4208) {
    if (m.ReleaseArmed != 0) {
      m.ReleaseArmed = 0;
      Do(ch, msg, Act::kRelease);
    }
    return;
  }
  RunRows(kPbx21, ch, msg);
}

void OnModuleMsgPbx13(ChannelRecord* ch, const WqnDecodedMsg* msg) {
  if (KeyDisplayClear(ch, msg)) return;
  WqnModuleBlock& m = ch->WqnModule;
  switch (msg->code) {
    case 4193:
      if ((msg->param1 & 0x300) == 0x100) {
        Do(ch, msg, Act::kConnect);
        m.CallPhase = 3;
      } else if ((msg->param1 & 0x300) == 0x200) {
        Do(ch, msg, Act::kRelease);
        m.CallPhase = 1;
      }
      return;
    case 4195:
      Do(ch, msg, Act::kRing);
      m.CallPhase = 3;
      return;
    case 4527:
      if (m.RingingFlag == 1) {
        Do(ch, msg, Act::kRingEnd);
        m.RingingFlag = 0;
      } else if (m.CallPhase == 2) {
        Do(ch, msg, Act::kRelease);
        m.RingingFlag = 0;
        m.CallPhase = 1;
      }
      return;
    case 4528:
      Do(ch, msg, Act::kConnect);
      m.CallPhase = 2;
      return;
    case 4530:
      Do(ch, msg, Act::kRing);
      m.RingingFlag = 1;
      m.CallPhase = 2;
      return;
    default:
      return;
  }
}

void OnModuleMsgPbx13Phone8(ChannelRecord* ch, const WqnDecodedMsg* msg) {
  if (KeyDisplayClear(ch, msg)) return;
  constexpr uint32_t kOffHook = 1, kConnected = 2, kRinging = 4;
  uint32_t& f = ch->WqnModule.CallFlags;
  switch (msg->code) {
    case 8:
      Do(ch, msg, Act::kConnect);
      f |= kOffHook;
      return;
    case 14:
      if ((f & kOffHook) != 0) Do(ch, msg, Act::kRelease);
      f &= ~kOffHook;
      return;
    case 4127:
    case 4283:
      Do(ch, msg, Act::kRing);
      f |= kRinging;
      return;
    case 4170:
      if ((f & kRinging) != 0) {
        if (msg->param1 != 0) {
          StationCallProc(ch, SC_CALLER_FROM_LCD);
          StationCallProc(ch, SC_RING_END);
          StationCallProc(ch, SC_CONNECT);
        } else {
          Do(ch, msg, Act::kRingEnd);
        }
      }
      f &= ~kRinging;
      return;
    case 4208:
      if ((f & kConnected) != 0 && (f & kOffHook) == 0) Do(ch, msg, Act::kRelease);
      f &= ~kConnected;
      return;
    case 4209:
      Do(ch, msg, Act::kConnect);
      f |= kConnected;
      return;
    case 4280:
      if ((f & kRinging) != 0) Do(ch, msg, Act::kRingEnd);
      f &= ~kRinging;
      return;
    default:
      return;
  }
}

void OnModuleMsgPbx0Phone7(ChannelRecord* ch, const WqnDecodedMsg* msg) {
  if (KeyDisplayClear(ch, msg)) return;
  WqnModuleBlock& m = ch->WqnModule;
  switch (msg->code) {
    case 8:
      Do(ch, msg, Act::kConnect);
      m.OffHookFlag = 1;
      return;
    case 14:
      if (ReadChState(*ch->CallData) == S_DTRC_ACTIVE && m.OffHookFlag != 0) {
        m.OffHookFlag = 0;
        if (m.ConnectFlag == 0) Do(ch, msg, Act::kRelease);
      }
      return;
    case 4208:
      if (m.OffHookFlag == 0 && m.ConnectFlag != 0) {
        m.ConnectFlag = 0;
        Do(ch, msg, Act::kRelease);
      }
      return;
    case 4209:
      m.ConnectFlag = 1;
      Do(ch, msg, Act::kConnect);
      return;
    case 4280:
      Do(ch, msg, Act::kRingEnd);
      return;
    case 4282:
    case 4283:
      Do(ch, msg, Act::kRing);
      return;
    default:
      return;
  }
}

bool TextBeginsAEquals(const WqnDecodedMsg* msg) {
  return msg->data_length >= 2 && msg->data[0] == 'a' && msg->data[1] == '=';
}

void OnModuleMsgPbx3Phone1(ChannelRecord* ch, const WqnDecodedMsg* msg) {
  WqnModuleBlock& m = ch->WqnModule;
  switch (msg->code) {
    case 4102:
      Do(ch, msg, Act::kKey);
      return;
    case 4104:
      Do(ch, msg, Act::kDisplay);
      if (m.RingFlagA == 0 && TextBeginsAEquals(msg)) Do(ch, msg, Act::kScConnect);
      return;
    case 4110:
      if (msg->param1 >= 1 && msg->param1 <= 6) {
        Do(ch, msg, Act::kConnect);
        m.RingFlagA = 0;
      }
      return;
    case 4127:
      Do(ch, msg, Act::kRing);
      m.RingFlagA = 1;
      return;
    case 4128:
      Do(ch, msg, Act::kLateRingEnd);
      m.RingFlagA = 0;
      return;
    case 4138:
      Do(ch, msg, Act::kRelease);
      Do(ch, msg, Act::kClear);
      return;
    default:
      return;
  }
}

void StoreLamp(WqnModuleBlock& m, const WqnDecodedMsg* msg) {
  const uint32_t n = LampOf(msg);
  if (n < kModuleLamps) m.LampTable[n] = {msg->code, msg->param1};
}

void OnModuleMsgPbx0Phone8(ChannelRecord* ch, const WqnDecodedMsg* msg) {
  WqnModuleBlock& m = ch->WqnModule;
  if (!KeyDisplayClear(ch, msg)) switch (msg->code) {
    case 4097:
    case 4098:
    case 4099:
    case 4107:
    case 4133:
    case 4147:
      StoreLamp(m, msg);
      break;
    case 4110:
      if (msg->param1 == 27) {
        Do(ch, msg, Act::kRingEnd);
        Do(ch, msg, Act::kRelease);
        for (WqnLampEntry& l : m.LampTable) l = WqnLampEntry{};
      }
      break;
    default:
      break;
  }
  // The lamps tell the call after every message.
  bool anyOn = false, anyOther = false;
  for (const WqnLampEntry& l : m.LampTable) {
    if (l.Code == 4097) anyOn = true;
    if (l.Code != 4097 && l.Code != kLampOff) anyOther = true;
  }
  if (AllLampsOff(m)) {
    Do(ch, msg, Act::kRingEnd);
    Do(ch, msg, Act::kRelease);
  }
  if (anyOn) Do(ch, msg, Act::kConnect);
  if (anyOther) Do(ch, msg, Act::kRing);
}

void OnModuleMsgPbx3Phone2(ChannelRecord* ch, const WqnDecodedMsg* msg) {
  WqnModuleBlock& m = ch->WqnModule;
  if (!KeyDisplayClear(ch, msg)) switch (msg->code) {
    case 8:
      Do(ch, msg, Act::kConnect);
      break;
    case 14:
      Do(ch, msg, Act::kRelease);
      break;
    case 4097:
    case 4098:
    case 4099:
      if ((msg->param1 & 0x100) != 0) StoreLamp(m, msg);
      break;
    case 4110:
      if (msg->param1 == 0) Do(ch, msg, Act::kConnect);
      break;
    case 4127:
      m.RingFlagB = 1;
      Do(ch, msg, Act::kRing);
      break;
    case 4128:
      m.RingFlagB = 0;
      break;
    case 4154:
      Do(ch, msg, Act::kRelease);
      break;
    default:
      break;
  }
  bool anyOther = false;
  for (const WqnLampEntry& l : m.LampTable) {
    if (l.Code != 4097 && l.Code != kLampOff) anyOther = true;
  }
  if (AllLampsOff(m) && m.RingFlagB == 0) Do(ch, msg, Act::kRingEnd);
  if (anyOther) Do(ch, msg, Act::kRing);
}

using Handler = void (*)(ChannelRecord* ch, const WqnDecodedMsg* msg);

// The rows of a table handler, by table.
#define VXQ_TABLE_HANDLER(name, table) \
  void name(ChannelRecord* ch, const WqnDecodedMsg* msg) { RunRows(table, ch, msg); }
VXQ_TABLE_HANDLER(OnModuleMsgPbx10, kPbx10)
VXQ_TABLE_HANDLER(OnModuleMsgPbx7, kPbx7)
VXQ_TABLE_HANDLER(OnModuleMsgPbx3, kPbx3)
VXQ_TABLE_HANDLER(OnModuleMsgPbx12, kPbx12)
VXQ_TABLE_HANDLER(OnModuleMsgPbx0, kPbx0)
VXQ_TABLE_HANDLER(OnModuleMsgPbx0Phone5, kPbx0Phone5)
VXQ_TABLE_HANDLER(OnModuleMsgPbx28, kPbx28)
VXQ_TABLE_HANDLER(OnModuleMsgPbx23, kPbx23)
VXQ_TABLE_HANDLER(OnModuleMsgPbx37, kPbx37)
VXQ_TABLE_HANDLER(OnModuleMsgPbx22Phone1, kPbx22)
#undef VXQ_TABLE_HANDLER

void OnModuleMsgPbx22(ChannelRecord* ch, const WqnDecodedMsg* msg) {
  const Row* end = kPbx22 + kPbx22PlainRows;
  for (const Row* r = kPbx22; r != end; ++r) {
    if (r->code != msg->code) continue;
    Do(ch, msg, r->first);
    Do(ch, msg, r->second);
    return;
  }
}
void OnModuleMsgPbx1(ChannelRecord* ch, const WqnDecodedMsg* msg) { OnModuleMsgPbx10(ch, msg); }
void OnModuleMsgPbx5Any(ChannelRecord* ch, const WqnDecodedMsg* msg) { OnModuleMsgPbx5(ch, msg, false); }
void OnModuleMsgPbx5Phone3(ChannelRecord* ch, const WqnDecodedMsg* msg) { OnModuleMsgPbx5(ch, msg, true); }
void OnModuleMsgPbx6Phone0(ChannelRecord* ch, const WqnDecodedMsg* msg) { OnModuleMsgPbx6(ch, msg, false); }
void OnModuleMsgPbx6Phone1(ChannelRecord* ch, const WqnDecodedMsg* msg) { OnModuleMsgPbx6(ch, msg, true); }

constexpr int16_t kAnyPhone = -1;
constexpr int16_t kOtherPhone = -2;  // a phone type the PBX type's earlier rows do not name

struct HandlerRow {
  uint16_t pbx;
  int16_t phone;
  Handler handler;
};

constexpr HandlerRow kHandlers[] = {
    {0, 0, OnModuleMsgPbx0},           {0, 2, OnModuleMsgPbx0},           {0, 5, OnModuleMsgPbx0Phone5},
    {0, 7, OnModuleMsgPbx0Phone7},     {0, 8, OnModuleMsgPbx0Phone8},     {1, 0, OnModuleMsgPbx1},
    {1, 1, OnModuleMsgPbx1},           {2, kAnyPhone, OnModuleMsgPbx2},   {8, kAnyPhone, OnModuleMsgPbx2},
    {9, kAnyPhone, OnModuleMsgPbx2},   {3, 1, OnModuleMsgPbx3Phone1},     {3, 2, OnModuleMsgPbx3Phone2},
    {3, 7, OnModuleMsgPbx0},           {3, 8, OnModuleMsgPbx0Phone7},     {3, 9, OnModuleMsgPbx0Phone8},
    {3, kOtherPhone, OnModuleMsgPbx3}, {4, 1, OnModuleMsgPbx3Phone1},     {4, 2, OnModuleMsgPbx3Phone2},
    {4, 7, OnModuleMsgPbx0},           {4, 8, OnModuleMsgPbx0Phone7},     {4, 9, OnModuleMsgPbx0Phone8},
    {4, kOtherPhone, OnModuleMsgPbx3}, {5, 0, OnModuleMsgPbx5Any},        {5, 2, OnModuleMsgPbx5Any},
    {5, 3, OnModuleMsgPbx5Phone3},     {5, 9, OnModuleMsgPbx0Phone8},     {6, 0, OnModuleMsgPbx6Phone0},
    {6, 1, OnModuleMsgPbx6Phone1},     {7, 0, OnModuleMsgPbx7},           {7, 1, OnModuleMsgPbx7},
    {7, 3, OnModuleMsgPbx7},           {10, 0, OnModuleMsgPbx10},         {11, kAnyPhone, OnModuleMsgPbx0},
    {31, kAnyPhone, OnModuleMsgPbx0},  {32, kAnyPhone, OnModuleMsgPbx0},  {35, kAnyPhone, OnModuleMsgPbx0},
    {12, kAnyPhone, OnModuleMsgPbx12}, {18, kAnyPhone, OnModuleMsgPbx12}, {13, 0, OnModuleMsgPbx13},
    {13, 8, OnModuleMsgPbx13Phone8},   {16, kAnyPhone, OnModuleMsgPbx16}, {21, kAnyPhone, OnModuleMsgPbx21},
    {22, 1, OnModuleMsgPbx22Phone1},   {22, kOtherPhone, OnModuleMsgPbx22}, {23, kAnyPhone, OnModuleMsgPbx23},
    {28, kAnyPhone, OnModuleMsgPbx28}, {37, kAnyPhone, OnModuleMsgPbx37},
};

}  // namespace

bool HasModuleHandler(uint16_t pbxType, uint8_t phoneType) {
  for (const HandlerRow& r : kHandlers) {
    if (r.pbx != pbxType) continue;
    if (r.phone == kAnyPhone || r.phone == kOtherPhone || r.phone == phoneType) return true;
  }
  return false;
}

void RunModuleHandler(ChannelRecord* ch, const WqnDecodedMsg* msg) {
  for (const HandlerRow& r : kHandlers) {
    if (r.pbx != ch->PBXType) continue;
    if (r.phone == kAnyPhone || r.phone == kOtherPhone || r.phone == ch->PhoneType) {
      r.handler(ch, msg);
      return;
    }
  }
}

}  // namespace vxq
