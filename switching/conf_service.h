// The conference service of the master tick and its speaker selection.
#pragma once

#include <cstdint>

#include "switching/conf_group.h"

namespace vxq {

// The group's speaking list for this tick: up to MaxSpeaking entries
// (mixer identity, the speaker's LinkVolume) in ModeOrder; members, when
// not null, gets the member id of each entry. Returns the entry count.
uint32_t BuildSpeakingList(const ConfGroupRecord& g, ConfSpeakerEntry* list, uint32_t* members);
// One service tick of one group (the caller holds ConfLock).
void ServiceConfGroup(ConfGroupRecord& g, uint32_t id);
// Every registered group in service; takes ConfLock.
void ConfService();

}  // namespace vxq
