// PBX type 10, phone types 0 to 2 (data after the framing's leading byte
// and last two bytes): phone type 0 writes a 24-column display by column;
// phone types 1 and 2 send records that may span messages, collected in
// WorkBuf up to the 0xA2 that ends each.
#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "tap/station_decoders.h"
#include "tap/station_msg_route.h"
#include "tap/station_text.h"

namespace vxq {

namespace {

constexpr uint16_t kColumns = 24;
constexpr uint32_t kColumnLimit = 500;
constexpr uint8_t kRecordEnd = 0xA2;
constexpr uint8_t kRepeat = 0xFE;

bool Blank(char c) { return c == ' ' || c == '\0'; }

// Phone type 0's write (0x43) and erase (0x45) by column; the length is the
// last column that is not blank.
void ColumnStep(ChannelRecord* ch, uint16_t length, const uint8_t* data) {
  if (length < 4 || data[1] != 0) return;
  WqnDecodedState& s = ch->WqnDecoded;
  const uint32_t a = data[2], b = data[3];
  if (data[0] == 0x45) {
    if (a + b > kColumnLimit) return;
    s.DisplayText[s.DisplayLen] = ' ';
    std::memset(s.DisplayText + a, ' ', std::min<uint32_t>(b, kDisplayBytes - a));
  } else {
    const uint32_t n = length - 4u;
    if (a + n >= kColumnLimit) return;
    s.DisplayText[s.DisplayLen] = ' ';
    std::memset(s.DisplayText, ' ', b);
    std::memcpy(s.DisplayText + a, data + 4, n);
  }
  int32_t last = kColumns - 1;
  while (last >= 0 && Blank(s.DisplayText[last])) --last;
  if (last < 0) {
    s.DisplayLen = 0;
    s.DisplayText[0] = '\0';
  } else {
    s.DisplayLen = uint16_t(last + 1);
    s.DisplayText[last + 1] = '\0';
  }
  PostDisplay(ch);
}

// The display segments of a record: after its first 0x80, each 0xC0 + x
// opens x + 1 characters three bytes on; 0xFE repeats the one before.
void SegmentStep(ChannelRecord* ch, const uint8_t* r, uint32_t n, bool terminate) {
  uint32_t j = 0;
  while (j < n && r[j] != 0x80) ++j;
  if (j == n) return;
  ++j;
  WqnDecodedState& s = ch->WqnDecoded;
  bool shown = false;
  while (j < n) {
    const uint32_t x = r[j] & 0x0F;
    if ((r[j] & 0xF0) != 0xC0 || n - j < x + 4) {
      ++j;
      continue;
    }
    if (!shown) ClearDisplay(s);
    shown = true;
    for (uint32_t k = j + 3; k < j + 4 + x; ++k) {
      if (r[k] == kRepeat) {
        AppendDisplay(s, s.DisplayLen > 0 ? uint8_t(s.DisplayText[s.DisplayLen - 1]) : uint8_t(' '));
      } else {
        AppendDisplay(s, r[k]);
      }
    }
    AppendDisplay(s, ' ');
    j += x + 4;
  }
  if (!shown) return;
  if (terminate) s.DisplayText[s.DisplayLen] = '\0';
  PostDisplay(ch);
}

using RecordRule = void (*)(ChannelRecord* ch, uint16_t length, const uint8_t* data);

// Collects the bytes into WorkBuf (at most its 255); each 0xA2 hands a
// non-empty record to decide and empties the buffer.
template <class Decide>
void CollectRecords(ChannelRecord* ch, const uint8_t* bytes, uint32_t count, Decide decide) {
  WqnDecodedState& s = ch->WqnDecoded;
  for (uint32_t i = 0; i < count; ++i) {
    if (bytes[i] != kRecordEnd) {
      if (s.WorkLen < kWorkBufBytes) s.WorkBuf[s.WorkLen++] = bytes[i];
      continue;
    }
    if (s.WorkLen == 0) continue;
    decide(s.WorkBuf, s.WorkLen);
    s.WorkLen = 0;
  }
}

bool Begins(const uint8_t* r, uint32_t n, std::initializer_list<uint8_t> prefix) {
  if (n < prefix.size()) return false;
  return std::equal(prefix.begin(), prefix.end(), r);
}

// Phone types 1 and 2's keys: digits, '*', '#', anything else a function key
// (phone type 1) or nothing.
bool DigitOf(uint8_t k, uint8_t* key) {
  if (k >= '0' && k <= '9') *key = k;
  else if (k == 0x3A) *key = '*';
  else if (k == 0x3B) *key = '#';
  else return false;
  return true;
}

}  // namespace

void DecodePbx10Phone0(ChannelRecord* ch, uint8_t type, uint16_t length, const uint8_t* data) {
  if (length < 1) return;
  if (type == kStationUplinkMsg) {
    switch (data[0]) {
      case 0x40: {
        if (length < 2) return;
        const uint8_t k = data[1];
        if ((k >= 0x41 && k <= 0x4C) || (k >= 0xC1 && k <= 0xCC)) {
          const uint8_t d = k & 0x0F;
          StationKey(ch, d <= 9 ? uint8_t('0' + d) : d == 10 ? uint8_t('0') : d == 11 ? uint8_t('*') : uint8_t('#'));
        } else if (k >= 0x12 && k <= 0x19) {
          StationFuncKey(ch, k);
        }
        return;
      }
      case 0x41:
        StationEventOf(ch, SE_HOOK_OFF, length, data);
        return;
      case 0x42:
        StationEventOf(ch, SE_HOOK_ON, length, data);
        return;
      default:
        return;
    }
  }
  switch (data[0]) {
    case 0x40:
      if (length >= 3) StationLamp(ch, data[2], data[1]);
      return;
    case 0x43:
    case 0x45:
      ColumnStep(ch, length, data);
      return;
    case 0x54:
      if (length < 2) return;
      if (data[1] == 0x00 || data[1] == 0x10) {
        StationEventOf(ch, SE_RING_OFF, length, data);
        StationEventOf(ch, SE_AUDIO_OFF, length, data);
      } else {
        StationEventOf(ch, SE_AUDIO_ON, length, data);
      }
      return;
    case 0x55:
      StationEventOf(ch, SE_RING_ON, length, data);
      return;
    default:
      return;
  }
}

void DecodePbx10Phone1(ChannelRecord* ch, uint8_t type, uint16_t length, const uint8_t* data) {
  if (type == kStationUplinkMsg) {
    if (length < 5 || data[0] != 0x3E || data[1] != 0xFE || data[2] != 0x00) return;
    uint8_t key = 0;
    if (DigitOf(data[3], &key)) StationKey(ch, key);
    else StationFuncKey(ch, data[3]);
    return;
  }
  if (length < 1 || data[0] != 0x3E) return;
  uint32_t from = 1;
  if (ch->WqnDecoded.WorkLen == 0) {
    if (length < 3) return;
    from = 3;  // a record's first message: two bytes before its content
  }
  CollectRecords(ch, data + from, length - from, [&](const uint8_t* r, uint32_t n) {
    switch (r[0]) {
      case 0x51:
      case 0x52:
        StationEventOf(ch, SE_RING_ON, length, data);
        return;
      case 0x04:
      case 0x06:
      case 0x0A:
      case 0x14:
      case 0x16:
      case 0x1A:
        StationEventOf(ch, SE_RING_OFF, length, data);
        return;
      case 0x05:
      case 0x07:
      case 0x0B:
      case 0x15:
      case 0x17:
      case 0x1B:
        StationEventOf(ch, SE_AUDIO_ON, length, data);
        return;
      case 0x2C:
        StationEventOf(ch, SE_AUDIO_OFF, length, data);
        return;
      default:
        SegmentStep(ch, r, n, false);
        return;
    }
  });
}

void DecodePbx10Phone2(ChannelRecord* ch, uint8_t type, uint16_t length, const uint8_t* data) {
  if (type == kStationUplinkMsg) {
    if (length < 14 || data[10] != 0xFE || data[11] != 0x00) return;
    uint8_t key = 0;
    if (DigitOf(data[12], &key)) StationKey(ch, key);
    else if (data[12] == 0x9F && length >= 15) StationFuncKey(ch, data[14]);
    return;
  }
  if (length < 15) return;
  CollectRecords(ch, data + 15, length - 15u, [&](const uint8_t* r, uint32_t n) {
    if (r[0] == 0x51 || r[0] == 0x52 || r[0] == 0x58) {
      StationEventOf(ch, SE_RING_ON, length, data);
    } else if (r[0] == 0x50) {
      StationEventOf(ch, SE_RING_OFF, length, data);
    } else if (Begins(r, n, {0x9F, 0x02, 0xFE, 0x01, 0x02})) {
      StationEventOf(ch, SE_AUDIO_ON, length, data);
    } else if (Begins(r, n, {0x9F, 0x02, 0xFE, 0x01, 0xFE})) {
      StationEventOf(ch, SE_AUDIO_OFF, length, data);
    } else {
      SegmentStep(ch, r, n, true);
    }
  });
}

namespace {

// Phone type 3's uplink key byte.
void Pbx10Phone3Uplink(ChannelRecord* ch, uint16_t length, const uint8_t* data) {
  if (length < 14 || data[3] != 0x0C || data[7] != '~') return;
  const uint8_t k = data[12];
  if (k >= '0' && k <= '9') {
    StationKey(ch, k);
  } else if (k == ':') {
    StationKey(ch, '*');
  } else if (k == ';') {
    StationKey(ch, '#');
  } else {
    StationFuncKey(ch, k);
    if (k == '*') StationEventOf(ch, SE_AUDIO_OFF, length, data);
  }
}

// Digits shown from b on, up to the first byte that is none; the bytes taken.
uint16_t Pbx10Phone3Digits(ChannelRecord* ch, const uint8_t* b, uint16_t n) {
  WqnDecodedState& s = ch->WqnDecoded;
  ClearDisplay(s);
  uint16_t taken = 0;
  for (; taken < n; ++taken) {
    const uint8_t c = b[taken];
    if ((c >= '0' && c <= '9') || c == '*' || c == '#') {
      AppendDisplay(s, c);
      s.LastDigit = c;
    } else if (c == 0xFE) {
      // A repeat before any digit has nothing to repeat.
      if (s.LastDigit != 0) AppendDisplay(s, s.LastDigit);
    } else {
      break;
    }
  }
  PostDisplay(ch);
  return taken;
}

struct Pbx10Phone3Pattern {
  uint8_t first;
  uint8_t seconds[3];  // any of the first secondCount of these
  uint8_t secondCount;
  uint8_t rest[2];
  uint8_t n;           // bytes matched
  uint32_t event;
};

constexpr Pbx10Phone3Pattern kPbx10Phone3Patterns[] = {
    {'n', {0x0E, 0x0F, 0x12}, 3, {0x0D, '.'}, 4, SE_AUDIO_ON},
    {'n', {0x11}, 1, {'M', '.'}, 4, SE_AUDIO_ON},
    {'k', {0x0E, 0x12}, 2, {0x11}, 3, SE_AUDIO_OFF},
    {0x8D, {0x00}, 1, {0x16}, 3, SE_AUDIO_OFF},
    {0x8D, {0x00}, 1, {0x1A}, 3, SE_AUDIO_OFF},
    {0x8D, {0x00}, 1, {0x22}, 3, SE_AUDIO_OFF},
};

bool MatchesAt(const Pbx10Phone3Pattern& p, const uint8_t* b, uint32_t j, uint16_t n) {
  if (j + p.n > n || b[j] != p.first) return false;
  if (std::find(p.seconds, p.seconds + p.secondCount, b[j + 1]) == p.seconds + p.secondCount) return false;
  for (uint8_t i = 2; i < p.n; ++i) {
    if (b[j + i] != p.rest[i - 2]) return false;
  }
  return true;
}

bool IsDigitLead(uint8_t a, uint8_t b) {
  static constexpr uint8_t kPairs[][2] = {{0x10, 0x01}, {0x0E, 0x02}, {0x11, 0x01}, {0x0F, 0x01},
                                          {0x0E, 0x01}, {0x12, 0x01}, {0x12, 0x02}};
  for (const auto& p : kPairs) {
    if (p[0] == a && p[1] == b) return true;
  }
  return false;
}

void Pbx10Phone3Downlink(ChannelRecord* ch, uint16_t length, const uint8_t* data) {
  if (length < 2) return;
  uint32_t at = 0;
  while (at + 3 <= length && !(data[at] == ' ' && data[at + 1] == '~')) ++at;
  if (at + 3 > length) return;
  const uint8_t* b = data + at + 2;
  const uint16_t n = uint16_t(length - at - 2);
  if (n < 3) return;
  for (uint32_t j = 0; j + 1 < n; ++j) {
    if (b[j] < 0xC0 && j + 3 < n) {
      for (const Pbx10Phone3Pattern& p : kPbx10Phone3Patterns) {
        if (!MatchesAt(p, b, j, n)) continue;
        StationEventOf(ch, p.event, length, data);
        j += p.n;
      }
    }
    if (j + 1 >= n) break;
    const uint8_t c = b[j], next = b[j + 1];
    if ((c == 'R' || c == 'Q') && next == 0xA2) {
      StationEventOf(ch, SE_RING_ON, length, data);
      ++j;
    } else if (c == 0xC4 && next == 0x80) {
      StationEventOf(ch, SE_RING_OFF, length, data);
      ++j;
    } else if (c >= 0xC0 && c <= 0xCF && j + 2 < n && IsDigitLead(next, b[j + 2])) {
      j += 2;
      if (j < n) j += Pbx10Phone3Digits(ch, b + j + 1, uint16_t(n - j - 1));
    }
  }
}

}  // namespace

void DecodePbx10Phone3(ChannelRecord* ch, uint8_t type, uint16_t length, const uint8_t* data) {
  if (type == kStationUplinkMsg) {
    Pbx10Phone3Uplink(ch, length, data);
  } else {
    Pbx10Phone3Downlink(ch, length, data);
  }
}

}  // namespace vxq
