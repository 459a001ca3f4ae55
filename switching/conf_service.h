// The conference service of the master tick and its speaker selection.
#pragma once

#include <cstdint>

#include "switching/conf_group.h"

namespace vxq {

// One pass over the group's members in list order: their silent ticks
// counted, their speaking marks cleared, and what the selection needs of
// each written into views (room for TotalMember). Returns the views filled.
uint32_t ViewConfMembers(ConfGroupRecord& g, ConfMemberView* views);
// The group's speaking list for this tick from the views: up to
// MaxSpeaking entries (mixer identity, LinkVolume) in ModeOrder; members,
// when not null, gets the member id of each entry. Returns the entry count.
uint32_t BuildSpeakingList(const ConfGroupRecord& g, const ConfMemberView* views, uint32_t count,
                           ConfSpeakerEntry* list, uint32_t* members);
// One service tick of one group (the caller holds ConfLock).
void ServiceConfGroup(ConfGroupRecord& g, uint32_t id);
// Every registered group in service; takes ConfLock.
void ConfService();

}  // namespace vxq
