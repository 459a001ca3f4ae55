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

// A second SS7 server is configured ([SS7] SecondServerIP): the client's
// events go to both servers.
extern uint32_t Ss7TwoServers;
// The SS7 client's event handler (server 0 master, 1 slave); 1 always. The
// stand-in notes (server, argument, event) as (board, channel, value).
int32_t Ss7EvtHandler(uint16_t event, uint8_t server, uint32_t ignored, const void* msg, int32_t arg);

}  // namespace vxq
