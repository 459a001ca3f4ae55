// The TUP monitor: each MSU of a monitored circuit runs the state machine
// of the circuit's two direction channels (f 0 for the channel of the
// MSU's own direction) and copies the called, calling and redirected-from
// numbers into the channel's call block. Every read stays inside the MSU.
#include "monitor/tup_monitor.h"

#include <cstring>

#include "frame/tables/channel_record.h"
#include "frame/tables/shared_word.h"
#include "monitor/ss7_spy_circuits.h"
#include "monitor/spy_tables.h"

namespace vxq {

namespace {

// Heading codes, H1 << 4 | H0.
enum TupHeading : uint8_t {
  TUP_IAM = 0x11, TUP_IAI = 0x21, TUP_GSM = 0x12, TUP_SAM = 0x31, TUP_SAO = 0x41, TUP_GRQ = 0x13, TUP_ACM = 0x14,
  TUP_ANU = 0x06, TUP_ANC = 0x16, TUP_ANN = 0x26, TUP_GRS = 0x98,
};
constexpr uint32_t kHeadingAt = 9, kContentsAt = 10;
constexpr uint8_t kGroupH0 = 8;
constexpr uint32_t kSetOutOfService = 5;
constexpr uint16_t kSetup = 105, kRinging = 2, kTalking = 3;
constexpr uint32_t kCalledMax = 51, kCallingMax = 255, kRedirectMax = 50;
constexpr uint32_t kAllSlots = 29;  // a GRS range of 0: the 30 slots
// First indicator octet of an IAI: the number blocks it announces.
constexpr uint8_t kIaiAdditionalCalling = 0x04, kIaiCallingLine = 0x10, kIaiOriginalCalled = 0x20;
// GSM response indicators.
constexpr uint8_t kGsmCategory = 0x01, kGsmCallingLine = 0x02;

uint16_t StateOf(const ChannelRecord* ch) { return LoadShared(ch->OwnCallData.ChState); }

// The messages that clear the call whatever the direction.
bool Clears(uint8_t h) {
  if ((h & 0x0F) == 0x05) return (h >= 0x15 && h <= 0xB5) || h == 0xF5;  // unsuccessful backward set-up messages
  switch (h) {
    case 0x36: case 0x46: case 0x76: case 0x17: case 0x77: case 0x98: case 0x1E: case 0x2E:
      return true;
    default:
      return false;
  }
}

// A number block at `at`: count in the upper four bits of its first octet,
// then the signals. false when it does not fit in the MSU; else *next is
// the octet after it.
bool Block(const uint8_t* m, uint32_t length, uint32_t at, uint32_t* count, uint32_t* next) {
  if (at >= length) return false;
  *count = m[at] >> 4;
  *next = at + 1 + (*count + 1) / 2;
  return *next <= length;
}

// Signals of a count that runs past the MSU: only those inside it.
uint32_t Inside(uint32_t at, uint32_t count, uint32_t length) {
  const uint32_t room = at < length ? 2 * (length - at) : 0;
  return count < room ? count : room;
}

void ParseTupSpyIam(CallDataBlock& b, uint8_t heading, const uint8_t* m, uint32_t length) {
  b.RxPhoNumLen = 0;
  b.FirstPhoNumLen = 0;
  b.CallerIdLen = 0;
  b.CallerIdWord = 0;
  std::memset(b.CallerId, 0, sizeof b.CallerId);
  if (length <= kContentsAt) return;
  b.KA = b.KD = m[kContentsAt];
  if (length < 13) return;
  const uint32_t count = m[12] >> 4;
  AppendSs7SpyDigits(b.RxPhoNum, b.RxPhoNumLen, m + 13, Inside(13, count, length), kCalledMax, false);
  if (heading != TUP_IAI) return;
  uint32_t at = 13 + (count + 1) / 2;
  if (at >= length) return;
  const uint8_t first = m[at++];
  // The blocks of bits 0x04, 0x10 and 0x20 follow one another; the fields
  // of the other bits are not looked for.
  for (uint8_t bit : {kIaiAdditionalCalling, kIaiCallingLine, kIaiOriginalCalled}) {
    if ((first & bit) == 0) continue;
    uint32_t n = 0, next = 0;
    if (!Block(m, length, at, &n, &next)) return;
    if (bit == kIaiOriginalCalled) {
      b.FirstPhoNumLen = 0;
      AppendSs7SpyDigits(b.FirstPhoNum, b.FirstPhoNumLen, m + at + 1, n, kRedirectMax, false);
      b.FirstPhoNum[b.FirstPhoNumLen] = '\0';
    } else {
      b.CallerIdLen = 0;  // a second block replaces the first
      AppendSs7SpyDigits(b.CallerId, b.CallerIdLen, m + at + 1, n, kCallingMax, true);
    }
    at = next;
  }
}

void ParseTupSpyGsm(CallDataBlock& b, const uint8_t* m, uint32_t length) {
  if (length <= kContentsAt) return;
  const uint8_t indicators = m[kContentsAt];
  uint32_t at = kContentsAt + 1 + ((indicators & kGsmCategory) != 0 ? 1 : 0);
  if ((indicators & kGsmCallingLine) == 0) return;
  uint32_t n = 0, next = 0;
  if (!Block(m, length, at, &n, &next)) return;
  AppendSs7SpyDigits(b.CallerId, b.CallerIdLen, m + at + 1, n, kCallingMax, true);
}

void ParseTupSpySam(CallDataBlock& b, const uint8_t* m, uint32_t length) {
  if (length <= kContentsAt) return;
  const uint32_t count = m[kContentsAt] >> 4;
  AppendSs7SpyDigits(b.RxPhoNum, b.RxPhoNumLen, m + 11, Inside(11, count, length), kCalledMax, false);
}

void ParseTupSpySao(CallDataBlock& b, const uint8_t* m, uint32_t length) {
  if (length <= kContentsAt || uint32_t(b.RxPhoNumLen) >= kCalledMax) return;
  b.RxPhoNum[b.RxPhoNumLen++] = char('0' + (m[kContentsAt] & 15));
}

void TupSpyOnMessage(ChannelRecord* ch, uint8_t h, const uint8_t* m, uint32_t length, uint8_t f) {
  const uint16_t s = StateOf(ch);
  switch (h) {
    case TUP_IAM:
    case TUP_IAI:
      if (f != 0) return;
      SetSs7SpyChState(ch, kSetup);
      ParseTupSpyIam(ch->OwnCallData, h, m, length);
      return;
    case TUP_GSM:
      if (f == 0 && s == kSetup) ParseTupSpyGsm(ch->OwnCallData, m, length);
      return;
    case TUP_SAM:
      if (f == 0 && s == kSetup) ParseTupSpySam(ch->OwnCallData, m, length);
      return;
    case TUP_SAO:
      if (f == 0 && s == kSetup) ParseTupSpySao(ch->OwnCallData, m, length);
      return;
    case TUP_GRQ:
      if (f == 0) SetSs7SpyChState(ch, 0);
      return;
    case TUP_ACM:
      if (f == 0) {
        SetSs7SpyChState(ch, 0);
      } else if (s == kSetup) {
        if (length > kContentsAt) ch->OwnCallData.KB = m[kContentsAt];
        SetSs7SpyChState(ch, kRinging);
      } else if (s == kTalking) {
        SetSs7SpyChState(ch, 0);
      }
      return;
    case TUP_ANU:
    case TUP_ANC:
    case TUP_ANN:
      SetSs7SpyChState(ch, f == 1 && (s == kSetup || s == kRinging || s == kTalking) ? kTalking : 0);
      return;
    default:
      if (Clears(h)) SetSs7SpyChState(ch, 0);
      return;
  }
}

void BothChannels(const SpyTimeslotRecord& slot, uint8_t f, uint8_t h, const uint8_t* m, uint32_t length) {
  TupSpyOnMessage(slot.Ch0, h, m, length, f);
  TupSpyOnMessage(slot.Ch1, h, m, length, uint8_t(1 - f));
}

// GRS resets the circuits of its range; the other group messages change
// nothing here.
void GroupMessage(const Ss7SpyCircuit& c, uint8_t h, const uint8_t* m, uint32_t length) {
  if (h != TUP_GRS || length <= kContentsAt) return;
  const uint32_t range = m[kContentsAt] == 0 ? kAllSlots : m[kContentsAt];
  SpyTimeslotRecord* slots[kSs7SpyGroupMax];
  const uint32_t n = Ss7SpyGroupSlots(c, range, slots);
  for (uint32_t i = 0; i < n; ++i) BothChannels(*slots[i], c.F, h, m, length);
}

void OnCircuitMsu(const Ss7SpyCircuit& c, const uint8_t* m, uint32_t length) {
  if (length <= kHeadingAt) return;
  const uint8_t h = m[kHeadingAt];
  if ((h & 0x0F) == kGroupH0) {
    GroupMessage(c, h, m, length);
  } else if (c.Slot != nullptr) {
    BothChannels(*c.Slot, c.F, h, m, length);
  }
}

void OutOfService(ChannelRecord* ch) { SetSs7SpyChState(ch, 0); }

}  // namespace

void TupSpyOnLinkMsu(uint32_t pcm, const uint8_t* msu, uint32_t length) {
  Ss7SpyCircuit c;
  if (LocateSs7SpyCircuitByLink(pcm, msu, length, SS7_SPY_TUP, &c)) OnCircuitMsu(c, msu, length);
}

void TupSpyOnMappedMsu(uint32_t, const uint8_t* msu, uint32_t length) {
  Ss7SpyCircuit c;
  if (LocateSs7SpyCircuitByMap(msu, length, SS7_SPY_TUP, &c)) OnCircuitMsu(c, msu, length);
}

void TupSpyGroupMessage(uint32_t linkSet, uint32_t event) {
  if (event == kSetOutOfService) ForEachSs7SpySetChannel(linkSet, SS7_SPY_TUP, &OutOfService);
}

}  // namespace vxq
