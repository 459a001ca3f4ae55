#include "tap/module_station_state.h"

#include <algorithm>
#include <cstring>

#include "callctl/call_model.h"
#include "frame/events/app_events.h"
#include "frame/tables/board_table.h"
#include "tap/module_pbx_handlers.h"
#include "tap/station_msg_route.h"
#include "tap/wqn_decoder_module.h"

namespace vxq {

namespace {

constexpr uint32_t kCallerNumberMax = 254;
constexpr uint32_t kCalleeNumberMax = 50;
constexpr int32_t kStationTimeoutLimit = 650;
constexpr uint16_t kPbxStationTimeout = 6;

// How the repeat filter judges a code group.
enum class FilterKind : uint8_t {
  kHookSlot,   // 8, 14: slot 0 holds the code; passing re-arms the display repeat
  kGroupA,     // lamps: the item's last code and value
  kGroupB,
  kDisplay,    // 4104: the text against the last display
  kRingArm,    // never dropped; arms the next ring end
  kRingEnd,    // dropped while not armed
  kParamSlot,  // 4170: slot 1 holds parameter 1; re-arms the display repeat
  kSlot,       // the slot holds the code
};

struct FilterRow {
  uint16_t first, last;
  FilterKind kind;
  uint8_t slot;
};

constexpr FilterRow kFilterRows[] = {
    {8, 8, FilterKind::kHookSlot, 0},       {14, 14, FilterKind::kHookSlot, 0},
    {4097, 4099, FilterKind::kGroupA, 0},   {4107, 4107, FilterKind::kGroupA, 0},
    {4133, 4133, FilterKind::kGroupA, 0},   {4147, 4147, FilterKind::kGroupA, 0},
    {4192, 4199, FilterKind::kGroupB, 0},   {4104, 4104, FilterKind::kDisplay, 0},
    {4127, 4127, FilterKind::kRingArm, 0},  {4281, 4287, FilterKind::kRingArm, 0},
    {4128, 4128, FilterKind::kRingEnd, 0},  {4280, 4280, FilterKind::kRingEnd, 0},
    {4170, 4170, FilterKind::kParamSlot, 1}, {4304, 4311, FilterKind::kSlot, 2},
    {4208, 4215, FilterKind::kSlot, 3},     {4527, 4534, FilterKind::kSlot, 4},
    {4512, 4519, FilterKind::kSlot, 5},     {4461, 4468, FilterKind::kSlot, 6},
    {4382, 4389, FilterKind::kSlot, 7},     {4320, 4326, FilterKind::kSlot, 8},
    {4701, 4701, FilterKind::kSlot, 8},     {4200, 4207, FilterKind::kSlot, 9},
    {4216, 4223, FilterKind::kSlot, 10},    {4288, 4295, FilterKind::kSlot, 11},
    {4372, 4373, FilterKind::kSlot, 12},
};

const FilterRow* FilterRowOf(uint32_t code) {
  for (const FilterRow& r : kFilterRows) {
    if (code >= r.first && code <= r.last) return &r;
  }
  return nullptr;
}

// The text a message carries: at most 499 characters, whatever length it claims.
uint32_t MsgTextLength(const WqnDecodedMsg* msg) {
  const uint32_t bound = std::min<uint32_t>(msg->data_length, kDisplayMax);
  const void* end = std::memchr(msg->data, 0, bound);
  return end == nullptr ? bound : uint32_t(static_cast<const uint8_t*>(end) - msg->data);
}

bool SameAsLastDisplay(const WqnFilterState& f, const WqnDecodedMsg* msg) {
  const uint32_t n = MsgTextLength(msg);
  return std::strlen(f.LastDisplay) == n && std::memcmp(f.LastDisplay, msg->data, n) == 0;
}

uint32_t FilterGroup(WqnFilterItem* group, uint32_t code, uint32_t p1) {
  const uint32_t item = p1 & 0xFF;
  const uint8_t value = uint8_t((p1 >> 8) & 3);
  if (item >= kFilterItems) return 0;  // passes unrecorded
  WqnFilterItem& it = group[item];
  if (it.LastCode == code && it.LastValue == value) return 1;
  it.LastCode = uint16_t(code);
  it.LastValue = value;
  return 0;
}

void ClearModuleCallerNumber(ChannelRecord* ch) {
  CallDataBlock& b = *ch->CallData;
  std::memset(b.CallerId, 0, sizeof b.CallerId);
  b.CallerIdLen = 0;
  b.CallerIdWord = 0;
}

void ClearModuleCalleeNumber(ChannelRecord* ch) {
  CallDataBlock& b = *ch->CallData;
  std::memset(b.RxPhoNum, 0, sizeof b.RxPhoNum);
  b.RxPhoNumLen = 0;
  b.FirstPhoNumLen = 0;
}

uint32_t ModuleLcdChars(const WqnModuleBlock& m) {
  return uint32_t(strnlen(m.ModuleLcdStr, std::min<uint32_t>(m.ModuleLcdLen, kDisplayMax)));
}

void CopyModuleLcdToCallerNumber(ChannelRecord* ch) {
  const WqnModuleBlock& m = ch->WqnModule;
  CallDataBlock& b = *ch->CallData;
  b.CallerIdLen = CopyCountedText(b.CallerId, m.ModuleLcdStr, ModuleLcdChars(m), kCallerNumberMax);
}

void CopyModuleLcdToCalleeNumber(ChannelRecord* ch) {
  const WqnModuleBlock& m = ch->WqnModule;
  CallDataBlock& b = *ch->CallData;
  b.RxPhoNumLen = int32_t(CopyCountedText(b.RxPhoNum, m.ModuleLcdStr, ModuleLcdChars(m), kCalleeNumberMax));
}

}  // namespace

const char* StationCallEventName(uint32_t event) {
  static const char* const kNames[] = {"SC_LINK_OK", "SC_OFFLINE",         "SC_RING",            "SC_RING_END",
                                       "SC_CONNECT", "SC_RELEASE",         "SC_CALLER_FROM_LCD", "SC_CALLEE_FROM_LCD",
                                       "SC_SIGNAL_ERROR", "SC_FRAME_ERROR"};
  return event < sizeof kNames / sizeof kNames[0] ? kNames[event] : "?";
}

void InitModuleBlock(ChannelRecord& ch) { ch.WqnModule = WqnModuleBlock{}; }

void InitModuleFilterState(ChannelRecord& ch) {
  WqnFilterState& f = ch.WqnFilter;
  f = WqnFilterState{};
  for (uint32_t i = 0; i < kFilterItems; ++i) f.FilterGroupA[i].Index = f.FilterGroupB[i].Index = uint8_t(i);
}

void RouteStationMsg(BoardRecord& board, BoardMsg& msg) {
  if (board.ChArray == nullptr || msg.channel >= board.ChCount) return;
  ChannelRecord* ch = &board.ChArray[msg.channel];
  const uint32_t tick = board.TickCount.load(std::memory_order_acquire);
  switch (msg.type) {
    case kStationStatusMsg: {
      if (msg.length < 1) return;
      static constexpr uint32_t kByStatus[4] = {SC_LINK_OK, SC_SIGNAL_ERROR, SC_FRAME_ERROR, SC_OFFLINE};
      StationCallProc(ch, kByStatus[msg.data[0] & 3]);
      if ((ch->PBXType == 2 || ch->PBXType == 35) && WqnModule.WqnDecode != nullptr) {
        WqnModule.WqnDecode(ch->WqnTap.WqnTableIndex, msg.type, msg.length, msg.data, tick);
      }
      return;
    }
    case kStationUplinkMsg:
    case kStationDownlinkMsg:
      if (WqnModule.WqnDecode != nullptr) {
        WqnModule.WqnDecode(ch->WqnTap.WqnTableIndex, msg.type, msg.length, msg.data, tick);
      }
      return;
    default:
      return;
  }
}

uint32_t WqnFilterRepeatedMsg(ChannelRecord* ch, const WqnDecodedMsg* msg) {
  const FilterRow* row = FilterRowOf(msg->code);
  if (row == nullptr) return 0;
  WqnFilterState& f = ch->WqnFilter;
  const uint32_t code = msg->code;
  switch (row->kind) {
    case FilterKind::kHookSlot:
    case FilterKind::kSlot:
      if (f.FilterSlots[row->slot] == code) return 1;
      f.FilterSlots[row->slot] = uint16_t(code);
      if (row->kind == FilterKind::kHookSlot) f.DisplayRepeatArmed = 1;
      return 0;
    case FilterKind::kParamSlot:
      if (f.FilterSlots[row->slot] == uint16_t(msg->param1)) return 1;
      f.FilterSlots[row->slot] = uint16_t(msg->param1);
      f.DisplayRepeatArmed = 1;
      return 0;
    case FilterKind::kGroupA:
      return FilterGroup(f.FilterGroupA, code, msg->param1);
    case FilterKind::kGroupB:
      return FilterGroup(f.FilterGroupB, code, msg->param1);
    case FilterKind::kDisplay:
      if (SameAsLastDisplay(f, msg)) {
        if (f.DisplayRepeatArmed == 0) return 1;
        f.DisplayRepeatArmed = 0;
        return 0;
      }
      std::memset(f.LastDisplay, 0, sizeof f.LastDisplay);
      std::memcpy(f.LastDisplay, msg->data, MsgTextLength(msg));
      return 0;
    case FilterKind::kRingArm:
      f.RingEndArmed = 1;
      return 0;
    case FilterKind::kRingEnd:
      if (f.RingEndArmed == 0) return 1;
      f.RingEndArmed = 0;
      return 0;
  }
  return 0;
}

void PostDecodedMsgEvent(ChannelRecord* ch, const WqnDecodedMsg* msg) {
  EventRecord rec{};
  rec.EventCode = E_RCV_WqnDChannel;
  rec.nReference = ch->AppCh;
  rec.dwParam = msg->code;
  rec.SubReason = msg->param1;
  rec.XtraInfo = msg->param2;
  rec.DataLength = std::min<uint32_t>(msg->data_length, WQN_MSG_DATA_MAX);
  PostEventRecord(rec, msg->data);
}

void HandleDecodedMsg(ChannelRecord* ch, const WqnDecodedMsg* msg) {
  PostDecodedMsgEvent(ch, msg);
  if ((ch->WqnTap.WqnDecoderMode & kModeModuleState) == 0 || BoardTable[ch->Board].WqnChState == 0) return;
  RunModuleHandler(ch, msg);
}

void SetStationState(ChannelRecord* ch, uint16_t state) { SetChCallState(ch, state); }

void StationCallProc(ChannelRecord* ch, uint32_t event) {
  WqnModuleBlock& m = ch->WqnModule;
  const uint16_t state = ReadChState(*ch->CallData);
  switch (event) {
    case SC_LINK_OK:
      if (state == S_CALL_OFFLINE || state == S_CALL_SIGNAL_ERROR || state == S_CALL_FRAME_ERROR) {
        ClearModuleCallerNumber(ch);
        ClearModuleCalleeNumber(ch);
        ClearModuleDKeyStr(ch);
        ClearModuleLcdStr(ch);
        m.CallDirection = 0;
        SetStationState(ch, S_CALL_STANDBY);
      }
      break;
    case SC_OFFLINE:
      if (state != S_CALL_OFFLINE) SetStationState(ch, S_CALL_OFFLINE);
      break;
    case SC_RING:
      if (state == S_CALL_STANDBY) {
        ClearModuleDKeyStr(ch);
        ClearModuleCallerNumber(ch);
        ClearModuleCalleeNumber(ch);
        m.CallDirection = 1;
        SetStationState(ch, S_CALL_RINGING);
      }
      break;
    case SC_RING_END:
      if (state == S_CALL_RINGING) {
        m.CallDirection = 0;
        SetStationState(ch, S_CALL_STANDBY);
      }
      break;
    case SC_CONNECT:
      if (state == S_CALL_STANDBY) {
        ClearModuleCallerNumber(ch);
        ClearModuleCalleeNumber(ch);
        ClearModuleDKeyStr(ch);
        m.CallDirection = 2;
        SetStationState(ch, S_DTRC_ACTIVE);
      } else if (state == S_CALL_RINGING) {
        SetStationState(ch, S_DTRC_ACTIVE);
      }
      break;
    case SC_RELEASE:
      if (state == S_DTRC_ACTIVE) {
        m.CallDirection = 0;
        SetStationState(ch, S_CALL_STANDBY);
      }
      break;
    case SC_CALLER_FROM_LCD:
      if (m.CallDirection == 1) {
        CopyModuleLcdToCallerNumber(ch);
        m.CallDirection = 0;
      }
      break;
    case SC_CALLEE_FROM_LCD:
      if (m.CallDirection == 2) {
        CopyModuleLcdToCalleeNumber(ch);
        m.CallDirection = 0;
      }
      break;
    case SC_SIGNAL_ERROR:
      if (state != S_CALL_SIGNAL_ERROR) SetStationState(ch, S_CALL_SIGNAL_ERROR);
      break;
    case SC_FRAME_ERROR:
      if (state != S_CALL_FRAME_ERROR) SetStationState(ch, S_CALL_FRAME_ERROR);
      break;
    default:
      break;
  }
}

void AppendModuleKey(ChannelRecord* ch, const WqnDecodedMsg* msg) {
  WqnModuleBlock& m = ch->WqnModule;
  m.ModuleDKeyStr[m.ModuleDKeyLen] = char(msg->param1 & 0xFF);
  m.ModuleDKeyLen = uint8_t((m.ModuleDKeyLen + 1u) % kDKeyBytes);
  m.ModuleDKeyStr[m.ModuleDKeyLen] = '\0';
}

void SetModuleDisplay(ChannelRecord* ch, const WqnDecodedMsg* msg) {
  WqnModuleBlock& m = ch->WqnModule;
  std::memset(m.ModuleLcdStr, 0, sizeof m.ModuleLcdStr);
  const uint32_t n = MsgTextLength(msg);
  std::memcpy(m.ModuleLcdStr, msg->data, n);
  m.ModuleLcdLen = uint16_t(n);
}

void WqnStationTimeout(ChannelRecord* ch) {
  plat::CriticalSectionGuard hold(TapPairLockOf(ch));
  if (ch->PBXType != kPbxStationTimeout) return;
  int32_t& ticks = ch->WqnTap.StationTimeoutTicks;
  if (ticks == -1) return;
  if (ticks > kStationTimeoutLimit) {
    StationCallProc(ch, SC_RING_END);
    ticks = -1;
  } else {
    ++ticks;
  }
}

uint16_t GetModuleLcdStr(ChannelRecord* ch, char* out) {
  const WqnModuleBlock& m = ch->WqnModule;
  return uint16_t(CopyCountedText(out, m.ModuleLcdStr, m.ModuleLcdLen, kDisplayMax));
}

const char* GetModuleLcdPtr(ChannelRecord* ch) { return ch->WqnModule.ModuleLcdStr; }

uint8_t GetModuleDKeyStr(ChannelRecord* ch, char* out) {
  const WqnModuleBlock& m = ch->WqnModule;
  return uint8_t(CopyCountedText(out, m.ModuleDKeyStr, m.ModuleDKeyLen, kDKeyMax));
}

void ClearModuleDKeyStr(ChannelRecord* ch) {
  std::memset(ch->WqnModule.ModuleDKeyStr, 0, kDKeyBytes);
  ch->WqnModule.ModuleDKeyLen = 0;
}

void ClearModuleLcdStr(ChannelRecord* ch) {
  std::memset(ch->WqnModule.ModuleLcdStr, 0, kDisplayBytes);
  ch->WqnModule.ModuleLcdLen = 0;
}

}  // namespace vxq
