// Keeping the ISUP circuits usable: blocking and unblocking of single
// circuits (BLO, UBL and their acknowledgements), of circuit groups (CGB,
// CGU), circuit reset (RSC) and group reset (GRS, GRA), the answer to a
// group query, and what a PCM does when its link sync, its destination or
// the SS7 server comes and goes. "Local" blocking is the one this side
// asked for; "remote" blocking the far end's. All under Ss7Lock.
#include "ss7/isup/isup_supervision.h"

#include <cstring>

#include "frame/events/app_events.h"
#include "frame/life/driver_start.h"
#include "frame/tables/channel_record.h"
#include "frame/tables/shared_word.h"
#include "ss7/client/ss7_client.h"
#include "ss7/isup/isup_call_events.h"
#include "ss7/isup/isup_codec.h"
#include "ss7/isup/isup_tables.h"

namespace vxq {

namespace {

constexpr uint32_t kRepeatTicks = 1250;   // T12, T14, T16, T22 and the group repeat: 10 s
constexpr uint32_t kOverallTicks = 7500;  // T13, T15, T17, T23 and the group overall: 60 s

// Group machine states of a range.
enum IsupGroupState : uint16_t {
  GROUP_UNAVAILABLE = 0,
  GROUP_IDLE = 1,
  GROUP_BLOCKING = 6,    // CGB sent
  GROUP_UNBLOCKING = 7,  // CGU sent
  GROUP_RESETTING = 9,   // GRS sent
};

void Call(uint16_t event, IsupCicRecord* c, uint16_t origin) { IsupOnCicEvnt(event, c, nullptr, 0, origin); }

// ---- the API's view of local blocking ----

void PostChBlock(IsupCicRecord* c) {
  if (c->Ch != nullptr && EventOutputOn()) PostEvent(E_CHG_RemoteChBlock, c->Ch->AppCh, c->RemoteBlockStatus);
}

void PostPcmBlock(const IsupPcmRecord* p, uint32_t mode) {
  if (EventOutputOn()) PostEvent(E_CHG_RemotePCMBlock, p->Pcm, (mode << 16) | p->RemotePcmBlockStatus[mode]);
}

// ---- hardware blocking words ----

void LocalHwBlockState(uint16_t event, IsupCicRecord* c, uint16_t origin) {
  if (event == E_ISUP_Unblock && (origin == ISUP_ORIGIN_GRS_ACKED || origin == ISUP_ORIGIN_RESET_CLEARING) &&
      c->LocalHwBlock == ISUP_BLK_LOCAL) {
    c->LocalHwBlock = ISUP_BLK_IDLE;
  } else if (origin == ISUP_ORIGIN_LOCAL_HW_GROUP) {
    if (event == E_ISUP_MaintBlock && c->LocalHwBlock == ISUP_BLK_IDLE) c->LocalHwBlock = ISUP_BLK_LOCAL;
    if (event == E_ISUP_Unblock && c->LocalHwBlock == ISUP_BLK_LOCAL) c->LocalHwBlock = ISUP_BLK_IDLE;
  }
}

void RemoteHwBlockState(uint16_t event, IsupCicRecord* c, uint16_t origin) {
  if (event == E_ISUP_Unblock && origin >= ISUP_ORIGIN_GRS_ACKED && origin <= ISUP_ORIGIN_RESET_CLEARING &&
      c->RemoteHwBlock == ISUP_BLK_REMOTE) {
    c->RemoteHwBlock = ISUP_BLK_IDLE;
  } else if (origin == ISUP_ORIGIN_REMOTE_HW_GROUP) {
    if (event == E_ISUP_MaintBlock && c->RemoteHwBlock == ISUP_BLK_IDLE) c->RemoteHwBlock = ISUP_BLK_REMOTE;
    if (event == E_ISUP_Unblock && c->RemoteHwBlock == ISUP_BLK_REMOTE) c->RemoteHwBlock = ISUP_BLK_IDLE;
  }
}

// Every blocking of the circuit ends; the far end's maintenance blocking
// only when asked (a circuit reset, not a group-reset repeat).
void ClearBlocking(IsupCicRecord* c, uint16_t origin, bool remoteMaint) {
  if (c->LocalMaintBlock == ISUP_BLK_LOCAL) IsupLocalBlockProc(E_ISUP_Unblock, c, origin);
  if (c->LocalHwBlock == ISUP_BLK_LOCAL) LocalHwBlockState(E_ISUP_Unblock, c, origin);
  if (c->RemoteHwBlock == ISUP_BLK_REMOTE) RemoteHwBlockState(E_ISUP_Unblock, c, origin);
  if (remoteMaint && c->RemoteMaintBlock == ISUP_BLK_REMOTE) IsupRemoteBlockProc(E_ISUP_Unblock, c, origin);
}

void StartBlockTimers(IsupCicRecord* c, uint8_t repeat, uint8_t overall) {
  IsupStartTimer(c, overall, kOverallTicks);
  IsupStartTimer(c, repeat, kRepeatTicks);
}
void StopBlockTimers(IsupCicRecord* c, uint8_t repeat, uint8_t overall) {
  IsupStopTimer(c, repeat);
  IsupStopTimer(c, overall);
}

void OnRsc(IsupCicRecord* c) {
  // Our own maintenance blocking and the far end's hardware blocking stay.
  if (c->RemoteMaintBlock == ISUP_BLK_REMOTE) IsupRemoteBlockProc(E_ISUP_Unblock, c, ISUP_ORIGIN_RESET_CLEARING);
  if (c->LocalHwBlock == ISUP_BLK_LOCAL) LocalHwBlockState(E_ISUP_Unblock, c, ISUP_ORIGIN_RESET_CLEARING);
  Call(E_ISUP_Reset, c, ISUP_ORIGIN_RSC_RECEIVED);
  SendRlc(c);
}

// ---- ranges and group messages ----

uint8_t RangeFirst(const IsupPcmRecord* p, uint32_t r) { return uint8_t(PcmLinkTable[p->Pcm].Ss7CircuitRanges[r] >> 8); }
uint8_t RangeOf(const IsupPcmRecord* p, uint32_t r) { return uint8_t(PcmLinkTable[p->Pcm].Ss7CircuitRanges[r]); }
uint32_t RangeCount(const IsupPcmRecord* p) {
  const uint32_t n = PcmLinkTable[p->Pcm].Ss7CircuitRangeCount;
  return n < 16 ? n : 16;
}

template <class Fn>
void ForRange(IsupPcmRecord* p, uint32_t r, Fn fn) {
  const uint32_t first = RangeFirst(p, r);
  const uint32_t last = first + RangeOf(p, r);
  for (uint32_t ts = first; ts <= last && ts < kPcmTimeslots; ++ts) {
    if (IsupCicRecord* c = IsupCicOf(p->Pcm, ts)) fn(c, ts - first);
  }
}

uint16_t RangeCic(const IsupPcmRecord* p, uint32_t r) {
  const IsupCicRecord* c = IsupCicOf(p->Pcm, RangeFirst(p, r));
  return c != nullptr ? c->Cic : RangeFirst(p, r);
}

uint8_t StatusOctets(uint8_t range) { return uint8_t((range + 1 + 7) / 8); }

// A group message of the range with every status bit set.
void SendGroupBlock(IsupPcmRecord* p, uint32_t r, uint8_t type, uint8_t mode) {
  uint8_t status[4] = {};
  const uint8_t range = RangeOf(p, r);
  for (uint32_t i = 0; i <= range && i < 32; ++i) status[i / 8] = uint8_t(status[i / 8] | (1u << (i % 8)));
  if (type == ISUP_CGB) {
    SendCgb(p->Pcm, RangeCic(p, r), status, StatusOctets(range), mode, range);
  } else {
    SendCgu(p->Pcm, RangeCic(p, r), status, StatusOctets(range), mode, range);
  }
}

// The range and status parameter of a received group message: where its
// pointer sits, its range and status octets; false when it does not fit.
struct RangeStatus {
  uint8_t range = 0;
  const uint8_t* status = nullptr;
  uint8_t statusLength = 0;
};

bool ReadRangeStatus(const uint8_t* m, uint16_t length, uint16_t pointerAt, RangeStatus* out) {
  if (m == nullptr || pointerAt >= length) return false;
  const uint32_t at = uint32_t(pointerAt) + m[pointerAt];
  if (m[pointerAt] == 0 || at >= length) return false;
  const uint32_t n = m[at];
  if (n < 1 || at + n >= length) return false;
  out->range = m[at + 1];
  out->status = m + at + 2;
  out->statusLength = uint8_t(n - 1);
  return true;
}

uint16_t MsuCic(const uint8_t* m) { return uint16_t(m[8] | ((m[9] & 0x0F) << 8)); }

// ---- the local group machines (maintenance, hardware) of one range ----

struct GroupMachine {
  uint16_t* state;
  uint32_t* repeat;
  uint8_t* repeatOn;
  uint32_t* overall;
  uint8_t* overallOn;
};

GroupMachine GroupOf(IsupPcmRecord* p, uint32_t mode, uint32_t r) {
  if (mode == 0) {
    return {&p->LocalMaintGroupState[r], &p->MaintRepeatTimer[r], &p->MaintRepeatOn[r], &p->MaintOverallTimer[r],
            &p->MaintOverallOn[r]};
  }
  return {&p->LocalHwGroupState[r], &p->HwRepeatTimer[r], &p->HwRepeatOn[r], &p->HwOverallTimer[r],
          &p->HwOverallOn[r]};
}

void StartGroupTimers(GroupMachine& g) {
  *g.repeat = kRepeatTicks;
  *g.repeatOn = 1;
  *g.overall = kOverallTicks;
  *g.overallOn = 1;
}
void StopGroupTimers(GroupMachine& g) { *g.repeatOn = *g.overallOn = 0; }

bool CountDown(uint32_t* t, uint8_t* on) {
  if (*on == 0) return false;
  if (*t > 0) --*t;
  return *t == 0;
}

// The acknowledgement ends the range it belongs to.
bool AckOfRange(const IsupPcmRecord* p, uint32_t r, const uint8_t* m) {
  const uint32_t slot = MsuCic(m) % 32;
  (void)p;
  return r == (slot >= 16 ? 1u : 0u);
}

void LocalGroupProc(uint16_t event, IsupPcmRecord* p, uint32_t mode, uint32_t r, uint16_t origin, const uint8_t* m) {
  GroupMachine g = GroupOf(p, mode, r);
  if (event == E_ISUP_Mtp3Unavailable) {
    *g.state = GROUP_UNAVAILABLE;
    StopGroupTimers(g);
    return;
  }
  if (event == E_ISUP_Mtp3Available) {
    *g.state = GROUP_IDLE;
    return;
  }
  const uint8_t type = mode == 0 ? 0 : 1;
  switch (*g.state) {
    case GROUP_IDLE:
      if (event == E_ISUP_MaintBlock && origin == ISUP_ORIGIN_APP) {
        ForRange(p, r, [&](IsupCicRecord* c, uint32_t) {
          if (mode == 0) {
            IsupLocalBlockProc(E_ISUP_MaintBlock, c, ISUP_ORIGIN_LOCAL_MAINT_GROUP);
          } else {
            LocalHwBlockState(E_ISUP_MaintBlock, c, ISUP_ORIGIN_LOCAL_HW_GROUP);
            Call(E_ISUP_HwBlock, c, ISUP_ORIGIN_LOCAL_HW_GROUP);
          }
        });
        SendGroupBlock(p, r, ISUP_CGB, type);
        StartGroupTimers(g);
        *g.state = GROUP_BLOCKING;
      } else if (event == E_ISUP_Unblock && origin == ISUP_ORIGIN_APP) {
        SendGroupBlock(p, r, ISUP_CGU, type);
        StartGroupTimers(g);
        *g.state = GROUP_UNBLOCKING;
      } else if (mode == 1 && event == E_ISUP_MaintBlock && origin >= ISUP_ORIGIN_GRS_RECEIVED &&
                 origin <= ISUP_ORIGIN_RSC_RECEIVED) {
        SendGroupBlock(p, r, ISUP_CGB, type);
        StartGroupTimers(g);
        *g.state = GROUP_BLOCKING;
      }
      return;
    case GROUP_BLOCKING:
    case GROUP_UNBLOCKING:
      if (event == E_ISUP_Reset && origin == ISUP_ORIGIN_GRS_ACKED) {
        StopGroupTimers(g);
        *g.state = GROUP_IDLE;
      } else if (event == ISUP_CGBA && *g.state == GROUP_BLOCKING && m != nullptr && AckOfRange(p, r, m)) {
        StopGroupTimers(g);
        *g.state = GROUP_IDLE;
      } else if (event == ISUP_CGUA && *g.state == GROUP_UNBLOCKING && m != nullptr && AckOfRange(p, r, m)) {
        ForRange(p, r, [&](IsupCicRecord* c, uint32_t) {
          if (mode == 0) {
            IsupLocalBlockProc(E_ISUP_Unblock, c, ISUP_ORIGIN_LOCAL_MAINT_GROUP);
          } else {
            LocalHwBlockState(E_ISUP_Unblock, c, ISUP_ORIGIN_LOCAL_HW_GROUP);
            Call(E_ISUP_Unblock, c, ISUP_ORIGIN_LOCAL_HW_GROUP);
          }
        });
        StopGroupTimers(g);
        *g.state = GROUP_IDLE;
      } else if (event == E_ISUP_Tick) {
        const uint8_t msg = *g.state == GROUP_BLOCKING ? ISUP_CGB : ISUP_CGU;
        if (CountDown(g.repeat, g.repeatOn)) {
          *g.repeat = kRepeatTicks;
          SendGroupBlock(p, r, msg, type);
        }
        if (CountDown(g.overall, g.overallOn)) {
          *g.overall = kOverallTicks;
          *g.repeatOn = 0;
          SendGroupBlock(p, r, msg, type);
        }
      }
      return;
    default:
      return;
  }
}

// ---- the group reset of one range ----

void GroupResetProc(uint16_t event, IsupPcmRecord* p, uint32_t r, const uint8_t* m, uint16_t length) {
  uint16_t& state = p->GroupResetState[r];
  switch (event) {
    case E_ISUP_Mtp3Unavailable:
      state = GROUP_UNAVAILABLE;
      p->T22On[r] = p->T23On[r] = 0;
      return;
    case E_ISUP_Mtp3Available:
      state = GROUP_IDLE;
      return;
    default:
      break;
  }
  if (state == GROUP_IDLE && event == E_ISUP_Reset) {
    ForRange(p, r, [&](IsupCicRecord* c, uint32_t) {
      ClearBlocking(c, ISUP_ORIGIN_RESET_CLEARING, false);
      IsupIdleListRemove(c);
      if (IsupConfig.CircuitReset != 0) {
        SetIsupCicState(c, S_ISUP_WaitReset);
      } else {
        IsupCheckCicIdle(c);
      }
    });
    if (IsupConfig.CircuitReset == 0) return;
    SendGrs(p->Pcm, RangeCic(p, r), RangeOf(p, r));
    p->T23[r] = kOverallTicks;
    p->T23On[r] = 1;
    p->T22[r] = kRepeatTicks;
    p->T22On[r] = 1;
    state = GROUP_RESETTING;
    return;
  }
  if (state != GROUP_RESETTING) return;
  if (event == ISUP_GRA && m != nullptr) {
    const uint32_t slot = MsuCic(m) % 32;
    const uint32_t first = RangeFirst(p, r);
    if ((r == 0 && slot > first) || (r == 1 && slot < first)) return;
    RangeStatus rs;
    if (!ReadRangeStatus(m, length, 11, &rs)) return;
    ForRange(p, r, [&](IsupCicRecord* c, uint32_t bit) {
      const bool blocked = bit < 16 && bit / 8 < rs.statusLength && (rs.status[bit / 8] & (1u << (bit % 8))) != 0;
      IsupRemoteBlockProc(blocked ? E_ISUP_MaintBlock : E_ISUP_Unblock, c, ISUP_ORIGIN_GRS_ACKED);
      IsupCheckCicIdle(c);
    });
    p->T22On[r] = p->T23On[r] = 0;
    state = GROUP_IDLE;
    return;
  }
  if (event != E_ISUP_Tick) return;
  auto again = [&] {
    ForRange(p, r, [](IsupCicRecord* c, uint32_t) { ClearBlocking(c, ISUP_ORIGIN_GRS_ACKED, false); });
    SendGrs(p->Pcm, RangeCic(p, r), RangeOf(p, r));
  };
  if (CountDown(&p->T22[r], &p->T22On[r])) {
    again();
    p->T22[r] = kRepeatTicks;
  }
  if (CountDown(&p->T23[r], &p->T23On[r])) {
    again();
    p->T23[r] = kOverallTicks;
    p->T22On[r] = 0;
  }
}

// ---- group messages from the far end ----

void OnGrs(IsupPcmRecord* p, const uint8_t* m, uint16_t length) {
  const uint16_t cic = MsuCic(m);
  const uint8_t first = IsupCicToTs(p->Pcm, cic);
  RangeStatus rs;
  if (first == 255 || !ReadRangeStatus(m, length, 11, &rs)) return;
  if (uint32_t(first) + rs.range > 31) return;
  uint8_t status[4] = {};
  const uint32_t map = PcmLinkTable[p->Pcm].Ss7CircuitMap;
  for (uint32_t i = 0; i <= rs.range; ++i) {
    const uint32_t ts = first + i;
    IsupCicRecord* c = IsupCicOf(p->Pcm, ts);
    bool bit = true;
    if ((map & (1u << ts)) != 0 && c != nullptr) {
      if (c->RemoteMaintBlock == ISUP_BLK_REMOTE) IsupRemoteBlockProc(E_ISUP_Unblock, c, ISUP_ORIGIN_GRS_RECEIVED);
      if (c->RemoteHwBlock == ISUP_BLK_REMOTE) RemoteHwBlockState(E_ISUP_Unblock, c, ISUP_ORIGIN_GRS_RECEIVED);
      Call(E_ISUP_Reset, c, ISUP_ORIGIN_GRS_RECEIVED);
      bit = c->LocalHwBlock == ISUP_BLK_LOCAL || c->LocalMaintBlock == ISUP_BLK_LOCAL ||
            c->LocalMaintBlock == ISUP_BLK_BLOCKING;
      if (c->LocalMaintBlock == ISUP_BLK_UNBLOCKING) {
        c->LocalMaintBlock = ISUP_BLK_IDLE;
        StopBlockTimers(c, ISUP_T14, ISUP_T15);
      }
    }
    if (bit) status[i / 8] = uint8_t(status[i / 8] | (1u << (i % 8)));
  }
  SendGra(p->Pcm, status, StatusOctets(rs.range), cic, rs.range);
}

void OnRemoteGroup(IsupPcmRecord* p, uint8_t type, const uint8_t* m, uint16_t length) {
  const uint16_t cic = MsuCic(m);
  const uint8_t first = IsupCicToTs(p->Pcm, cic);
  RangeStatus rs;
  if (first == 255 || length < 13 || !ReadRangeStatus(m, length, 12, &rs)) return;
  const uint8_t mode = m[11];
  const bool block = type == ISUP_CGB;
  const uint32_t map = PcmLinkTable[p->Pcm].Ss7CircuitMap;
  for (uint32_t ts = first; ts <= uint32_t(first) + rs.range && ts < kPcmTimeslots; ++ts) {
    IsupCicRecord* c = IsupCicOf(p->Pcm, ts);
    if ((map & (1u << ts)) == 0 || c == nullptr) continue;
    if (mode == 0) {
      const uint16_t event = block ? E_ISUP_MaintBlock : E_ISUP_Unblock;
      Call(event, c, ISUP_ORIGIN_REMOTE_MAINT_GROUP);
      IsupRemoteBlockProc(event, c, ISUP_ORIGIN_REMOTE_MAINT_GROUP);
    } else {
      c->RemoteHwBlock = block ? ISUP_BLK_REMOTE : ISUP_BLK_IDLE;
      Call(block ? E_ISUP_HwBlock : E_ISUP_Unblock, c, ISUP_ORIGIN_REMOTE_HW_GROUP);
    }
  }
  // The acknowledgement echoes the status octets it can.
  const uint8_t want = StatusOctets(rs.range);
  uint8_t status[32] = {};
  std::memcpy(status, rs.status, rs.statusLength < want ? rs.statusLength : want);
  if (block) {
    SendCgba(p->Pcm, cic, status, want, mode, rs.range);
  } else {
    SendCgua(p->Pcm, cic, status, want, mode, rs.range);
  }
}

void OnGroupAck(IsupPcmRecord* p, uint8_t type, const uint8_t* m, uint16_t length) {
  if (length < 12) return;
  const uint32_t mode = m[11] == 0 ? 0 : 1;
  for (uint32_t r = 0; r < RangeCount(p); ++r) LocalGroupProc(type, p, mode, r, ISUP_ORIGIN_MESSAGE, m);
  const uint8_t ts = IsupCicToTs(p->Pcm, MsuCic(m));
  if (ts == 1) p->AckAwaited[0] = 0;
  if (ts == 17) p->AckAwaited[1] = 0;
  if (p->AckAwaited[0] != 0 || p->AckAwaited[1] != 0) return;
  const uint32_t now = type == ISUP_CGBA ? 1 : 0;
  if (p->RemotePcmBlockStatus[mode] == now) return;
  p->RemotePcmBlockStatus[mode] = now;
  PostPcmBlock(p, mode);
}

void AllRanges(uint16_t event, IsupPcmRecord* p) {
  for (uint32_t r = 0; r < RangeCount(p); ++r) {
    GroupResetProc(event, p, r, nullptr, 0);
    LocalGroupProc(event, p, 0, r, ISUP_ORIGIN_APP, nullptr);
    LocalGroupProc(event, p, 1, r, ISUP_ORIGIN_APP, nullptr);
  }
}

int32_t RemotePcmRequest(uint32_t pcm, uint32_t mode, bool block) {
  IsupPcmRecord* p = IsupPcmOf(pcm);
  if (p == nullptr || mode > 1) return -1;
  plat::CriticalSectionGuard guard(Ss7Lock);
  if (CheckDpcRoute(pcm) == 0) return -1;
  const uint32_t ranges = RangeCount(p);
  for (uint32_t r = 0; r < ranges; ++r) {
    LocalGroupProc(block ? E_ISUP_MaintBlock : E_ISUP_Unblock, p, mode, r, ISUP_ORIGIN_APP, nullptr);
  }
  // Only the ranges the PCM has can answer.
  p->AckAwaited[0] = ranges > 0 ? 1 : 0;
  p->AckAwaited[1] = ranges > 1 ? 1 : 0;
  p->RemotePcmBlockStatus[mode] = block ? 2 : 3;
  PostPcmBlock(p, mode);
  return 0;
}

int32_t RemoteChRequest(ChannelRecord* ch, bool block) {
  IsupCicRecord* c = IsupCicOfCh(ch);
  if (c == nullptr) return -1;
  plat::CriticalSectionGuard guard(Ss7Lock);
  if (CheckDpcRoute(c->Pcm) == 0) return -1;
  IsupLocalBlockProc(block ? E_ISUP_MaintBlock : E_ISUP_Unblock, c, ISUP_ORIGIN_APP);
  c->RemoteBlockStatus = block ? 2 : 3;
  PostChBlock(c);
  return 0;
}

}  // namespace

void IsupLocalBlockProc(uint16_t event, IsupCicRecord* c, uint16_t origin) {
  uint16_t& word = c->LocalMaintBlock;
  const bool fromBlock = origin == ISUP_ORIGIN_MACHINE || origin == ISUP_ORIGIN_RSC_RECEIVED;
  switch (word) {
    case ISUP_BLK_IDLE:
      if (event == E_ISUP_MaintBlock && origin == ISUP_ORIGIN_APP) {
        SendBlo(c);
        StartBlockTimers(c, ISUP_T12, ISUP_T13);
        word = ISUP_BLK_BLOCKING;
        Call(E_ISUP_MaintBlock, c, ISUP_ORIGIN_LOCAL_BLOCK);
      } else if (event == E_ISUP_MaintBlock && origin == ISUP_ORIGIN_LOCAL_MAINT_GROUP) {
        word = ISUP_BLK_LOCAL;
        Call(E_ISUP_MaintBlock, c, ISUP_ORIGIN_SUPERVISION);
      } else if (event == ISUP_BLA && origin == ISUP_ORIGIN_MESSAGE) {
        // An acknowledgement of a block we never asked for: undo it at the far end.
        SendUbl(c);
        StartBlockTimers(c, ISUP_T14, ISUP_T15);
        word = ISUP_BLK_UNBLOCKING;
        Call(E_ISUP_MaintBlock, c, ISUP_ORIGIN_SUPERVISION);
      }
      return;
    case ISUP_BLK_BLOCKING:
      if (event == E_ISUP_Unblock &&
          (origin == ISUP_ORIGIN_GRS_ACKED || origin == ISUP_ORIGIN_RESET_CLEARING)) {
        StopBlockTimers(c, ISUP_T12, ISUP_T13);
        word = ISUP_BLK_IDLE;
        Call(E_ISUP_Unblock, c, ISUP_ORIGIN_SUPERVISION);
      } else if (event == E_ISUP_MaintBlock && fromBlock) {
        SendBlo(c);
        StartBlockTimers(c, ISUP_T12, ISUP_T13);
      } else if ((event == E_ISUP_MaintBlock && origin == ISUP_ORIGIN_LOCAL_MAINT_GROUP) ||
                 (event == ISUP_BLA && origin == ISUP_ORIGIN_MESSAGE)) {
        StopBlockTimers(c, ISUP_T12, ISUP_T13);
        word = ISUP_BLK_LOCAL;
      } else if (event == E_ISUP_Tick) {
        if (IsupTimerExpired(c, ISUP_T13)) {
          IsupStopTimer(c, ISUP_T12);
          SendBlo(c);
          IsupStartTimer(c, ISUP_T13, kOverallTicks);
        }
        if (IsupTimerExpired(c, ISUP_T12)) {
          SendBlo(c);
          IsupStartTimer(c, ISUP_T12, kRepeatTicks);
        }
      }
      return;
    case ISUP_BLK_LOCAL:
      if (event == E_ISUP_Unblock && origin == ISUP_ORIGIN_APP) {
        SendUbl(c);
        StartBlockTimers(c, ISUP_T14, ISUP_T15);
        word = ISUP_BLK_UNBLOCKING;
      } else if (event == E_ISUP_Unblock &&
                 (origin == ISUP_ORIGIN_GRS_ACKED || origin == ISUP_ORIGIN_RESET_CLEARING ||
                  origin == ISUP_ORIGIN_LOCAL_MAINT_GROUP)) {
        word = ISUP_BLK_IDLE;
        Call(E_ISUP_Unblock, c, ISUP_ORIGIN_SUPERVISION);
      } else if ((event == E_ISUP_MaintBlock && fromBlock) || (event == ISUP_UBA && origin == ISUP_ORIGIN_MESSAGE)) {
        SendBlo(c);
        StartBlockTimers(c, ISUP_T12, ISUP_T13);
        word = ISUP_BLK_BLOCKING;
      }
      return;
    case ISUP_BLK_UNBLOCKING:
      if (event == E_ISUP_MaintBlock && origin == ISUP_ORIGIN_LOCAL_MAINT_GROUP) {
        StopBlockTimers(c, ISUP_T14, ISUP_T15);
        word = ISUP_BLK_LOCAL;
      } else if (event == ISUP_UBA && origin == ISUP_ORIGIN_MESSAGE) {
        StopBlockTimers(c, ISUP_T14, ISUP_T15);
        word = ISUP_BLK_IDLE;
        Call(E_ISUP_Unblock, c, ISUP_ORIGIN_SUPERVISION);
      } else if (event == E_ISUP_Tick) {
        if (IsupTimerExpired(c, ISUP_T14)) {
          SendUbl(c);
          IsupStartTimer(c, ISUP_T14, kRepeatTicks);
        }
        if (IsupTimerExpired(c, ISUP_T15)) {
          SendUbl(c);
          IsupStartTimer(c, ISUP_T15, kOverallTicks);
          IsupStopTimer(c, ISUP_T14);
        }
      }
      return;
    default:
      return;
  }
}

void IsupRemoteBlockProc(uint16_t event, IsupCicRecord* c, uint16_t origin) {
  uint16_t& word = c->RemoteMaintBlock;
  if (word == ISUP_BLK_IDLE) {
    if (event == E_ISUP_MaintBlock && (origin == ISUP_ORIGIN_GRS_ACKED || origin == ISUP_ORIGIN_REMOTE_MAINT_GROUP)) {
      word = ISUP_BLK_REMOTE;
      Call(E_ISUP_MaintBlock, c, ISUP_ORIGIN_SUPERVISION);
    } else if (event == ISUP_BLO && origin == ISUP_ORIGIN_MESSAGE) {
      word = ISUP_BLK_REMOTE;
      Call(E_ISUP_MaintBlock, c, ISUP_ORIGIN_SUPERVISION);
      SendBla(c);
    } else if (event == ISUP_UBL && origin == ISUP_ORIGIN_MESSAGE) {
      SendUba(c);
    }
  } else if (word == ISUP_BLK_REMOTE) {
    if (event == E_ISUP_Unblock && origin >= ISUP_ORIGIN_GRS_ACKED && origin <= ISUP_ORIGIN_REMOTE_MAINT_GROUP) {
      word = ISUP_BLK_IDLE;
      Call(E_ISUP_Unblock, c, ISUP_ORIGIN_SUPERVISION);
    } else if (event == ISUP_BLO && origin == ISUP_ORIGIN_MESSAGE) {
      SendBla(c);
    } else if (event == ISUP_UBL && origin == ISUP_ORIGIN_MESSAGE) {
      SendUba(c);
      word = ISUP_BLK_IDLE;
      Call(E_ISUP_Unblock, c, ISUP_ORIGIN_SUPERVISION);
    }
  }
}

void IsupCircuitResetProc(uint16_t event, IsupCicRecord* c, uint16_t origin, bool withT16) {
  if (c->ResetState == ISUP_BLK_IDLE) {
    if (event != E_ISUP_Reset && origin != ISUP_ORIGIN_MACHINE) return;
    ClearBlocking(c, ISUP_ORIGIN_RESET_CLEARING, true);
    if (withT16) IsupStartTimer(c, ISUP_T16, kRepeatTicks);
    IsupStartTimer(c, ISUP_T17, kOverallTicks);
    SendRsc(c);
    SetIsupCicState(c, S_ISUP_WaitRLC);
    IsupStopTimer(c, ISUP_T1);
    IsupStopTimer(c, ISUP_T5);
    c->ResetState = ISUP_RESET_SENT;
    return;
  }
  if (c->ResetState != ISUP_RESET_SENT) return;
  if (event == ISUP_RLC) {
    c->ResetState = ISUP_BLK_IDLE;
    IsupStopTimer(c, ISUP_T16);
    IsupStopTimer(c, ISUP_T17);
    IsupCheckCicIdle(c);
    return;
  }
  if (event != E_ISUP_Tick) return;
  if (IsupTimerExpired(c, ISUP_T17)) {
    ClearBlocking(c, ISUP_ORIGIN_RESET_CLEARING, true);
    IsupStopTimer(c, ISUP_T16);
    IsupStartTimer(c, ISUP_T17, kOverallTicks);
    SendRsc(c);
  }
  if (IsupTimerExpired(c, ISUP_T16)) {
    ClearBlocking(c, ISUP_ORIGIN_RESET_CLEARING, true);
    IsupStartTimer(c, ISUP_T16, kRepeatTicks);
    SendRsc(c);
  }
}

void IsupOnCicSupervisionMsg(uint8_t type, IsupCicRecord* c, const uint8_t*, uint16_t) {
  if (c == nullptr) return;
  switch (type) {
    case ISUP_RLC:
      IsupCircuitResetProc(type, c, ISUP_ORIGIN_MESSAGE, false);
      return;
    case ISUP_RSC:
      OnRsc(c);
      return;
    case ISUP_BLO:
    case ISUP_UBL:
      IsupRemoteBlockProc(type, c, ISUP_ORIGIN_MESSAGE);
      return;
    case ISUP_BLA:
    case ISUP_UBA: {
      IsupLocalBlockProc(type, c, ISUP_ORIGIN_MESSAGE);
      const uint32_t from = type == ISUP_BLA ? 2 : 3;
      if (c->RemoteBlockStatus == from) {
        c->RemoteBlockStatus = type == ISUP_BLA ? 1 : 0;
        PostChBlock(c);
      }
      return;
    }
    default:
      return;
  }
}

uint32_t IsupOnPcmEvnt(uint16_t event, IsupPcmRecord* p, const uint8_t* m, uint16_t length) {
  if (p == nullptr) return 0;
  switch (event) {
    case ISUP_GRS:
      if (m != nullptr) OnGrs(p, m, length);
      return 1;
    case ISUP_CGB:
    case ISUP_CGU:
      if (m != nullptr) OnRemoteGroup(p, uint8_t(event), m, length);
      return 1;
    case ISUP_CGBA:
    case ISUP_CGUA:
      if (m != nullptr) OnGroupAck(p, uint8_t(event), m, length);
      return 1;
    case ISUP_GRA:
      for (uint32_t r = 0; r < RangeCount(p); ++r) GroupResetProc(event, p, r, m, length);
      return 1;
    case ISUP_CQM:
      if (m != nullptr) SendCqr(p->Pcm, m, length);
      return 1;
    case E_ISUP_Tick:
      for (uint32_t r = 0; r < RangeCount(p); ++r) {
        LocalGroupProc(event, p, 0, r, ISUP_ORIGIN_TICK, nullptr);
        LocalGroupProc(event, p, 1, r, ISUP_ORIGIN_TICK, nullptr);
        GroupResetProc(event, p, r, nullptr, 0);
      }
      return 1;
    case E_ISUP_Mtp3Unavailable:
    case E_ISUP_Ss7Lost:
      AllRanges(E_ISUP_Mtp3Unavailable, p);
      for (uint32_t k = 0; k < p->CicCount; ++k) Call(E_ISUP_Mtp3Unavailable, &p->FirstCic[k], ISUP_ORIGIN_APP);
      return 1;
    case E_ISUP_Mtp3Available:
      AllRanges(E_ISUP_Mtp3Available, p);
      p->RemotePcmBlockStatus[0] = p->RemotePcmBlockStatus[1] = 0;
      for (uint32_t k = 0; k < p->CicCount; ++k) Call(E_ISUP_Mtp3Available, &p->FirstCic[k], ISUP_ORIGIN_APP);
      if (p->LastSyncLoss == 0) {
        for (uint32_t r = 0; r < RangeCount(p); ++r) GroupResetProc(E_ISUP_Reset, p, r, nullptr, 0);
      }
      return 1;
    case E_ISUP_SyncRegained:
      for (uint32_t r = 0; r < RangeCount(p); ++r) GroupResetProc(E_ISUP_Reset, p, r, nullptr, 0);
      return 1;
    default:
      return 0;
  }
}

int32_t IsupBlockRemoteCh(ChannelRecord* ch) { return RemoteChRequest(ch, true); }
int32_t IsupUnblockRemoteCh(ChannelRecord* ch) { return RemoteChRequest(ch, false); }

int32_t IsupGetRemoteChBlockStatus(ChannelRecord* ch) {
  const IsupCicRecord* c = IsupCicOfCh(ch);
  if (c == nullptr) return -1;
  const uint16_t m = LoadShared(c->LocalMaintBlock), h = LoadShared(c->LocalHwBlock);
  if (m == ISUP_BLK_LOCAL || h == ISUP_BLK_LOCAL) return 1;
  if (m == ISUP_BLK_BLOCKING || h == ISUP_BLK_BLOCKING) return 2;
  if (m == ISUP_BLK_UNBLOCKING || h == ISUP_BLK_UNBLOCKING) return 3;
  return 0;
}

int32_t IsupBlockRemotePcm(uint32_t pcm, uint32_t mode) { return RemotePcmRequest(pcm, mode, true); }
int32_t IsupUnblockRemotePcm(uint32_t pcm, uint32_t mode) { return RemotePcmRequest(pcm, mode, false); }

int32_t IsupGetRemotePcmBlockStatus(uint32_t pcm, int32_t mode) {
  const IsupPcmRecord* p = IsupPcmOf(pcm);
  if (p == nullptr || CheckDpcRoute(pcm) == 0) return -1;
  return mode == 0 || mode == 1 ? int32_t(LoadShared(p->RemotePcmBlockStatus[mode])) : 0;
}

}  // namespace vxq
