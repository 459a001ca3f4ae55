// The SS7 client: the library's side of the external SS7 server, which runs
// MTP2 and MTP3. This header holds the [SS7] settings, the server, link and
// destination records with their queues, the transport module's binding,
// and the operations of the client's life: start, the send path of every
// user part (Ss7QueueMsu), the board's signalling-link messages, the checks
// of the SS7 exports, the exit handshake and the stop. All of it is guarded
// by Ss7Lock (recursive); the event handler and the send scheduling are in
// ss7_handler.h.
#pragma once

#include <cstdint>
#include <span>

#include "e1/pcm/pcm_link_table.h"
#include "frame/events/app_events.h"
#include "frame/queues/msg_fifo.h"
#include "frame/queues/ring_buffer.h"
#include "modules/contract/hw_contract.h"
#include "modules/contract/ss7client_contract.h"

namespace vxq {

struct BoardRecord;

inline constexpr uint32_t kMaxSs7Links = 768;
inline constexpr uint32_t kMaxDpc = 48;
inline constexpr uint32_t kSs7Servers = 2;
inline constexpr uint8_t kMasterServer = 0;
inline constexpr uint8_t kSlaveServer = 1;
inline constexpr uint16_t kMaxMsuLength = 273;  // without its SIO; 274 with it
inline constexpr uint16_t kL2StatusBytes = 14;
inline constexpr uint8_t kInitialBoardCredit = 24;

// Ss7ServerRecord::State.
enum Ss7ServerState : uint8_t {
  S_CONNECTED = 0,
  S_DISCONNECTED = 1,
  S_ACTIVE = 2,
};

// [SS7] flags.
extern uint32_t AutoHandleTup;
extern uint32_t AutoHandleIsup;
extern uint32_t GetMsuOnAutoHandle;
extern uint32_t DebugViewSs7ClientProc;
extern uint32_t AutoHandleTcap;
extern uint32_t AutoHandleSccp;
extern uint32_t UseTcpIp;
extern uint32_t UseSctp;
extern uint32_t AppHandleMtp2Msu;

struct Ss7ServerRecord {
  uint8_t ServerIndex;
  uint32_t InService;  // carries the traffic
  uint8_t State;       // Ss7ServerState
};

// The last link status record taken from the board, with its 5-byte head.
struct PendingL2StatusRecord {
  uint8_t Record[kRecordHeadSize + kL2StatusBytes];
  uint32_t Valid;
};

struct Ss7LinkRecord {
  uint8_t PcmIndex;
  uint32_t LinkReady;
  uint32_t L2SendEnabled;
  RingBuffer* pQ_L2Status;
  RingBuffer* Q_L2Cho;
  RingBuffer* Q_L2R;
  uint8_t BoardSendCredit;
  MsgFifo Q_C2T;
  uint32_t Q_C2TCreated;
  uint8_t LastL2Status[kL2StatusBytes];  // bytes 12..13: the link's state word
  uint32_t StopPending;
  uint8_t ChoAckCount, RcvAckCount, StatusAckCount;
  PendingL2StatusRecord PendingL2Status;
  MsgFifo Q_C2R;
  uint32_t Q_C2RCreated;
};

struct DpcRecord {
  uint8_t Dpc[3];  // low byte first
  uint32_t DpcValue;
  uint32_t RouteAvailable;
  uint32_t L4SendEnabled;
  MsgFifo Q_C4T;
  uint32_t Q_C4TCreated;
  uint32_t LoggedMtp3State;
  uint8_t Opc[3];
  uint32_t OpcValue;
  EventOutputSetting Mtp3EventSetting;  // E_CHG_Mtp3State of this destination
};

// Client state.
extern Ss7ServerRecord Ss7Servers[kSs7Servers];
extern Ss7LinkRecord Ss7LinkTable[kMaxSs7Links];
extern uint32_t Ss7LinkCount;
extern uint32_t Mtp3SendEnabled[kMaxSs7Links];
extern DpcRecord DpcList[kMaxDpc];
extern uint32_t DpcListCount;  // DpcCount
extern Ss7ServerAddress Ss7ServerAddr[kSs7Servers];
extern Ss7ServerAddress Ss7LocalAddr;
extern uint32_t Ss7Configured;
extern uint32_t Ss7OpsEnabled;
extern uint32_t Ss7TwoServers;
extern uint32_t Ss7ServerIsLocal;
extern uint16_t Ss7FreeSendItems[kSs7Servers];
extern uint32_t Ss7SendEnabled;
extern int32_t Ss7SwitchOwner;
extern uint32_t Ss7ClientExitState;
extern uint8_t Ss7NetworkIndicator;
extern uint32_t Ss7PcLength;
extern uint32_t Mtp2StatusTable[kMaxSs7Links];
extern uint32_t Mtp2StatusCount;
extern int32_t Mtp2StatusLogged[kMaxSs7Links];
extern uint8_t LastTupMsu[kMaxMsuLength + 1];
extern uint16_t LastTupMsuLength;
extern MsgFifo Q_C4R;
extern MsgFifo Q_C4SysCmd[kSs7Servers];

// The transport module's six functions, bound by LoadSs7ClientModule.
struct Ss7TransportFunctions {
#define VXQ_SS7_FN_SLOT(name) Ss7Fn_##name name;
  SS7CLIENT_FUNCTIONS(VXQ_SS7_FN_SLOT)
#undef VXQ_SS7_FN_SLOT
};
extern Ss7TransportFunctions Ss7Transport;

// The module files of the two forms; null gives back the built-in names
// (tests load the failure-path variants this way).
void SetSs7ClientModuleFiles(const char* networkForm, const char* sharedMemoryForm);

// Configuration and life.
uint32_t ReadSs7Config(const char* file);
uint32_t HasSs7Pcm();
uint32_t StartSs7Client(const char* file);
// StartSs7Client over another PCM table (tests of the link limit).
uint32_t StartSs7ClientOver(const char* file, std::span<PcmLinkRecord> pcms);
// Steps of the start after [SS7] was read: the queues and the link records
// over the PCMs (start state cleared first by StartSs7Client). 1, or 0 with
// the text set; what was made stays for StopSs7Client.
uint32_t Ss7BuildClient(std::span<PcmLinkRecord> pcms);
uint32_t LoadSs7ClientModule(const char* file, char* errText);
void FreeSs7ClientModule();
uint32_t CheckTransportVersion(uint16_t a, uint16_t b, uint16_t c, uint16_t d, char* errText);
uint32_t BuildSs7LinkRecords(std::span<PcmLinkRecord> pcms);
void EnableSs7Ops();
void DisableSs7Ops();
uint32_t CloseSs7Client();
uint32_t IsSs7ClientClosed();
void StopSs7Client();
void FreeQ_C4T();

// Checks of the SS7 exports and circuit operations: 1, or 0 with the last
// error set and the thread's API line finished.
uint32_t CheckSs7Open();
uint32_t CheckDpcIndex(int32_t index);
uint32_t CheckDpcRoute(uint32_t pcm);

// The one send path of TUP, ISUP, SCCP and the application: 1 queued, 0 full
// (code 6). The caller holds Ss7Lock and knows the index names a queue.
uint32_t Ss7QueueMsu(uint16_t length, const uint8_t* msu, uint32_t dpcIndex);

// The client poll of the board poll thread (under Ss7Lock).
void Ss7ClientOnTimer();
// Board messages 20..23.
void OnBoardSs7LinkMsg(BoardRecord& board, BoardMsg& msg);
void Ss7OnBoardStop(uint32_t board);
void Ss7OnBoardStart(uint32_t board);

// The link record of a local PCM, or null.
Ss7LinkRecord* Ss7LinkOfPcm(uint32_t pcm);

struct EventOutputSetting;
// Hands the board's SS7 links over
// before the board stops (Ss7OnBoardStop for a link whose timeslot 16 is not
// in use, else TupOnBoardStop when TUP runs); 1 when the SS7 server needs time.
uint32_t BoardSs7LinksStop(uint32_t board);
int32_t DpcCount();
EventOutputSetting* DpcEventSetting(int32_t index);
// SS7 links the client has in use.
int32_t Ss7LinksInUse();
// TUP, ISUP and SCCP in use (set when the client starts).
extern uint32_t TupInUse;
extern uint32_t IsupInUse;
extern uint32_t SccpInUse;

}  // namespace vxq
