// Ring detection and caller-ID reception.
#include "signal/ring_detect.h"

#include <algorithm>
#include <cstring>

#include "board/board_commands.h"
#include "board/ch_operation_lock.h"
#include "board/hw_binding.h"
#include "board/hw_wrappers.h"
#include "callctl/line_features.h"
#include "frame/api/last_error.h"
#include "frame/config/signal_config.h"
#include "frame/config/system_config.h"
#include "frame/events/app_events.h"
#include "frame/tables/board_table.h"
#include "frame/tables/shared_word.h"
#include "signal/dtmf_rx.h"
#include "signal/tone_control.h"

namespace vxq {

namespace {

constexpr uint32_t kTickEvent = 34;
constexpr uint32_t kTickMs = 8;
constexpr uint32_t kSelfCallerIdModelClass = 21;  // boards that receive caller ID themselves
constexpr uint16_t kEvRingFlag = 29, kEvRingCount = 30, kEvCallBackRingCount = 82, kEvActualPickup = 28;
constexpr uint16_t kEvCidExBuf = 31;
constexpr uint8_t kSdmf = 0x04, kMdmf = 0x80, kNoType = 0x00;
constexpr uint8_t kParamDateTime = 1, kParamCalling = 2, kParamCalled = 3, kParamNoNumber = 4, kParamName = 7,
                  kParamNoName = 8;

void Post(const ChannelRecord* ch, uint16_t code, uint32_t param) {
  if (EventOutputOn()) PostEvent(code, ch->AppCh, param);
}

bool SelfCallerId(const ChannelRecord* ch) { return ch->BoardModelClass == kSelfCallerIdModelClass; }
bool ReceiverInUse(const ChannelRecord* ch) {
  return SelfCallerId(ch) || (ch->Ring.CallerIdCap != 0 && ch->Ring.CallerIdStyle == 1);
}

uint32_t OnFilterTicks() { return RingDetectFilterPara[0]; }
uint32_t OffFilterTicks() { return RingDetectFilterPara[1]; }

// Step 4 of the service: a ring that ended counts when it lasted long enough.
void CountEndedRing(ChannelRecord* ch) {
  RingBlock& r = ch->Ring;
  if (r.RingOnTicks < OnFilterTicks()) return;
  ++r.RingCount;
  Post(ch, kEvRingCount, r.RingCount);
  if (r.LastOnLength < CallBackRingDetectFilterPara[0] * kTickMs &&
      r.LastOffLength < CallBackRingDetectFilterPara[1] * kTickMs) {
    ++r.CallBackRingCount;
    Post(ch, kEvCallBackRingCount, r.CallBackRingCount);
  }
  ++r.TotalRingCount;
}

void Debounce(ChannelRecord* ch, bool signal) {
  RingBlock& r = ch->Ring;
  if (r.DebounceState == 0) {
    if (!signal) return;
    r.RingOn = 1;
    r.OffCount = 0;
    r.LastOffLength = r.MsCounter + OffFilterTicks() * kTickMs;
    Post(ch, kEvRingFlag, 0x80000000u | (r.LastOffLength & 0x7FFFFFFFu));
    r.MsCounter = 0;
    r.DebounceState = 1;
    return;
  }
  if (signal) {
    r.OffCount = 0;
    return;
  }
  if (++r.OffCount != OffFilterTicks()) return;
  r.RingOn = 0;
  r.LastOnLength = r.MsCounter - std::min(r.MsCounter, OffFilterTicks() * kTickMs);
  Post(ch, kEvRingFlag, r.LastOnLength & 0x7FFFFFFFu);
  r.MsCounter = 0;
  r.DebounceState = 0;
}

void Cadence(ChannelRecord* ch, bool signal) {
  RingBlock& r = ch->Ring;
  switch (r.CadenceState) {
    case 2:
      if (r.RingOn == 0) {
        if (r.RingOffTicks < 0xFFFF) ++r.RingOffTicks;
        if (r.RingOffTicks == RingEndZadTime && r.TotalRingCount != 0) StartChRingDetect(ch);
      } else {
        r.RingOffTicks = 0;
        r.RingOnTicks = 1;
        r.CadenceState = 3;
      }
      break;
    case 3:
      if (r.RingOn == 0) {
        CountEndedRing(ch);
        r.CadenceState = 2;
      } else if (signal && r.RingOnTicks < 0xFFFF) {
        ++r.RingOnTicks;
      }
      break;
    default:
      r.CadenceState = 2;
      break;
  }
}

// value[0..n) into a field of size bytes, '*' behind it when asked, always
// terminated; what does not fit is cut.
void PutField(char* field, uint32_t size, const uint8_t* value, uint32_t n, bool star) {
  const uint32_t room = size - 1 - (star ? 1 : 0);
  uint32_t take = std::min(n, room);
  std::memcpy(field, value, take);
  if (star) field[take++] = '*';
  field[take] = '\0';
}

struct CidFields {
  char* number;
  char* dateTime;
  char* name;
};

// Where the frame's parts lie. ok false: no type byte or no length.
struct CidFrame {
  bool ok = false;
  uint32_t type = 0;      // offset of the type byte
  uint32_t length = 0;    // content bytes (shrunk when truncated)
  uint32_t checksum = 0;  // offset of the checksum byte
  bool truncated = false;
  bool right = false;
};

CidFrame LocateFrame(const uint8_t* f, uint32_t len) {
  CidFrame c;
  uint32_t t = 0;
  while (t < 4 && t < len && f[t] != kSdmf && f[t] != kMdmf && f[t] != kNoType) ++t;
  if (t >= 4 || t + 1 >= len || f[t + 1] == 0) return c;
  c.type = t;
  c.length = f[t + 1];
  c.checksum = t + 2 + c.length;
  if (c.checksum >= len) {
    c.truncated = true;
    c.checksum = len - 1;
    if (c.checksum < t + 2) return c;  // nothing behind the length byte
    c.length = c.checksum - t - 2;
  }
  uint32_t sum = 0;
  for (uint32_t i = t; i <= c.checksum; ++i) sum += f[i];
  c.right = (sum & 0xFF) == 0;
  c.ok = true;
  return c;
}

// The parameters of a multiple data message (or of a damaged frame).
int32_t ParseParams(const uint8_t* content, uint32_t length, const CidFrame& c, const CidFields& out) {
  // First pass: every parameter fits, and how many numbers there are.
  uint32_t numbers = 0;
  for (uint32_t i = 0; i < length;) {
    if (i + 2 > length || i + 2 + content[i + 1] > length) return -1;
    if (content[i] == kParamCalling || content[i] == kParamCalled) ++numbers;
    i += 2 + content[i + 1];
  }
  const bool damaged = !c.right;
  const bool skipCalled = !damaged && numbers == 2;
  for (uint32_t i = 0; i < length; i += 2 + content[i + 1]) {
    const uint8_t type = content[i];
    const uint8_t* v = content + i + 2;
    const uint32_t n = content[i + 1];
    switch (type) {
      case kParamDateTime:
        PutField(out.dateTime, kCidParseDateTimeSize, v, n, damaged);
        break;
      case kParamCalled:
        if (skipCalled) break;
        [[fallthrough]];
      case kParamCalling:
      case kParamNoNumber:
        if (damaged && c.truncated) {
          PutField(out.number, kCallerIdFieldSize, v, n, false);
          return 1;
        }
        PutField(out.number, kCallerIdFieldSize, v, n, damaged);
        break;
      case kParamName:
      case kParamNoName:
        PutField(out.name, kCidParseNameSize, v, n, damaged);
        break;
      default:
        break;
    }
  }
  return 1;
}

// A field stored into the call block: bit 7 cleared, cut to the field.
uint32_t StoreCallerField(char* field, const char* value) {
  const uint32_t n = uint32_t(strnlen(value, kCallerIdFieldSize - 1));
  for (uint32_t i = 0; i < n; ++i) field[i] = char(uint8_t(value[i]) & 0x7F);
  field[n] = '\0';
  return n;
}

}  // namespace

void InitRingDetect(uint32_t board) {
  if (board >= uint32_t(kMaxBoards)) return;
  BoardRecord& b = BoardTable[board];
  for (uint32_t c = 0; b.ChArray != nullptr && c < b.ChCount; ++c) {
    ChannelRecord* ch = &b.ChArray[c];
    RingBlock& r = ch->Ring;
    r = RingBlock{};
    r.RingCap = HwQuery(board, int32_t(c), HWCAP_RING_DETECT) != 0 ? 1 : 0;
    r.CallerIdCap = HwQuery(board, int32_t(c), HWCAP_CALLER_ID) != 0 ? 1 : 0;
    if (r.CallerIdCap != 0 && HwBound(board, HWF_HwGetCallerIdStyle)) {
      r.CallerIdStyle = HwGetCallerIdStyle(board, int32_t(c)) != 0 ? 1 : 0;
    }
    r.RingsToRinging = 2;
    if (AlwaysToRingingOnRingCntX != 0) r.RingsToRinging = AlwaysToRingingOnRingCntX;
    if (ch->ChType == ANALOG_CH && c < 16 && b.ChToRingingOnRingCnt[c] > 0) {
      r.RingsToRinging = uint16_t(b.ChToRingingOnRingCnt[c]);
    }
    if (r.RingCap != 0) StartChRingDetect(ch);
  }
}

void StartChRingDetect(ChannelRecord* ch) {
  RingBlock& r = ch->Ring;
  if (r.RingCap == 0) return;
  r.DebounceState = 0;
  r.RingOn = 0;
  r.OffCount = 0;
  r.CadenceState = 2;
  r.RingOnTicks = r.RingOffTicks = 0;
  r.CallBackRingCount = r.TotalRingCount = r.RingCount = 0;
  r.MsCounter = r.LastOnLength = r.LastOffLength = 0;
  if (HwBound(ch->Board, HWF_HwStartRingDetect)) HwStartRingDetect(ch->Board, int32_t(ch->BoardCh));
  if (ReceiverInUse(ch)) {
    if (HwBound(ch->Board, HWF_HwStartCallerIdReceiver)) HwStartCallerIdReceiver(ch->Board, int32_t(ch->BoardCh));
  } else if (ch->ChType == REC_CH && ch->HwFlag130 != 0) {
    StartToneAnalyze(ch, 0);
    EnableRxDtmf(ch, 1);
  }
  ClearCallerId(ch);
  ClearCallerIdEx(ch);
  StoreShared(r.ServiceOn, uint32_t{1});
}

void StopChRingDetect(ChannelRecord* ch) {
  RingBlock& r = ch->Ring;
  if (ch->ChType == REC_CH) {
    if (r.RingOn != 0) CountEndedRing(ch);
  } else {
    r.RingCount = r.CallBackRingCount = 0;
  }
  r.TotalRingCount = 0;
  StoreShared(r.ServiceOn, uint32_t{0});
  r.RingOn = 0;
  r.MsCounter = r.LastOnLength = r.LastOffLength = 0;
  if (HwBound(ch->Board, HWF_HwCloseRingDetect)) HwCloseRingDetect(ch->Board, int32_t(ch->BoardCh));
  if (ReceiverInUse(ch) && HwBound(ch->Board, HWF_HwCloseCallerIdReceiver)) {
    HwCloseCallerIdReceiver(ch->Board, int32_t(ch->BoardCh));
  }
}

void RingDetectOnTimer(ChannelRecord* ch, uint32_t event) {
  if (event != kTickEvent) return;
  plat::CriticalSectionGuard hold(ChOperationLock);  // the call machines and exports share the counts
  RingBlock& r = ch->Ring;
  if (r.RingCap == 0 || r.ServiceOn == 0) return;
  const bool signal = ch->ChType == REC_CH ? ch->LineVoltage.RingSwing != 0
                                           : HwGetRingFlag(ch->Board, int32_t(ch->BoardCh)) != 0;
  r.MsCounter += kTickMs;
  Debounce(ch, signal);
  Cadence(ch, signal);
  if (r.PickupPending != 0 && r.RingOn == 0) {
    r.PickupPending = 0;
    BoardPickup(ch->Board, uint16_t(ch->BoardCh));
    r.ActualPickup = 1;
    Post(ch, kEvActualPickup, 0);
    StopChRingDetect(ch);
    if (PolarRvrsCap(ch) != 0) PolarRvrsOnEvent(ch, 6);
  }
}

uint32_t GetRingFlag(const ChannelRecord* ch) {
  return ch->Ring.RingOn != 0 && ch->Ring.RingOnTicks >= OnFilterTicks() ? 1 : 0;
}

namespace {
bool CountsRings(const ChannelRecord* ch) {
  return ch->ChType == ANALOG_CH || ch->ChType == REC_CH || ch->ChType == RINGLINE_CH;
}
}  // namespace

uint32_t GetRingCount(const ChannelRecord* ch) { return CountsRings(ch) ? ch->Ring.RingCount : 0; }
uint32_t GetCallBackRingCount(const ChannelRecord* ch) { return CountsRings(ch) ? ch->Ring.CallBackRingCount : 0; }
void ClearRingCount(ChannelRecord* ch) { ch->Ring.RingCount = ch->Ring.CallBackRingCount = 0; }

uint32_t CheckRingDetectOp(const ChannelRecord* ch) {
  if (ch->Ring.RingCap != 0) return ch->Ring.RingCap;
  SetLastError(ERR_NOT_SUPPORTED, "Operation not supported on specified channel!");
  return 0;
}

uint32_t CheckCallerIdOp(const ChannelRecord* ch, uint32_t report) {
  switch (ch->ChType) {
    case SS1_CH:
    case TUP_CH:
    case ISDN_USER_CH:
    case ISDN_NET_CH:
    case ISUP_CH:
    case WQN_CH:
    case H323_CH:
    case SIP_CH:
      return 1;
    default:
      break;
  }
  if (ch->Ring.CallerIdCap != 0) return ch->Ring.CallerIdCap;
  if (report != 0) SetLastError(ERR_NOT_SUPPORTED, "operation not supported by specified channel!");
  return 0;
}

void ClearCallerId(ChannelRecord* ch) {
  ch->CallData->CallerIdLen = 0;
  ch->CallData->CallerNameLen = 0;
}
void ClearCallerIdEx(ChannelRecord* ch) { ch->CallData->RawCallerIdLen = 0; }

uint32_t GetCallerName(const ChannelRecord* ch, char* out) {
  const CallDataBlock& b = *ch->CallData;
  const uint32_t n = std::min<uint32_t>(b.CallerNameLen, kCallerIdFieldSize);
  std::memcpy(out, b.CallerName, n);
  out[n] = '\0';
  return n;
}

uint32_t GetCallerIdNumber(const ChannelRecord* ch, char* out) {
  const CallDataBlock& b = *ch->CallData;
  const uint32_t len = std::min<uint32_t>(b.CallerIdLen, kCallerIdFieldSize);
  out[0] = '\0';
  if (len == 0) return 0;
  if ((ch->ChType == ANALOG_CH || ch->ChType == REC_CH) && ch->Ring.CallerIdStyle == 0 &&
      len <= DtmfCallerIDStyleLength) {
    return 0;
  }
  uint32_t n = 0;
  for (uint32_t i = 0; i < len; ++i) {
    if (uint8_t(b.CallerId[i]) >= 0x20 && b.CallerId[i] != 0x7F) out[n++] = b.CallerId[i];
  }
  out[n] = '\0';
  return n;
}

uint32_t GetCallerIdEx(const ChannelRecord* ch, uint8_t* out) {
  const CallDataBlock& b = *ch->CallData;
  const uint32_t n = std::min<uint32_t>(b.RawCallerIdLen, kCallerIdFieldSize);
  std::memcpy(out, b.RawCallerId, n);
  return n;
}

uint32_t CheckCallerIdChecksum(const uint8_t* frame, uint32_t length) {
  const CidFrame c = LocateFrame(frame, length);
  return c.ok && !c.truncated && c.right ? 1 : 0;
}

int32_t ParseCallerId(const uint8_t* frame, uint32_t length, char* number, char* dateTime, char* name) {
  const CidFrame c = LocateFrame(frame, length);
  if (!c.ok) return -1;
  const uint8_t type = frame[c.type];
  const uint8_t* content = frame + c.type + 2;
  const CidFields out{number, dateTime, name};
  if (type == kSdmf) {
    if (c.right ? c.length <= 8 : c.length < 8) return 1;
    PutField(dateTime, kCidParseDateTimeSize, content, 8, false);
    PutField(number, kCallerIdFieldSize, content + 8, c.length - 8, !c.right && !c.truncated);
    return 1;
  }
  if (c.right && type == kNoType) return 1;
  return ParseParams(content, c.length, c, out);
}

void OnCallerIdMsg(BoardRecord& board, BoardMsg& msg) {
  ChannelRecord* ch = &board.ChArray[msg.channel];
  CallDataBlock& b = *ch->CallData;
  const uint32_t length = std::min<uint32_t>({msg.length, uint32_t(sizeof msg.data), kCallerIdFieldSize});
  const bool parses = ch->Ring.CallerIdStyle == 1 || SelfCallerId(ch);
  if ((ch->Ring.CallerIdStyle != 0 || SelfCallerId(ch)) && ch->HwFlag131 != 0 &&
      CheckCallerIdChecksum(msg.data, length) == 0) {
    return;
  }
  std::memcpy(b.RawCallerId, msg.data, length);
  b.RawCallerIdLen = length;
  if (parses) {
    char number[kCallerIdFieldSize] = {};
    char dateTime[kCidParseDateTimeSize] = {};
    char name[kCidParseNameSize] = {};
    uint8_t copy[kCallerIdFieldSize];
    std::memcpy(copy, msg.data, length);
    if (ParseCallerId(copy, length, number, dateTime, name) == 1) {
      b.CallerIdLen = StoreCallerField(b.CallerId, number);
      if (b.CallerIdLen != 0) Post(ch, kEvCidExBuf, length);
      b.CallerNameLen = StoreCallerField(b.CallerName, name);
    } else {
      b.CallerId[0] = b.CallerName[0] = '\0';
      b.CallerIdLen = b.CallerNameLen = 0;
    }
  }
  if (CloseCallerIdOnReceived != 0 && HwBound(ch->Board, HWF_HwCloseCallerIdReceiver)) {
    HwCloseCallerIdReceiver(ch->Board, int32_t(ch->BoardCh));
  }
}

int32_t GetCallerIdDigits(ChannelRecord* ch, char* buf) {
  const CallDataBlock& b = *ch->CallData;
  int32_t n = 0;
  for (uint32_t i = 0; i < b.CallerIdLen && i < sizeof b.CallerId; ++i) {
    if (b.CallerId[i] >= '0' && b.CallerId[i] <= '9') buf[n++] = b.CallerId[i];
  }
  buf[n] = '\0';
  return n;
}

}  // namespace vxq
