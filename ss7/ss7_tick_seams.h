// What the board messages, the master tick and the poll thread hand to SS7
// signalling: the client's poll and board messages (ss7/client) and the
// ticks of TUP, ISUP and SCCP, which are not built yet (weak stand-ins that
// note their calls; the user parts' own files take their place).
#pragma once

#include <cstdint>

#include "frame/board_table.h"
#include "modules/contract/hw_contract.h"
#include "ss7/client/ss7_handler.h"

namespace vxq {

// TUP, ISUP and SCCP in use (set at start-up by SS7)
extern uint32_t TupInUse;
extern uint32_t IsupInUse;
extern uint32_t SccpInUse;

void TupOnTimer();
void IsupOnTimer();
void SccpToMtpPump();

}  // namespace vxq
