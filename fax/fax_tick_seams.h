// The soft-fax step of the board tick and the [Fax] switch of the fax-state
// event, while the fax engine is not built. Weak stand-ins: the engine's
// own files win.
#pragma once

#include <cstdint>

#include "frame/channel_record.h"

namespace vxq {

// [Fax] FaxStateEvn: board message 32 also posts event 4.
extern uint32_t FaxStateEvn;

void FaxEngineStep(ChannelRecord* ch);

}  // namespace vxq
