// What start-up and the close need of digital station tapping, which is not
// built yet: no tapped channel is set up and no decoder module loaded. The
// subsystem's own files replace these.
#pragma once

#include <cstdint>

#include "modules/contract/hw_contract.h"

namespace vxq {

// The application's raw-data and bit-flow recording callbacks.
extern HwOpaqueFun RecRawDataCallback;
extern HwOpaqueFun RecBitFlowCallback;

uint32_t InitWqnChannels();
void UnloadWqnDecoder();

}  // namespace vxq
