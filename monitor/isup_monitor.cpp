// The ISUP monitor: each MSU of a monitored circuit runs the state machine
// of the circuit's two direction channels (f 0 for the channel of the
// MSU's own direction) and copies the called, calling and redirected-from
// numbers into the channel's call block. Every read stays inside the MSU.
#include "monitor/isup_monitor.h"

#include <cstring>

#include "frame/tables/channel_record.h"
#include "frame/tables/shared_word.h"
#include "monitor/ss7_spy_circuits.h"
#include "monitor/spy_tables.h"

namespace vxq {

namespace {

enum IsupType : uint8_t {
  ISUP_IAM = 1, ISUP_SAM = 2, ISUP_INF = 4, ISUP_ACM = 6, ISUP_CON = 7, ISUP_ANM = 9, ISUP_REL = 12,
  ISUP_RLC = 16, ISUP_RSC = 18, ISUP_GRS = 23, ISUP_CGB = 24, ISUP_CGU = 25, ISUP_CGBA = 26, ISUP_CGUA = 27,
  ISUP_GRA = 41, ISUP_CQM = 42, ISUP_CQR = 43,
};
constexpr uint32_t kTypeAt = 10;
constexpr uint32_t kSetOutOfService = 5;
constexpr uint16_t kSetup = 105, kRinging = 2, kTalking = 3;
constexpr uint32_t kCalledMax = 51, kCallingMax = 255, kRedirectMax = 50;
constexpr uint8_t kCallingNumber = 0x0A, kRedirecting = 0x0B, kOriginalCalled = 0x28;

bool IsGroupType(uint8_t type) {
  return (type >= ISUP_GRS && type <= ISUP_CGUA) || (type >= ISUP_GRA && type <= ISUP_CQR);
}

uint16_t StateOf(const ChannelRecord* ch) { return LoadShared(ch->OwnCallData.ChState); }

// BCD digits (low nibble first) from p, count of them; only 0..9 kept.
template <size_t N, class Len>
void AppendDigits(char (&field)[N], Len& len, const uint8_t* p, uint32_t count, uint32_t max) {
  AppendSs7SpyDigits(field, len, p, count, max, true);
}

// Calls f(code, contents, length) for each optional parameter from at on;
// the walk ends at code 0, at the end, or at a parameter that runs past it.
template <class F>
void WalkOptional(const uint8_t* m, uint32_t length, uint32_t at, F f) {
  while (at + 1 < length && m[at] != 0) {
    const uint32_t n = m[at + 1];
    if (at + 2 + n > length) return;
    f(m[at], m + at + 2, n);
    at += 2 + n;
  }
}

void CallingDigits(CallDataBlock& b, const uint8_t* c, uint32_t n) {
  if (n < 2) return;
  const uint32_t count = 2 * (n - 2) - ((c[0] & 0x80) != 0 && n > 2 ? 1 : 0);
  if (b.CallerIdLen + count > kCallingMax) return;
  AppendDigits(b.CallerId, b.CallerIdLen, c + 2, count, kCallingMax);
}

void RedirectDigits(CallDataBlock& b, const uint8_t* c, uint32_t n) {
  if (n < 2) return;
  const uint32_t octets = n - 2;
  const uint32_t count = 2 * octets - ((c[0] & 0x80) != 0 && octets > 0 ? 1 : 0);
  b.FirstPhoNumLen = 0;
  AppendDigits(b.FirstPhoNum, b.FirstPhoNumLen, c + 2, count, kRedirectMax);
  b.FirstPhoNum[b.FirstPhoNumLen] = '\0';
}

void ParseIsupSpyIam(CallDataBlock& b, const uint8_t* m, uint32_t length) {
  std::memset(b.RxPhoNum, 0, sizeof b.RxPhoNum);
  b.RxPhoNumLen = 0;
  std::memset(b.CallerId, 0, sizeof b.CallerId);
  b.CallerIdLen = 0;
  b.FirstPhoNumLen = 0;
  b.CallerIdWord = 0;
  if (length < 21) return;
  const uint32_t n = m[18];
  if (n < 2 || 19 + n > length) return;  // a called number too short or past the end
  const uint32_t count = 2 * (n - 2) - ((m[19] & 0x80) != 0 && n > 2 ? 1 : 0);
  if (count > kCalledMax) return;
  AppendDigits(b.RxPhoNum, b.RxPhoNumLen, m + 21, count, kCalledMax);
  WalkOptional(m, length, 19 + n, [&](uint8_t code, const uint8_t* c, uint32_t len) {
    if (code == kCallingNumber) {
      b.CallerIdLen = 0;
      CallingDigits(b, c, len);
    } else if (code == kOriginalCalled || code == kRedirecting) {
      RedirectDigits(b, c, len);
    }
  });
}

void ParseIsupSpySam(CallDataBlock& b, const uint8_t* m, uint32_t length) {
  if (length < 12) return;
  const uint32_t at = 11 + m[11];
  if (at + 1 >= length) return;
  const uint32_t n = m[at];
  if (n < 1 || at + 1 + n > length) return;
  const uint32_t count = 2 * (n - 1) - ((m[at + 1] & 0x80) != 0 && n > 1 ? 1 : 0);
  if (uint32_t(b.RxPhoNumLen) + count > kCalledMax) return;
  AppendDigits(b.RxPhoNum, b.RxPhoNumLen, m + at + 2, count, kCalledMax);
}

void ParseIsupSpyInf(CallDataBlock& b, const uint8_t* m, uint32_t length) {
  WalkOptional(m, length, 14, [&](uint8_t code, const uint8_t* c, uint32_t len) {
    if (code == kCallingNumber) CallingDigits(b, c, len);
  });
}

void IsupSpyOnMessage(ChannelRecord* ch, uint8_t type, const uint8_t* m, uint32_t length, uint8_t f) {
  const uint16_t s = StateOf(ch);
  switch (type) {
    case ISUP_IAM:
      if (f != 0) return;
      SetSs7SpyChState(ch, kSetup);
      ParseIsupSpyIam(ch->OwnCallData, m, length);
      return;
    case ISUP_SAM:
      if (f == 0 && s == kSetup) ParseIsupSpySam(ch->OwnCallData, m, length);
      return;
    case ISUP_INF:
      ParseIsupSpyInf(ch->OwnCallData, m, length);
      return;
    case ISUP_ACM:
      if (f == 0) {
        SetSs7SpyChState(ch, 0);
      } else if (s == kSetup) {
        SetSs7SpyChState(ch, kRinging);
      } else if (s == kTalking) {
        SetSs7SpyChState(ch, 0);
      }
      return;
    case ISUP_CON:
    case ISUP_ANM:
      SetSs7SpyChState(ch, f == 1 && (s == kSetup || s == kRinging || s == kTalking) ? kTalking : 0);
      return;
    case ISUP_REL:
    case ISUP_RLC:
    case ISUP_RSC:
    case ISUP_GRS:
    case ISUP_CGB:
      SetSs7SpyChState(ch, 0);
      return;
    default:
      return;
  }
}

void BothChannels(const SpyTimeslotRecord& slot, uint8_t f, uint8_t type, const uint8_t* m, uint32_t length) {
  IsupSpyOnMessage(slot.Ch0, type, m, length, f);
  IsupSpyOnMessage(slot.Ch1, type, m, length, uint8_t(1 - f));
}

// The range octet of the range-and-status parameter the pointer at p
// names; -1 when the pointer or the parameter lies past the end.
int32_t RangeAt(const uint8_t* m, uint32_t length, uint32_t p) {
  if (p >= length) return -1;
  const uint32_t param = p + m[p];
  return param + 1 < length ? int32_t(m[param + 1]) : -1;
}

// GRS, and CGB for a hardware failure, reset the circuits of their range;
// the other group messages change nothing here.
void GroupMessage(const Ss7SpyCircuit& c, uint8_t type, const uint8_t* m, uint32_t length) {
  int32_t range = -1;
  if (type == ISUP_GRS) range = RangeAt(m, length, 11);
  if (type == ISUP_CGB && length > 12 && (m[11] & 0x01) != 0) range = RangeAt(m, length, 12);
  if (range < 0) return;
  SpyTimeslotRecord* slots[kSs7SpyGroupMax];
  const uint32_t n = Ss7SpyGroupSlots(c, uint32_t(range), slots);
  for (uint32_t i = 0; i < n; ++i) BothChannels(*slots[i], c.F, type, m, length);
}

void OnCircuitMsu(const Ss7SpyCircuit& c, const uint8_t* m, uint32_t length) {
  if (length <= kTypeAt) return;
  const uint8_t type = m[kTypeAt];
  if (IsGroupType(type)) {
    GroupMessage(c, type, m, length);
  } else if (c.Slot != nullptr) {
    BothChannels(*c.Slot, c.F, type, m, length);
  }
}

void OutOfService(ChannelRecord* ch) { SetSs7SpyChState(ch, 0); }

}  // namespace

void IsupSpyOnLinkMsu(uint32_t pcm, const uint8_t* msu, uint32_t length) {
  Ss7SpyCircuit c;
  if (LocateSs7SpyCircuitByLink(pcm, msu, length, SS7_SPY_ISUP, &c)) OnCircuitMsu(c, msu, length);
}

void IsupSpyOnMappedMsu(uint32_t, const uint8_t* msu, uint32_t length) {
  Ss7SpyCircuit c;
  if (LocateSs7SpyCircuitByMap(msu, length, SS7_SPY_ISUP, &c)) OnCircuitMsu(c, msu, length);
}

void IsupSpyGroupMessage(uint32_t linkSet, uint32_t event) {
  if (event == kSetOutOfService) ForEachSs7SpySetChannel(linkSet, SS7_SPY_ISUP, &OutOfService);
}

}  // namespace vxq
