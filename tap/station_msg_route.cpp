#include "tap/station_msg_route.h"

#include <cstring>

#include "frame/config/debug_config.h"
#include "frame/tables/board_table.h"
#include "platform/debug_output.h"
#include "platform/format.h"
#include "tap/station_decode.h"
#include "tap/station_events.h"
#include "tap/module_station_state.h"

namespace vxq {

std::atomic<ZADRawDataCallback> WqnRawDataCallback{nullptr};

namespace {

constexpr uint16_t kTraceMaxLength = 254;
constexpr size_t kTraceLineSize = 1000;
constexpr uint16_t kRingOffLimit = 687;  // the ring ends on the tick after
constexpr uint16_t kPbxPairedByChannel = 5;
constexpr uint8_t kPhonePairedByChannel = 1;

void TraceStationMsg(const ChannelRecord& ch, const BoardMsg& msg) {
  char line[kTraceLineSize];
  int n = plat::FormatText(line, sizeof line, "Wqn ch[%3d] CmdType[%s] Len[%3u] Data--> ", ch.AppCh,
                           StationMsgTraceName(msg.type), unsigned(msg.length));
  if (n < 0) return;
  // "%2x " for each byte: a blank in place of a leading zero.
  static const char kHex[] = "0123456789abcdef";
  size_t at = size_t(n);
  for (uint16_t i = 0; i < msg.length && at + 4 < sizeof line; ++i) {
    const uint8_t v = msg.data[i];
    line[at++] = v >= 0x10 ? kHex[v >> 4] : ' ';
    line[at++] = kHex[v & 0x0F];
    line[at++] = ' ';
  }
  line[at] = '\0';
  plat::OutputDebugStringA(line);
}

bool RawDataPathOn() { return OutputZADRawData == kZadRawDataOn; }

}  // namespace

const char* StationMsgTraceName(uint8_t type) {
  switch (type) {
    case kStationStatusMsg:
      return "S";
    case kStationUplinkMsg:
      return "U";
    case kStationDownlinkMsg:
      return "D";
    case kStationVoxMsg:
      return "V";
    default:
      return "";
  }
}

plat::CriticalSection& TapPairLock(BoardRecord& board, uint32_t boardCh) {
  return board.ChArray[boardCh & ~uint32_t(1)].WqnTap.DecodeLock;
}

plat::CriticalSection& TapPairLockOf(ChannelRecord* ch) {
  if (ch->Board < uint32_t(kMaxBoards)) {
    BoardRecord& board = BoardTable[ch->Board];
    if (board.ChArray != nullptr && ch->BoardCh < board.ChCount && &board.ChArray[ch->BoardCh] == ch) {
      return TapPairLock(board, ch->BoardCh);
    }
  }
  return ch->WqnTap.DecodeLock;  // a record outside the boards' tables (tests)
}

void OnWqnStationMsg(BoardRecord& board, BoardMsg& msg) {
  if (board.ChArray == nullptr || msg.channel >= board.ChCount || msg.length > HW_BOARD_MSG_DATA_MAX) return;
  ChannelRecord& ch = board.ChArray[msg.channel];
  const uint8_t mode = ch.WqnTap.WqnDecoderMode;
  const uint16_t zad = OutputZADRawData;
  if (msg.length >= 1 && msg.length <= kTraceMaxLength && (zad == kZadTraceOnly || zad == kZadRawDataOn)) {
    TraceStationMsg(ch, msg);
  }
  if ((mode & (kModeBuiltin | kModeDrivesState)) != 0 && board.WqnChState != 0) {
    plat::CriticalSectionGuard hold(TapPairLock(board, msg.channel));
    DecodeStationMsg(board, msg);
  }
  const ZADRawDataCallback raw = RawDataPathOn() ? WqnRawDataCallback.load(std::memory_order_acquire) : nullptr;
  if (raw != nullptr) raw(ch.AppCh, kRawKindMessage, msg.type, msg.length, msg.data, nullptr);
  if ((mode & kModeModule) != 0) {
    // The module sees the two channels of such a pair as one station, the even one.
    if (ch.PBXType == kPbxPairedByChannel && ch.PhoneType == kPhonePairedByChannel && (msg.channel & 1) != 0) {
      --msg.channel;
    }
    plat::CriticalSectionGuard hold(TapPairLock(board, msg.channel));
    RouteStationMsg(board, msg);
  }
  if (raw != nullptr) raw(ch.AppCh, kRawKindEnd, 0, 0, nullptr, nullptr);
}

void WqnRingOffTimeout(ChannelRecord* ch) {
  plat::CriticalSectionGuard hold(TapPairLockOf(ch));
  WqnDecodedState& s = ch->WqnDecoded;
  if (s.RingTimerOn != 0) {
    ++s.RingOffTicks;
  } else {
    s.RingOffTicks = 0;
  }
  if (s.RingOffTicks <= kRingOffLimit) return;
  if (s.RingTimerOn != 0) ApplyStationEvent(ch, SE_RING_OFF, 1, nullptr);
  s.RingOffTicks = 0;
  s.RingTimerOn = 0;
}

}  // namespace vxq
