// Bus slots and bus links: every bus-capable channel's own slot, the two
// lists of who hears a channel and whom it hears, the one link between a
// talker and a listener made and broken under BusLinkLock, and the small
// checks every switching export runs. Conference groups and virtual
// channels use the same block, lock and checks.
//
// Slot n is timeslot n % 32 of stream n / 32, 0..4095; slots below
// 2 x TotalAppCh belong to the channels (a recording line's play slot is
// its BusSlot + TotalAppCh).
//
// Locks: only AddBusListener and RemoveBusListener take BusLinkLock; the
// checks and other readers use the lists without it. BusLinkLock is taken
// after RecMemBlockLock and RecFileLock and never with the conference lock.
#pragma once

#include <cstdint>

#include "frame/tables/channel_record.h"
#include "platform/sync.h"

namespace vxq {

inline constexpr int32_t kBusSlotCount = 4096;
inline constexpr int32_t kSlotsPerStream = 32;
inline constexpr uint16_t kErrBusLink = 11;  // a link or unlink in the hardware layer failed
inline constexpr uint32_t kSoftFaxQuery = 61;   // HwQuery: the soft-fax channel keeps the peer's canceller
inline constexpr uint32_t kNothingSaved = 100;  // FaxRecord.SavedOption9

// Entries of each bus list ([SystemConfig] ConfMaxListener, read with the
// conference settings; at most ConfMaxListener - 1 are used).
extern uint16_t ConfMaxListener;
extern plat::CriticalSection BusLinkLock;

// Numbers the slots and fills every usable board's blocks; start-up.
void InitBusLinkBlocks();
// The end of the bus links (the close path, or a start-up failing after
// InitBusLinkBlocks); the lists go with the channel records.
void CloseBusLink();
// Hot plug of a board: the channel slots of all usable boards numbered
// again, every list emptied, only that board's channels linked to their
// slots again, and the DSP slots asked again.
void RenumberBusSlots(uint32_t board);

uint32_t SetBusLinkVolume(ChannelRecord* ch, int32_t volume);
// The hardware step of one link (unless the pair joins by record and play)
// and its bookkeeping: 1 linked, 0 with the last error set and logged.
uint32_t AddBusListener(ChannelRecord* talker, ChannelRecord* listener);
uint32_t RemoveBusListener(ChannelRecord* talker, ChannelRecord* listener);
// The pair cannot be joined over the bus: the talker is recorded and the
// listener plays it.
bool UsesRecordPlayPath(const ChannelRecord* talker, const ChannelRecord* listener);

// A clear's way past a pair that cannot be unlinked: the last entry of the
// channel's listener (heard) list leaves it, and the partner's entry its
// list; a partner that is no usable channel (null) has no list to change.
void DropBusListener(ChannelRecord* talker, ChannelRecord* listener);
void DropBusHeard(ChannelRecord* listener, ChannelRecord* talker);

// The channel's lists; read without the lock.
int32_t FirstListener(const ChannelRecord* talker);  // -1 none
bool ListHolds(const int32_t* list, int32_t count, int32_t appCh);

// Checks. Each failing one sets the last error and writes the error line
// of the calling thread's log line while API logging is on.
uint32_t CheckBusOp(ChannelRecord* ch);
uint32_t CheckRecCh(ChannelRecord* ch);
uint32_t CheckBusLinkVolume(int32_t volume);
uint32_t CheckListenerFree(ChannelRecord* listener);
uint32_t CheckNotListener(ChannelRecord* talker, ChannelRecord* listener);
uint32_t CheckIsListener(ChannelRecord* talker, ChannelRecord* listener);
uint32_t CheckIsListening(ChannelRecord* talker, ChannelRecord* listener);
uint32_t IsReservedBusSlot(int32_t slot);
uint32_t IsValidBusSlot(int32_t slot);
// No last error: the callers return -1 with the last error as it was.
uint32_t CheckLinkToBusSlot(int32_t slot);

// Conference membership as the bus checks need it (conf_group.cpp).
int32_t ConfGroupIdOf(const ChannelRecord* ch);  // -1 in no group
// TqmClearChBusLink's conference exit, ConfLock taken and released inside:
// 1 done or nothing to do, 0 failed (last error set).
uint32_t LeaveConfForClear(ChannelRecord* ch);

struct ChannelRecord;
// Bus links: the channel hears the application channel (its list of
// channels heard holds it).
bool HearsChannel(const ChannelRecord* ch, int32_t appCh);

}  // namespace vxq
