// The two idle lists from which outgoing SS7 calls take their circuit, and
// the dual-seizure rule that decides which list a circuit belongs to. ISUP
// and TUP keep the same scheme over their own circuit tables: a record type
// with a u32 DualSeizureControl word and u16 IdlePrev / IdleNext links, all
// records in one array addressed by index.
//
// Controlled circuits (control word 1) wait in a queue, so the one idle
// longest is taken first and the far end, which takes its own circuits from
// the other end of the range, meets us as late as possible. The others
// (control word 0) wait on a stack: the one idle shortest is taken first.
// A circuit with control word 2 (not decided yet) is in no list.
#pragma once

#include <cstdint>

namespace vxq {

inline constexpr uint16_t kNoIdleLink = 0xFFFF;

// Dual-seizure control words.
enum CircuitControl : uint32_t {
  CIRCUIT_NOT_CONTROLLED = 0,
  CIRCUIT_CONTROLLED = 1,
  CIRCUIT_UNDECIDED = 2,
};

struct CircuitIdleLists {
  uint16_t CtrlHead = kNoIdleLink;  // controlled, idle longest
  uint16_t CtrlTail = kNoIdleLink;  // controlled, idle shortest
  uint16_t OtherTop = kNoIdleLink;  // not controlled, idle shortest
};

// The exchange with the higher point code controls the even timeslots, so
// with OPC not above DPC this side controls the odd ones.
inline uint32_t DualSeizureControlOf(uint32_t opc, uint32_t dpc, uint32_t timeslot) {
  const bool odd = (timeslot & 1) != 0;
  return (opc <= dpc) == odd ? CIRCUIT_CONTROLLED : CIRCUIT_NOT_CONTROLLED;
}

// Every link back to none, both lists empty.
template <class Rec>
void CircuitIdleListsClear(CircuitIdleLists& lists, Rec* table, uint32_t count) {
  lists = CircuitIdleLists{};
  for (uint32_t i = 0; i < count; ++i) table[i].IdlePrev = table[i].IdleNext = kNoIdleLink;
}

// True when the circuit stands in one of the lists.
template <class Rec>
bool CircuitIdleListHolds(const CircuitIdleLists& lists, const Rec* table, uint16_t index) {
  const Rec& r = table[index];
  return r.IdlePrev != kNoIdleLink || r.IdleNext != kNoIdleLink || lists.CtrlHead == index || lists.OtherTop == index;
}

// Unlinks the circuit wherever it stands; a circuit in no list changes
// nothing. It leaves with both links none.
template <class Rec>
void CircuitIdleListRemove(CircuitIdleLists& lists, Rec* table, uint16_t index) {
  if (!CircuitIdleListHolds(lists, table, index)) return;
  Rec& r = table[index];
  const uint16_t prev = r.IdlePrev, next = r.IdleNext;
  if (prev != kNoIdleLink) table[prev].IdleNext = next;
  if (next != kNoIdleLink) table[next].IdlePrev = prev;
  if (lists.CtrlHead == index) lists.CtrlHead = next;
  if (lists.CtrlTail == index) lists.CtrlTail = prev;
  // The stack links downwards through IdleNext: the top has no prev.
  if (lists.OtherTop == index) lists.OtherTop = next;
  r.IdlePrev = r.IdleNext = kNoIdleLink;
}

// Puts the circuit into the list its control word selects (none for 2). A
// circuit already in a list is taken out first, so it never stands twice.
template <class Rec>
void CircuitIdleListAdd(CircuitIdleLists& lists, Rec* table, uint16_t index) {
  Rec& r = table[index];
  if (r.DualSeizureControl == CIRCUIT_UNDECIDED) return;
  CircuitIdleListRemove(lists, table, index);
  if (r.DualSeizureControl == CIRCUIT_CONTROLLED) {
    r.IdlePrev = lists.CtrlTail;
    if (lists.CtrlTail != kNoIdleLink) {
      table[lists.CtrlTail].IdleNext = index;
    } else {
      lists.CtrlHead = index;
    }
    lists.CtrlTail = index;
  } else {
    r.IdleNext = lists.OtherTop;
    if (lists.OtherTop != kNoIdleLink) table[lists.OtherTop].IdlePrev = index;
    lists.OtherTop = index;
  }
}

// The first controlled circuit from the longest idle on that matches,
// unlinked; -1 none.
template <class Rec, class Match>
int32_t CircuitCtrlListTake(CircuitIdleLists& lists, Rec* table, Match match) {
  for (uint16_t i = lists.CtrlHead; i != kNoIdleLink; i = table[i].IdleNext) {
    if (!match(table[i])) continue;
    CircuitIdleListRemove(lists, table, i);
    return i;
  }
  return -1;
}

// The first other circuit from the top of the stack that matches, unlinked; -1 none.
template <class Rec, class Match>
int32_t CircuitOtherListTake(CircuitIdleLists& lists, Rec* table, Match match) {
  for (uint16_t i = lists.OtherTop; i != kNoIdleLink; i = table[i].IdleNext) {
    if (!match(table[i])) continue;
    CircuitIdleListRemove(lists, table, i);
    return i;
  }
  return -1;
}

}  // namespace vxq
