// What the board messages, the master tick and the poll thread hand to SS7
// signalling, which is not built yet. Nothing is in use until it is; the
// subsystem's own files take their place (weak stand-ins).
#pragma once

#include <cstdint>

#include "frame/board_table.h"
#include "modules/contract/hw_contract.h"

namespace vxq {

// TUP, ISUP and SCCP in use (set at start-up by SS7)
extern uint32_t TupInUse;
extern uint32_t IsupInUse;
extern uint32_t SccpInUse;

void OnBoardSs7LinkMsg(BoardRecord& board, BoardMsg& msg);
void TupOnTimer();
void IsupOnTimer();
void SccpToMtpPump();
void Ss7ClientOnTimer();

}  // namespace vxq
