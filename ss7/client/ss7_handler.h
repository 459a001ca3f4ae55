// The protocol between the SS7 client and the SS7 server as the library sees
// it: the message codes, the handler the transport module calls, the
// connection to each server with its switch-over, the routing of received
// MSUs by service indicator, and the send scheduling of the periodic event.
#pragma once

#include <cstdint>

#include "ss7/client/ss7_client.h"

namespace vxq {

// Server message codes (Ss7MsgName gives their names).
enum Ss7MsgCode : uint8_t {
  MTP3_CmdFromL3ToL2 = 0,
  MTP3_MsuFromL3ToL2 = 1,
  MTP3_L3ToL4Msu = 2,
  CLIENT_TqmReady = 3,
  CLIENT_TqmExit = 4,
  CLIENT_MsuFromL4ToL3 = 5,
  SS7LNK_LinkReady = 6,
  SS7LNK_LinkExit = 7,
  SS7LNK_Ss7LinkSync = 8,
  SS7LNK_EnableMtp3SendL2Msu = 9,
  SS7LNK_DisableMtp3SendL2Msu = 10,
  SS7LNK_L2ToL3ChoMSU = 11,
  SS7LNK_L2ToL3RcvMSU = 12,
  SS7LNK_L2StatusToL3 = 13,
  GW_Switch = 20,
  GW_EmrgSwitch = 21,
  SS7_GiveTraffic = 24,
  SS7_TakeTraffic = 25,
  SS7_OutOfService = 26,
  GW_SwitchAck = 27,
  SERVER_TqmReadyAck = 35,
  SERVER_TqmExitAck = 36,
  SERVER_DpcOpc = 37,
  SERVER_TUPCicPcmNo = 38,
  SERVER_DisableClientTcpipSend = 39,
  SERVER_EnableClientTcpipSend = 40,
  SERVER_DisableL4SendMsu = 41,
  SERVER_EnableL4SendMsu = 42,
  SERVER_MTP3OK = 43,
  SERVER_MTP3Unusuable = 44,
  SERVER_DisableL2SendMsu = 45,
  SERVER_EnableL2SendMsu = 46,
  SERVER_LinkReadyAck = 47,
  SERVER_Close = 48,
  SERVER_CloseAck = 49,
  SERVER_LinkLogoutAck = 52,
  SS7_RejectTupCicPcm = 53,
  SS7_Ignored54 = 54,
  SS7_TrafficNotTaken = 55,
  SS7_SwitchGrantAsk = 56,
  SS7_SwitchGranted = 57,
  SS7_SwitchRefused = 58,
  SS7_SwitchRelease = 59,
  SS7_ClientHello = 60,
  SS7_LivenessQuery = 61,
  SS7_LivenessAnswer = 62,
  SS7_IsupCicBase = 63,
  SS7_RejectIsupCicBase = 64,
  SS7_PcLength = 65,
  SS7_Mtp2Status = 67,
  SS7_Mtp2StatusCount = 68,
};

// Handler events.
enum Ss7HandlerEvent : uint16_t {
  SS7_EV_CONNECTED = 0,
  SS7_EV_LOST = 1,
  SS7_EV_MESSAGE = 2,
  SS7_EV_TIMER = 3,
  E_APP_CloseClient = 11,
  E_APP_StopBoard = 12,
  E_APP_StartBoard = 13,
  SS7_EV_LINK_SYNC = 14,
};

// Events the client gives the TUP and ISUP PCM machines.
inline constexpr uint16_t E_TUPPCM_SyncLos = 287;
inline constexpr uint16_t E_TUPPCM_Sync = 288;
inline constexpr uint16_t E_TUP_Ss7Lost = 289;
inline constexpr uint16_t E_ISUPPCM_Ss7Lost = 270;

// The handler the transport module calls (through TcpClientOnTimer8ms) and
// the client's own callers call under Ss7Lock. Events 0..2 from the module
// (msg and, for event 2, its length in arg), 3 the periodic send, 11..13 the
// application's, 14 a link's synchronisation (link index in arg). 1 always.
int32_t Ss7EvtHandler(uint16_t event, uint8_t server, uint32_t ignored, const uint8_t* msg, int32_t arg);

// Queues a 3-byte system command for the server; 1 always (a full queue
// loses it).
uint32_t Ss7SendCmd(uint8_t server, uint8_t code, uint8_t link, uint8_t param);
// The message's name, or "?#%u"; written into text (at least 48 bytes).
const char* Ss7MsgName(uint8_t code, char* text);
// The handler event's name for traces.
const char* Ss7EventName(uint16_t event);

// The shortest message of each received code that the handler reads; 0 for
// codes it does not take. A message is checked against this, its MSU length
// and the tables before anything is done with it.
uint16_t Ss7MinMsgLength(uint8_t code);
// 1 when the message may be handled; else the always-trace is written.
uint32_t CheckServerMsg(uint8_t server, const uint8_t* msg, uint32_t length);

// Send scheduling (the periodic event 3 and its immediate sends). Each
// returns 1 with send items left, 0 once the server's window is used up.
uint32_t Ss7PeriodicSend(uint8_t server);
uint32_t CheckTcpipSendbuf(uint8_t server);
uint32_t PumpSysCmdQueue(uint8_t server);
uint32_t PumpL2StatusToServer(uint8_t server);
uint32_t PumpLinkMsusToServer(uint8_t server, uint32_t kind);
uint32_t PumpDpcQueuesToServer(uint8_t server);
uint32_t SendLinkSyncAll(uint8_t server);
uint32_t ResendL2Status(uint8_t server);
uint32_t SendLinkSync(uint8_t server, uint32_t link);
uint32_t PumpLinkMsusToBoard();
uint32_t CheckMtp3SendFlowControl(uint8_t server);

// Sends one message to the server now through the module (one send item);
// non-zero when the module took it.
int32_t Ss7SendNow(uint8_t server, uint16_t length, const uint8_t* msg);
// A board command to the board and link number of a local PCM.
int32_t Ss7LinkBoardCmd(uint32_t pcm, uint8_t cmd, uint16_t length, const void* data);

// The pause between the first message of a new connection and the ready
// message, in milliseconds (10; the fuzz target sets 0).
extern uint32_t Ss7HelloPauseMs;

// Traces: to the debugger output, always or with DebugViewSs7ClientProc.
void Ss7Trace(bool always, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

}  // namespace vxq
