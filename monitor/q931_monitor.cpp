#include "monitor/q931_monitor.h"

#include <cstring>
#include <new>

#include "board/hw_wrappers.h"
#include "e1/pcm/pcm_link_table.h"
#include "frame/api/last_error.h"
#include "frame/events/app_events.h"
#include "frame/logs/log_files.h"
#include "frame/tables/channel_record.h"
#include "frame/tables/shared_word.h"
#include "monitor/spy_frame_path.h"
#include "monitor/spy_tables.h"
#include "platform/format.h"
#include "signal/dtmf_rx.h"
#include "signal/tone_control.h"

namespace vxq {

namespace {

// Message types.
enum : uint8_t {
  Q931_ALERTING = 0x01,
  Q931_CALL_PROCEEDING = 0x02,
  Q931_SETUP = 0x05,
  Q931_CONNECT = 0x07,
  Q931_SETUP_ACK = 0x0D,
  Q931_CONNECT_ACK = 0x0F,
  Q931_RESUME_ACK = 0x2E,
  Q931_DISCONNECT = 0x45,
  Q931_RELEASE = 0x4D,
  Q931_RELEASE_COMPLETE = 0x5A,
  Q931_INFORMATION = 0x7B,
};

// Element identifiers.
enum : uint8_t {
  IE_BEARER = 0x04,
  IE_CAUSE = 0x08,
  IE_CHANNEL_ID = 0x18,
  IE_FACILITY = 0x1C,
  IE_PROGRESS = 0x1E,
  IE_KEYPAD = 0x2C,
  IE_CONNECTED = 0x4C,
  IE_CALLING = 0x6C,
  IE_CALLING_SUB = 0x6D,
  IE_CALLED = 0x70,
  IE_CALLED_SUB = 0x71,
  IE_SENDING_COMPLETE = 0xA1,
};

constexpr uint8_t kResetLastType = 174;
constexpr uint8_t kMarkPrimary = 97;
constexpr uint8_t kMarkBasic = 81;
constexpr uint32_t kStatusBadHeader = 255;
constexpr uint32_t kStatusNotTracked = 254;
constexpr uint32_t kStatusNoCall = 253;
constexpr uint32_t kStatusStaleFirst = 252;
constexpr uint32_t kStatusStaleSecond = 251;

Q931SpyCall* g_calls[kQ931SpyDirections] = {};
uint32_t g_directions = 0;
// Per direction and position the timeslot of the record in use there (255
// none): the circuit lookups of every tick scan these 128 bytes instead of
// 128 records.
uint8_t g_heldTs[kQ931SpyDirections][kQ931SpyCallsPerDir];

void NoteHeldTimeslot(const Q931SpyCall* call) {
  for (uint32_t d = 0; d < g_directions; ++d) {
    if (call >= g_calls[d] && call < g_calls[d] + kQ931SpyCallsPerDir) {
      g_heldTs[d][call - g_calls[d]] = call->InUse != 0 ? call->Timeslot : kQ931NoTimeslot;
      return;
    }
  }
}

bool LogOn() { return SpyIsdnLogEnable.load(std::memory_order_relaxed) != 0; }

void WriteQ931SpyStatus(uint8_t direction, uint32_t circuit, uint32_t message, uint32_t status) {
  if (!LogOn()) return;
  char text[80];
  plat::FormatText(text, sizeof text, "Circuit = %u, Msg = %02x, Status = %u", circuit, message, status);
  WriteSpyIsdnLog(direction, nullptr, 0, text, 0);
}

// The offset after the first octet with bit 8 set, from 'from'; n when none.
uint32_t SkipExtended(const uint8_t* c, uint32_t n, uint32_t from) {
  for (uint32_t j = from; j < n; ++j) {
    if ((c[j] & 0x80) != 0) return j + 1;
  }
  return n + 1;
}

void Append(uint8_t* field, uint8_t& length, uint32_t max, const uint8_t* c, uint32_t n, uint8_t mask) {
  for (uint32_t j = 0; j < n && length < max; ++j) field[length++] = uint8_t(c[j] & mask);
}

bool ReadCalling(Q931SpyCall& call, const uint8_t* c, uint32_t n) {
  if (n == 0) return false;
  call.CallingType = uint8_t((c[0] >> 4) & 7);
  const uint32_t j = SkipExtended(c, n, 0);
  if (j >= n) return false;  // no digit
  call.CallingLen = 0;
  Append(call.Calling, call.CallingLen, kQ931DigitsMax, c + j, n - j, 0x7F);
  call.NumValid = 1;
  return true;
}

bool ReadCalled(Q931SpyCall& call, const uint8_t* c, uint32_t n) {
  if (n == 0) return false;
  call.CalledType = uint8_t((c[0] >> 4) & 7);
  // Overlap sending: the digits add to those already held.
  Append(call.Called, call.CalledLen, kQ931DigitsMax, c + 1, n - 1, 0xFF);
  call.NumValid = 1;
  return true;
}

bool ReadSubaddress(uint8_t* field, uint8_t& length, const uint8_t* c, uint32_t n) {
  if (n == 0) return false;
  length = 0;
  Append(field, length, kQ931SubaddressMax, c + 1, n - 1, 0xFF);
  return true;
}

bool ReadConnected(Q931SpyCall& call, const uint8_t* c, uint32_t n) {
  const uint32_t j = SkipExtended(c, n, 0);
  if (j > n) return false;
  call.ConnectedLen = 0;
  Append(call.Connected, call.ConnectedLen, kQ931DigitsMax - 1, c + j, n - j, 0xFF);
  call.Connected[call.ConnectedLen] = 0;
  return true;
}

bool ReadCause(const uint8_t* c, uint32_t n) { return SkipExtended(c, n, 0) < n; }

bool ReadChannelId(Q931SpyCall& call, const uint8_t* c, uint32_t n) {
  if (n == 0) return false;
  call.Exclusive = uint8_t(c[0] & 0x08);
  call.Selection = uint8_t(c[0] & 0x03);
  uint32_t j = 1;
  if ((c[0] & 0x40) != 0) {
    // The interface identifier is skipped.
    j = SkipExtended(c, n, 1);
    if (j > n) return false;
  }
  if ((c[0] & 0x20) == 0) {
    call.IndKind = 128;
    call.ChCount = 1;
    call.ChOctets[0] = call.Selection;
    call.InterfaceMark = kMarkBasic;
    call.ChValid = 1;
    return true;
  }
  if (j >= n) return false;
  call.IndKind = uint8_t(c[j] & 0x10);
  ++j;
  if (call.IndKind == 16) {
    if (j >= n) return false;
    call.ChCount = 0;
    Append(call.ChOctets, call.ChCount, kQ931ChannelOctetsMax, c + j, n - j, 0xFF);
  } else {
    if (j >= n) return false;
    call.ChOctets[0] = uint8_t(c[j] & 0x7F);
    call.ChCount = 1;
  }
  call.InterfaceMark = kMarkPrimary;
  call.ChValid = 1;
  return true;
}

// The elements a message's walk reads; the others are skipped.
struct ElementSet {
  bool bearer, cause, channel, keypad, calling, callingSub, called, calledSub, sending, connected;
};

// The walk over a message's elements from 'at'. False on a parse error:
// an element running past the message, a reader finding its element too
// short, or (SETUP) no bearer capability.
bool WalkElements(Q931SpyCall& call, const uint8_t* m, uint32_t length, uint32_t at, const ElementSet& set,
                  bool needBearer, bool* sawChannel) {
  bool ok = true;
  bool bearer = false;
  while (at < length) {
    const uint8_t id = m[at];
    if (id >= 0x80) {
      if (id == IE_SENDING_COMPLETE && set.sending) call.SendingComplete = 1;
      ok = true;
      ++at;
      continue;
    }
    if (at + 1 >= length || at + 2 + m[at + 1] > length) return false;  // runs past the message
    const uint8_t* c = m + at + 2;
    const uint32_t n = m[at + 1];
    at += 2 + n;
    switch (id) {
      case IE_BEARER:
        if (set.bearer) bearer = true;
        ok = true;
        break;
      case IE_CAUSE:
        ok = set.cause ? ReadCause(c, n) : true;
        break;
      case IE_CHANNEL_ID:
        if (!set.channel) {
          ok = true;
          break;
        }
        ok = ReadChannelId(call, c, n);
        if (sawChannel != nullptr) *sawChannel = true;
        break;
      case IE_KEYPAD:
        if (set.keypad) {
          Append(call.Called, call.CalledLen, kQ931DigitsMax, c, n, 0xFF);
          call.NumValid = 1;
        }
        ok = true;
        break;
      case IE_CALLING:
        ok = set.calling ? ReadCalling(call, c, n) : true;
        break;
      case IE_CALLING_SUB:
        ok = set.callingSub ? ReadSubaddress(call.CallingSub, call.CallingSubLen, c, n) : true;
        break;
      case IE_CALLED:
        ok = set.called ? ReadCalled(call, c, n) : true;
        break;
      case IE_CALLED_SUB:
        ok = set.calledSub ? ReadSubaddress(call.CalledSub, call.CalledSubLen, c, n) : true;
        break;
      case IE_CONNECTED:
        ok = set.connected ? ReadConnected(call, c, n) : true;
        break;
      default:
        ok = true;  // other elements present
        break;
    }
  }
  if (needBearer && !bearer) return false;
  return ok;
}

SpyPcmRecord* TrunkOfDirection(uint32_t direction) {
  const uint32_t k = direction / 2;
  return k < IsdnSpyList.Count ? IsdnSpyList.Trunks[k] : nullptr;
}

bool TrunkIsT1(const SpyPcmRecord& t) {
  const PcmLinkRecord* r = PcmAt(t.Dir[0].Pcm);
  return r != nullptr && r->Board >= 0 && HwGetCardType(uint32_t(r->Board)) != 0;
}

// The circuit (slot) a timeslot of the direction's trunk names; null none.
SpyTimeslotRecord* CircuitOfTimeslot(uint32_t direction, uint8_t timeslot) {
  SpyPcmRecord* t = TrunkOfDirection(direction);
  if (t == nullptr) return nullptr;
  int32_t i = -1;
  if (TrunkIsT1(*t)) {
    if (timeslot >= 1 && timeslot <= 24) i = timeslot - 1;
  } else if (timeslot >= 1 && timeslot <= 15) {
    i = timeslot - 1;
  } else if (timeslot >= 17 && timeslot <= 31) {
    i = timeslot - 2;
  }
  if (i < 0) return nullptr;
  SpyTimeslotRecord* slot = &t->Slots[i];
  return slot->Ch0 != nullptr && slot->Ch1 != nullptr ? slot : nullptr;
}

void ChannelIdle(ChannelRecord* ch) {
  if (ch == nullptr || ch->SpyChIdle != 0) return;
  ClearRxDtmfBuf(ch);
  if (ch->RxDtmf.RcvOnIdle == 0) EnableRxDtmf(ch, 0);
  ch->SpyChIdle = 1;
}

void ChannelBusy(ChannelRecord* ch) {
  if (ch == nullptr || ch->SpyChIdle == 0) return;
  ch->SpyChIdle = 0;
  if (ch->RxDtmf.RcvOnIdle == 0) EnableRxDtmf(ch, 1);
}

void BothIdle(SpyTimeslotRecord& slot, bool stopTones) {
  for (ChannelRecord* ch : {slot.Ch0, slot.Ch1}) {
    ChannelIdle(ch);
    if (stopTones) StopSpyTones(ch);
  }
}

uint32_t CircuitState(uint8_t callState) {
  switch (callState) {
    case Q931_SPY_SETUP:
      return 105;
    case Q931_SPY_PROCEEDING:
      return S_CALL_RINGING;
    case Q931_SPY_CONNECTED:
      return S_CALL_TALKING;
    default:
      return S_CALL_STANDBY;
  }
}

void UpdateCircuit(Q931SpyCall& call, uint8_t direction, uint8_t timeslot, uint8_t type, uint8_t callState) {
  SpyTimeslotRecord* slot = CircuitOfTimeslot(direction, timeslot);
  if (slot == nullptr) return;
  // A stale call on that B channel of either direction.
  const uint32_t first = direction & ~1u;
  for (uint32_t d = first; d < first + 2 && d < g_directions; ++d) {
    for (int i = 0; i < kQ931SpyCallsPerDir; ++i) {
      Q931SpyCall& other = g_calls[d][i];
      if (&other == &call || other.InUse == 0 || other.Timeslot != timeslot) continue;
      ResetQ931SpyCall(&other);
      WriteQ931SpyStatus(uint8_t(d), timeslot, type, d == first ? kStatusStaleFirst : kStatusStaleSecond);
    }
  }
  const uint32_t state = CircuitState(callState);
  if (state == S_CALL_TALKING) {
    ChannelBusy(slot->Ch0);
    ChannelBusy(slot->Ch1);
  } else if (state == S_CALL_STANDBY) {
    BothIdle(*slot, false);
  }
  if (state != slot->LastState && EventOutputOn()) {
    PostEvent(E_CHG_SpyState, int32_t(slot->AppCic), (slot->LastState & 0xFFFF) << 16 | state);
    slot->LastState = state;
    WriteQ931SpyStatus(direction, timeslot, type, callState);
  }
}

void HangupInfo(const Q931SpyCall& call, uint8_t direction, uint8_t flag) {
  const uint32_t param = uint32_t(direction) << 16 | (flag == 0 ? 1u : 0u);
  SpyTimeslotRecord* slot = CircuitOfTimeslot(direction, call.Timeslot);
  if (slot == nullptr || !EventOutputOn()) return;
  StoreShared(slot->HangupInfo, param);
  PostEvent(E_CHG_SpyHangupInfo, int32_t(slot->AppCic), param);
}

void KeepCallRef(Q931SpyCall& call, uint16_t value, uint8_t length, uint8_t flag) {
  call.RefValid = 1;
  call.RefValue = value;
  call.RefLength = length;
  call.RefFlag = flag;
}

void TakeTimeslot(Q931SpyCall& call) {
  if (call.ChValid != 0) call.Timeslot = ChannelIdToTimeslot(call);
}

Q931SpyCall* FindCall(uint32_t direction, uint16_t value, bool setup) {
  Q931SpyCall* calls = g_calls[direction];
  for (int i = 0; i < kQ931SpyCallsPerDir; ++i) {
    if (calls[i].InUse != 0 && calls[i].RefValue == value) return &calls[i];
  }
  if (!setup) return nullptr;
  for (int i = 0; i < kQ931SpyCallsPerDir; ++i) {
    if (calls[i].InUse == 0) return &calls[i];
  }
  return nullptr;
}

// The call a circuit's timeslot of the searched half holds at position p;
// the same position of the other half is a duplicate.
int32_t FindInHalf(uint32_t d, uint32_t other, uint8_t ts, Q931SpyCall** out) {
  const void* at = std::memchr(g_heldTs[d], ts, kQ931SpyCallsPerDir);
  if (at != nullptr) {
    const ptrdiff_t p = static_cast<const uint8_t*>(at) - g_heldTs[d];
    Q931SpyCall& c = g_calls[d][p];
    Q931SpyCall& twin = g_calls[other][p];
    if (twin.Timeslot == ts) ResetQ931SpyCall(&twin);
    *out = &c;
    return 1;
  }
  return 0;
}

const Q931SpyCall* CallOf(int32_t cic) {
  Q931SpyCall* call = nullptr;
  return FindCicQ931Call(cic, &call) >= 0 ? call : nullptr;
}

int32_t CopyDigits(const uint8_t* digits, uint32_t n, char* buffer) {
  if (buffer == nullptr) return int32_t(n);
  std::memcpy(buffer, digits, n);
  buffer[n] = '\0';
  return int32_t(n);
}

}  // namespace

const char* Q931SpyCallStateName(uint32_t state) {
  switch (state) {
    case 0:
      return "none";
    case Q931_SPY_RELEASED:
      return "released";
    case Q931_SPY_SETUP:
      return "set-up";
    case Q931_SPY_PROCEEDING:
      return "proceeding";
    case Q931_SPY_CONNECTED:
      return "connected";
    case Q931_SPY_DISCONNECTING:
      return "disconnecting";
    default:
      return "?";
  }
}

const char* Q931MessageName(uint32_t type) {
  switch (type) {
    case Q931_ALERTING:
      return "ALERTING";
    case Q931_CALL_PROCEEDING:
      return "CALL PROCEEDING";
    case Q931_SETUP:
      return "SETUP";
    case Q931_CONNECT:
      return "CONNECT";
    case Q931_SETUP_ACK:
      return "SETUP ACKNOWLEDGE";
    case Q931_CONNECT_ACK:
      return "CONNECT ACKNOWLEDGE";
    case Q931_RESUME_ACK:
      return "RESUME ACKNOWLEDGE";
    case Q931_DISCONNECT:
      return "DISCONNECT";
    case Q931_RELEASE:
      return "RELEASE";
    case Q931_RELEASE_COMPLETE:
      return "RELEASE COMPLETE";
    case Q931_INFORMATION:
      return "INFORMATION";
    default:
      return "?";
  }
}

uint32_t AllocQ931SpyCalls(uint8_t count) {
  FreeQ931SpyCalls();
  if (count > kQ931SpyDirections) return 0;
  for (uint32_t d = 0; d < count; ++d) {
    g_calls[d] = new (std::nothrow) Q931SpyCall[kQ931SpyCallsPerDir]();
    if (g_calls[d] == nullptr) {
      FreeQ931SpyCalls();
      return 0;
    }
    g_directions = d + 1;
    for (int i = 0; i < kQ931SpyCallsPerDir; ++i) ResetQ931SpyCall(&g_calls[d][i]);
  }
  g_directions = count;
  return 1;
}

void FreeQ931SpyCalls() {
  for (Q931SpyCall*& calls : g_calls) {
    delete[] calls;
    calls = nullptr;
  }
  g_directions = 0;
}

Q931SpyCall* Q931SpyCallAt(uint32_t direction, uint32_t index) {
  if (direction >= g_directions || index >= uint32_t(kQ931SpyCallsPerDir)) return nullptr;
  return &g_calls[direction][index];
}

void ResetQ931SpyCall(Q931SpyCall* call) {
  SpyTimeslotRecord* slot = call->InUse != 0 ? CircuitOfTimeslot(call->LastDir, call->Timeslot) : nullptr;
  if (slot != nullptr && slot->LastState != 0) {
    // Posted whatever the event mode: the application must not keep a call that is gone.
    const uint32_t old = slot->LastState;
    slot->LastState = 0;
    PostEvent(E_CHG_SpyState, int32_t(slot->AppCic), (old & 0xFFFF) << 16);
  }
  std::memset(call, 0, sizeof *call);
  call->LastType = kResetLastType;
  call->RefValue = 0xFFFF;
  call->RefLength = 255;
  call->RefFlag = 255;
  call->Timeslot = kQ931NoTimeslot;
  call->Exclusive = 255;
  call->Selection = 255;
  call->IndKind = 255;
  NoteHeldTimeslot(call);
}

uint8_t ChannelIdToTimeslot(const Q931SpyCall& call) {
  uint32_t ts;
  if (call.ChCount == 0) return kQ931NoTimeslot;
  if (call.ChCount == 1) {
    ts = call.ChOctets[0];
  } else {
    ts = 0;
    for (int i = call.ChCount - 1; i >= 0; --i) {
      const uint8_t octet = call.ChOctets[i];
      if (octet == 0) {
        ts += 8;
        continue;
      }
      uint32_t bit = 0;
      while ((octet & (1u << bit)) == 0) ++bit;
      ts += bit;
      break;
    }
  }
  // Channel numbers 16..30 name timeslots 17..31.
  if (SpyT1TransE1Line != 0 && ts >= 16 && ts <= 30) ++ts;
  return ts > 254 ? kQ931NoTimeslot : uint8_t(ts);
}

int32_t Q931SpyOnMessage(uint8_t d, const uint8_t* m, uint32_t length) {
  if (LogOn()) WriteSpyIsdnLog(d, m, int32_t(length), nullptr, 0);
  if (d >= g_directions || m == nullptr) return -1;
  const uint32_t refLength = length >= 2 ? (m[1] & 0x0F) : 0;
  if (length < 3 || m[0] != 8 || (m[1] & 0xF0) != 0 || refLength > 2 || length < 3 + refLength) {
    WriteQ931SpyStatus(d, 255, 255, kStatusBadHeader);
    return -1;
  }
  if (refLength == 0) {  // the dummy call reference
    WriteQ931SpyStatus(d, 255, 255, kStatusNotTracked);
    return -1;
  }
  const uint8_t flag = uint8_t(m[2] & 0x80);
  const uint16_t value = refLength == 1 ? uint16_t(m[2] & 0x7F) : uint16_t((m[2] & 0x7F) << 8 | m[3]);
  const uint32_t typeAt = 2 + refLength;
  const uint8_t type = m[typeAt];
  // A call lives under the direction of the side that sent its SETUP.
  const uint32_t searched = flag != 0 ? (d ^ 1u) : d;
  if (searched >= g_directions) return -1;
  Q931SpyCall* call = FindCall(searched, value, type == Q931_SETUP);
  if (call == nullptr) {
    WriteQ931SpyStatus(d, 255, type, kStatusNoCall);
    return -1;
  }
  Q931SpyCall& c = *call;
  const uint32_t at = typeAt + 1;
  bool parsed = true;
  switch (type) {
    case Q931_SETUP: {
      ResetQ931SpyCall(&c);
      bool sawChannel = false;
      const ElementSet set{true, false, true, true, true, true, true, true, true, false};
      parsed = WalkElements(c, m, length, at, set, true, &sawChannel);
      if (!sawChannel) c.InterfaceMark = kMarkBasic;
      c.InUse = 1;
      c.LastDir = d;
      KeepCallRef(c, value, uint8_t(refLength), flag);
      if (parsed) c.CallState = Q931_SPY_SETUP;
      c.StateValid = 1;
      if (c.ChValid != 0 && c.Exclusive == 0x08) {
        c.Timeslot = ChannelIdToTimeslot(c);
        UpdateCircuit(c, d, c.Timeslot, type, c.CallState);
      }
      break;
    }
    case Q931_SETUP_ACK: {
      const ElementSet set{false, false, true, false, false, false, false, false, false, false};
      WalkElements(c, m, length, at, set, false, nullptr);
      c.CallState = Q931_SPY_SETUP;
      TakeTimeslot(c);
      UpdateCircuit(c, d, c.Timeslot, type, c.CallState);
      break;
    }
    case Q931_CALL_PROCEEDING:
    case Q931_ALERTING: {
      if (c.CallState == Q931_SPY_CONNECTED) return 0;  // late: ignored
      const ElementSet set{false, false, true, false, false, false, false, false, false, false};
      WalkElements(c, m, length, at, set, false, nullptr);
      c.CallState = Q931_SPY_PROCEEDING;
      TakeTimeslot(c);
      UpdateCircuit(c, d, c.Timeslot, type, c.CallState);
      break;
    }
    case Q931_CONNECT: {
      const ElementSet set{false, false, true, false, false, false, false, false, false, true};
      parsed = WalkElements(c, m, length, at, set, false, nullptr);
      if (parsed) c.CallState = Q931_SPY_CONNECTED;
      TakeTimeslot(c);
      UpdateCircuit(c, d, c.Timeslot, type, c.CallState);
      break;
    }
    case Q931_CONNECT_ACK:
      c.CallState = Q931_SPY_CONNECTED;
      UpdateCircuit(c, d, c.Timeslot, type, c.CallState);
      break;
    case Q931_RESUME_ACK: {
      ResetQ931SpyCall(&c);
      const ElementSet set{false, false, true, false, false, false, false, false, false, false};
      parsed = WalkElements(c, m, length, at, set, false, nullptr);
      c.LastDir = d;
      KeepCallRef(c, value, uint8_t(refLength), flag);
      if (parsed) c.CallState = Q931_SPY_SETUP;
      c.StateValid = 1;
      TakeTimeslot(c);
      break;
    }
    case Q931_DISCONNECT: {
      const ElementSet set{false, true, false, false, false, false, false, false, false, false};
      parsed = WalkElements(c, m, length, at, set, false, nullptr);
      if (parsed) c.CallState = Q931_SPY_DISCONNECTING;
      UpdateCircuit(c, d, c.Timeslot, type, c.CallState);
      HangupInfo(c, d, flag);
      ResetQ931SpyCall(&c);
      return parsed ? 0 : -1;
    }
    case Q931_RELEASE:
    case Q931_RELEASE_COMPLETE:
      c.CallState = Q931_SPY_RELEASED;
      UpdateCircuit(c, d, c.Timeslot, type, c.CallState);
      ResetQ931SpyCall(&c);
      return 0;
    case Q931_INFORMATION: {
      const ElementSet set{false, false, false, true, false, false, true, false, true, false};
      parsed = WalkElements(c, m, length, at, set, false, nullptr);
      UpdateCircuit(c, d, c.Timeslot, type, c.CallState);
      break;
    }
    default:
      break;
  }
  c.InUse = 1;
  c.LastDir = d;
  c.LastType = type;
  NoteHeldTimeslot(&c);
  return parsed ? 0 : -1;
}

int32_t FindCicQ931Call(int32_t cic, Q931SpyCall** out) {
  *out = nullptr;
  const SpyPcmRecord* t = SpyCicTrunk(cic);
  if (t == nullptr || t->IsdnIndex < 0 || uint32_t(2 * t->IsdnIndex + 1) >= g_directions) return -1;
  const uint32_t i = AppSpyCicTable[cic].Slot;
  const uint8_t ts = uint8_t(TrunkIsT1(*t) || i < 15 ? i + 1 : i + 2);
  const uint32_t first = uint32_t(2 * t->IsdnIndex);
  if (FindInHalf(first, first + 1, ts, out) != 0) return 0;
  if (FindInHalf(first + 1, first, ts, out) != 0) return 1;
  return -1;
}

int32_t Q931GetCallerId(int32_t cic, char* buffer) {
  plat::CriticalSectionGuard guard(SpyLock);
  const Q931SpyCall* c = CallOf(cic);
  return c == nullptr ? 0 : CopyDigits(c->Calling, c->CallingLen, buffer);
}

int32_t Q931GetCalleeId(int32_t cic, char* buffer) {
  plat::CriticalSectionGuard guard(SpyLock);
  const Q931SpyCall* c = CallOf(cic);
  return c == nullptr ? 0 : CopyDigits(c->Called, c->CalledLen, buffer);
}

int32_t Q931GetConnectedNumber(int32_t cic, char* buffer) {
  plat::CriticalSectionGuard guard(SpyLock);
  const Q931SpyCall* c = CallOf(cic);
  return c == nullptr ? 0 : CopyDigits(c->Connected, c->ConnectedLen, buffer);
}

int32_t Q931GetCallerType(int32_t cic) {
  plat::CriticalSectionGuard guard(SpyLock);
  const Q931SpyCall* c = CallOf(cic);
  return c == nullptr ? -1 : c->CallingType;
}

int32_t Q931GetCalleeType(int32_t cic) {
  plat::CriticalSectionGuard guard(SpyLock);
  const Q931SpyCall* c = CallOf(cic);
  return c == nullptr ? -1 : c->CalledType;
}

namespace {

int32_t DirectionChannel(int32_t cic, bool callIn) {
  plat::CriticalSectionGuard guard(SpyLock);
  Q931SpyCall* c = nullptr;
  const int32_t half = FindCicQ931Call(cic, &c);
  if (half < 0) {
    SetLastError(ERR_SIGNALLING, "can not get linker , cic=%d", cic);
    return -1;
  }
  if (c->CallState == Q931_SPY_RELEASED) {
    SetLastError(ERR_SIGNALLING,
                 callIn ? "can not get CallIn channel when cic was idle , cic=%d"
                        : "can not get CallOut channel when cic was idle , cic=%d",
                 cic);
    return -1;
  }
  const SpyTimeslotRecord* slot = SpyCicSlot(cic);
  if (slot == nullptr || slot->Ch0 == nullptr || slot->Ch1 == nullptr) return -1;
  const bool first = (half == 0) == callIn;
  return first ? slot->Ch0->AppCh : slot->Ch1->AppCh;
}

}  // namespace

int32_t Q931GetCallInCh(int32_t cic) { return DirectionChannel(cic, true); }
int32_t Q931GetCallOutCh(int32_t cic) { return DirectionChannel(cic, false); }

int32_t Q931GetCicState(int32_t cic) {
  plat::CriticalSectionGuard guard(SpyLock);
  SpyTimeslotRecord* slot = SpyCicSlot(cic);
  const SpyPcmRecord* t = SpyCicTrunk(cic);
  if (slot == nullptr || t == nullptr || slot->Ch0 == nullptr || slot->Ch1 == nullptr) return S_CALL_UNAVAILABLE;
  if (SpyTrunkOutOfSync(*t)) {
    BothIdle(*slot, true);
    return S_CALL_UNAVAILABLE;
  }
  Q931SpyCall* c = nullptr;
  if (FindCicQ931Call(cic, &c) < 0) {
    BothIdle(*slot, true);
    return S_CALL_STANDBY;
  }
  switch (c->CallState) {
    case Q931_SPY_SETUP:
      return 105;
    case Q931_SPY_PROCEEDING:
      return S_CALL_RINGING;
    case Q931_SPY_CONNECTED:
      for (ChannelRecord* ch : {slot->Ch0, slot->Ch1}) {
        ChannelBusy(ch);
        StartSpyTones(ch);
      }
      return S_CALL_TALKING;
    default:
      BothIdle(*slot, true);
      return S_CALL_STANDBY;
  }
}

void StopSpyTones(ChannelRecord* ch) {
  if (ch == nullptr || ch->Tone.ToneAnalyzeCap == 0 || LoadShared(ch->Tone.ToneAnalyzeRunning) == 0) return;
  ClearToneAnalyzeResult(ch);
  CloseToneAnalyze(ch, 0);
}

void StartSpyTones(ChannelRecord* ch) {
  if (ch == nullptr || ch->Tone.ToneAnalyzeCap == 0 || LoadShared(ch->Tone.ToneAnalyzeRunning) != 0) return;
  ClearToneAnalyzeResult(ch);
  StartToneAnalyze(ch, 0);
}

}  // namespace vxq
