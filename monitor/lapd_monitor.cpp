#include "monitor/lapd_monitor.h"

#include <cstring>

#include "frame/logs/log_files.h"
#include "frame/queues/ring_buffer.h"
#include "monitor/monitor_seams.h"
#include "platform/format.h"

namespace vxq {

LapdSpyDirection LapdSpyDirections[kLapdSpyDirections];
LapdSpyState LapdSpyStates[kLapdSpyDirections];
LapdLinkState LapdLinkStates[kLapdSpyDirections];
uint8_t LapdSpyDirectionCount = 0;

namespace {

constexpr uint8_t kNotSynchronised = 255;
// Stamp and frame come in one item; a frame item of 518 data bytes at most.
constexpr uint32_t kStampBytes = 4;

bool IsdnSpyLogOn() { return SpyIsdnLogEnable.load(std::memory_order_relaxed) != 0; }

uint32_t ReadStamp(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PushItem(RingBuffer* ring, uint8_t kind, const uint8_t* payload, uint16_t length) {
  if (ring == nullptr) return;
  uint8_t* at = RingBufReserveRecord(ring, kRecordHeadSize + length);
  if (at == nullptr) return;  // a full ring drops the item, as the board drops frames
  RingBufMakeRecordHead(at, kind, 0, length);
  std::memcpy(at + kRecordHeadSize, payload, length);
  RingBufCommitRecord(ring, kRecordHeadSize + length);
}

void ParseAddress(LapdSpyState& s, const uint8_t* f) {
  s.AddrParsed = 1;
  s.CrBit = f[0] & 0x02;
  s.CrFlag = s.CrBit != 0 ? 1 : 0;
  s.Sapi = f[0] >> 2;
  s.Tei = f[1] >> 1;
}

void ParseControl(LapdSpyState& s, const uint8_t* f) {
  const uint8_t c = f[2];
  if ((c & 0x01) == 0) {
    s.Kind = LAPD_I;
    s.Ns = c >> 1;
    s.Nr = f[3] >> 1;
    s.HeaderLength = 4;
  } else if ((c & 0x03) == 0x01) {
    s.Kind = c & 0x0D;
    s.Nr = f[3] >> 1;
    s.HeaderLength = 4;
  } else {
    s.Kind = c & 0xEF;
    s.Ns = 0;
    s.Nr = 0;
    s.ReleasePtr = 0;
    s.HeaderLength = 3;
  }
}

bool KnownOtherKind(uint8_t kind) {
  switch (kind) {
    case LAPD_RR:
    case LAPD_UI:
    case LAPD_RNR:
    case LAPD_REJ:
    case LAPD_S13:
    case LAPD_DM:
    case LAPD_DISC:
    case LAPD_UA:
    case LAPD_FRMR:
      return true;
    default:
      return false;
  }
}

// The I-frames of the opposite direction that this direction has acknowledged.
void ReleaseAckedIFrames(uint8_t d) {
  LapdSpyState& s = LapdSpyStates[d];
  const uint8_t o = d ^ 1;
  if (s.ReleasePtr == kNotSynchronised) {
    s.ReleasePtr = s.Nr;  // the first acknowledgement only synchronises
    return;
  }
  LapdFrameSlot* slots = LapdSpyDirections[o].Slots;
  if (slots == nullptr) return;
  while (s.ReleasePtr != s.Nr) {
    LapdFrameSlot& slot = slots[s.ReleasePtr % kLapdFrameSlots];
    if (slot.Length >= 1 && slot.Length <= kLapdSlotBytes) {
      PushItem(LapdSpyDirections[o].OutRing, kLapdItemFrame, slot.Data, slot.Length);
    } else if (IsdnSpyLogOn()) {
      char text[96];
      plat::FormatText(text, sizeof text, "\xE6\xB6\x88\xE6\x81\xAF\xE5\xBA\x8F\xE5\x8F\xB7" "Err %u__NR=%u %u.",
                       uint32_t(s.ReleasePtr), uint32_t(s.Nr), uint32_t(slot.Length));
      WriteSpyIsdnLog(o, nullptr, 0, text, 0);
    }
    slot.Length = 0;
    s.ReleasePtr = uint8_t((s.ReleasePtr + 1) % kLapdFrameSlots);
  }
}

void LapdSpyWatchdog(uint8_t d) {
  LapdLinkState& l = LapdLinkStates[d];
  if (l.Watchdog > 0) --l.Watchdog;
  if (l.Watchdog == 0) {
    l.Watchdog = kLapdWatchdogTicks;
    l.State = LAPD_LINK_DOWN;
    l.SabmeCountdown = 0;
    return;
  }
  if (LapdSpyStates[d].Kind == LAPD_SABME && l.State == LAPD_LINK_SABME) {
    if (l.SabmeCountdown == 0) {
      l.State = LAPD_LINK_DOWN;
    } else {
      --l.SabmeCountdown;
    }
  }
}

void ReportLinkState(uint8_t d) {
  LapdLinkState& l = LapdLinkStates[d];
  if (l.State == l.Reported) return;
  l.Reported = l.State;
  PushItem(LapdSpyDirections[d].OutRing, kLapdItemLinkState, &l.State, 1);
}

// One frame item's data (stamp and frame) of direction d.
void TakeFrame(uint8_t d, const uint8_t* data, uint32_t length) {
  LapdLinkStates[d].Watchdog = kLapdWatchdogTicks;
  if (length <= kStampBytes) return;
  const uint8_t* frame = data + kStampBytes;
  const uint32_t frameLength = length - kStampBytes;
  if (TrackLapdFrame(d, frame, frameLength) == 0) return;
  LapdSpyState& s = LapdSpyStates[d];
  const uint8_t n = s.Ns;
  // Stamp and information field; a field too long for a slot leaves only
  // its length, so that its release counts it missing.
  const uint32_t payload = kStampBytes + frameLength - s.HeaderLength;
  if (LapdSpyDirections[d].Slots != nullptr) {
    LapdFrameSlot& slot = LapdSpyDirections[d].Slots[n];
    slot.Length = uint16_t(payload > 0xFFFF ? 0xFFFF : payload);
    if (payload <= kLapdSlotBytes) {
      std::memcpy(slot.Data, data, kStampBytes);
      std::memcpy(slot.Data + kStampBytes, frame + s.HeaderLength, payload - kStampBytes);
    }
  }
  if (s.LastNs != kNotSynchronised && n != (s.LastNs + 1) % kLapdFrameSlots && IsdnSpyLogOn()) {
    char text[96];
    plat::FormatText(text, sizeof text, "\xE6\xB6\x88\xE6\x81\xAF\xE5\xBA\x8F\xE5\x8F\xB7" "Err s=[%d -> %d] r=%d.",
                     int32_t(s.LastNs), int32_t(n), int32_t(LapdSpyStates[d ^ 1].ReleasePtr));
    WriteSpyIsdnLog(d, nullptr, 0, text, 0);
  }
  s.LastNs = n;
}

}  // namespace

const char* LapdSpyLinkStateName(uint32_t state) {
  switch (state) {
    case 0:
      return "LAPD_LINK_IDLE";
    case LAPD_LINK_ACTIVE:
      return "LAPD_LINK_ACTIVE";
    case LAPD_LINK_SABME:
      return "LAPD_LINK_SABME";
    case LAPD_LINK_DOWN:
      return "LAPD_LINK_DOWN";
    default:
      return "?";
  }
}

const char* LapdFrameKindName(uint32_t kind) {
  switch (kind) {
    case LAPD_I:
      return "I";
    case LAPD_RR:
      return "RR";
    case LAPD_RNR:
      return "RNR";
    case LAPD_REJ:
      return "REJ";
    case LAPD_S13:
      return "S13";
    case LAPD_UI:
      return "UI";
    case LAPD_DM:
      return "DM";
    case LAPD_DISC:
      return "DISC";
    case LAPD_UA:
      return "UA";
    case LAPD_SABME:
      return "SABME";
    case LAPD_FRMR:
      return "FRMR";
    case LAPD_RESET_KIND:
      return "reset";
    default:
      return "?";
  }
}

void ResetLapdSpyState(LapdSpyState& s) {
  s = LapdSpyState{};
  s.Kind = LAPD_RESET_KIND;
  s.ReleasePtr = kNotSynchronised;
  s.LastNs = kNotSynchronised;
}

uint32_t CheckLapdFrame(const uint8_t* f, uint32_t length) {
  if (length < 3) return 0;
  // I- and S-frames have two control octets.
  if (length == 3 && ((f[2] & 0x01) == 0 || (f[2] & 0x03) == 0x01)) return 0;
  // LAPD addresses are two octets long.
  if ((f[0] & 0x01) != 0) return 0;
  return 1;
}

uint32_t TrackLapdFrame(uint8_t d, const uint8_t* frame, uint32_t length) {
  if (CheckLapdFrame(frame, length) == 0) return 0;
  LapdSpyState& s = LapdSpyStates[d];
  ParseAddress(s, frame);
  ParseControl(s, frame);
  if (s.Sapi != 0) return 0;
  s.InUse = 1;
  LapdLinkState& l = LapdLinkStates[d];
  if (s.Kind == LAPD_I) {
    l.State = LAPD_LINK_ACTIVE;
    l.SabmeCountdown = 0;
    return 1;
  }
  if (s.Kind == LAPD_SABME) {
    if (l.State == LAPD_LINK_ACTIVE) {
      l.State = LAPD_LINK_SABME;
      l.SabmeCountdown = kLapdSabmeTicks;
    }
  } else if (KnownOtherKind(s.Kind)) {
    l.State = LAPD_LINK_ACTIVE;
    l.SabmeCountdown = 0;
  } else {
    ResetLapdSpyState(s);
  }
  return 0;
}

void AllocLapdSpyStates(uint8_t count) {
  LapdSpyDirectionCount = count > kLapdSpyDirections ? uint8_t(kLapdSpyDirections) : count;
  for (int d = 0; d < kLapdSpyDirections; ++d) {
    ResetLapdSpyState(LapdSpyStates[d]);
    LapdLinkStates[d] = LapdLinkState{};
    LapdSpyDirections[d] = LapdSpyDirection{};
  }
}

uint32_t RegisterLapdSpyDirection(uint8_t direction, RingBuffer* inRing, LapdFrameSlot* slots, RingBuffer* outRing) {
  if (direction >= kLapdSpyDirections) return 0;
  LapdSpyDirections[direction] = LapdSpyDirection{inRing, slots, outRing, 1};
  LapdLinkStates[direction].Reported = 255;
  return 1;
}

void LapdSpyLinkWorker(uint32_t k) {
  if (k >= IsdnSpyList.Count || IsdnSpyList.Trunks[k]->FrameRing == nullptr) return;
  SpyPcmRecord& t = *IsdnSpyList.Trunks[k];
  const uint8_t first = uint8_t(2 * k);
  while (const uint8_t* rec = RingBufGetRecord(t.FrameRing)) {
    const uint16_t length = RingBufRecordBodyLength(rec);
    const uint8_t* body = rec + kRecordHeadSize;
    // direction, status, stamp, frame
    if (length < 2 + kStampBytes) continue;
    t.LastStamp = ReadStamp(body + 2);
    if (body[0] > 1) continue;
    TakeFrame(uint8_t(first + body[0]), body + 2, length - 2u);
  }
  for (uint8_t d = first; d <= first + 1; ++d) {
    ReleaseAckedIFrames(d);
    LapdSpyWatchdog(d);
    ReportLinkState(d);
  }
}

void FreeLapdSpyStates() {
  AllocLapdSpyStates(0);
}

}  // namespace vxq
