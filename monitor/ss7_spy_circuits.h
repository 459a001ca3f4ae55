// What the ISUP and TUP monitors share: the monitored circuit an MSU names
// (through the link set's CIC-PCM lists or the CIC map) and the state change
// of a circuit's direction channel.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vxq {

struct ChannelRecord;
struct SpyPcmRecord;
struct SpyTimeslotRecord;

enum Ss7SpyUserPart : uint32_t { SS7_SPY_TUP = 0, SS7_SPY_ISUP = 1 };

// The circuit an MSU names: its trunk, the trunk's reference PCM, the
// timeslot (CIC bits 0..4), f (0 when the MSU travelled in Ch0's direction)
// and the slot, null when the timeslot carries no monitored circuit.
struct Ss7SpyCircuit {
  SpyPcmRecord* Trunk = nullptr;
  int32_t RefPcm = -1;
  uint32_t Timeslot = 0;
  uint8_t F = 0;
  SpyTimeslotRecord* Slot = nullptr;
};

// Through the link set of the link PCM (FindIsupCicPcm / FindTupCicPcm);
// false: the CIC-PCM is on none of the set's lists.
bool LocateSs7SpyCircuitByLink(uint32_t linkPcm, const uint8_t* msu, uint32_t length, uint32_t part,
                               Ss7SpyCircuit* out);
// Through the CIC map; false: no entry, or one naming a PCM outside the
// table or of no monitored trunk.
bool LocateSs7SpyCircuitByMap(const uint8_t* msu, uint32_t length, uint32_t part, Ss7SpyCircuit* out);
// The slot of a timeslot of a trunk whose reference PCM is pcm: timeslot - 1
// on a 31-channel PCM, else around the signalling timeslot; -1 none.
int32_t Ss7SpySlotOfTimeslot(int32_t pcm, uint32_t timeslot);
// The slots a group message's range covers from the circuit's timeslot on
// (the range capped at 29), those with both channels, in order: their count.
inline constexpr uint32_t kSs7SpyGroupMax = 30;
uint32_t Ss7SpyGroupSlots(const Ss7SpyCircuit& c, uint32_t range, SpyTimeslotRecord* (&out)[kSs7SpyGroupMax]);
// The state change of a direction channel (ActiveCh, DTMF buffers, tone
// analysis and DTMF reception in and out of 3), the same for ISUP and TUP.
void SetSs7SpyChState(ChannelRecord* ch, uint16_t state);
// Every slot of every trunk on the set's ISUP or TUP list through f(ch):
// 23 slots when the board of the trunk's first PCM has T1 links, else 30.
void ForEachSs7SpySetChannel(uint32_t linkSet, uint32_t part, void (*f)(ChannelRecord*));

// Appends count BCD signals from p (low nibble first) to a number field,
// each value plus '0' (with digitsOnly, only the values 0..9); the field
// takes max at most.
template <size_t N, class Len>
void AppendSs7SpyDigits(char (&field)[N], Len& len, const uint8_t* p, uint32_t count, uint32_t max, bool digitsOnly) {
  for (uint32_t i = 0; i < count && uint32_t(len) < max && uint32_t(len) < N; ++i) {
    const uint8_t v = (i & 1) == 0 ? (p[i / 2] & 0x0F) : (p[i / 2] >> 4);
    if (!digitsOnly || v <= 9) field[len++] = char('0' + v);
  }
}

}  // namespace vxq
