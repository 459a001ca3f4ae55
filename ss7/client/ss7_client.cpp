// The SS7 client's life: its records and queues, the transport module's
// binding and version check, start with the undo of a failing step, the
// exit handshake and the stop; the one send path of the user parts, the
// boards' signalling-link messages, board stop and start, and the checks of
// the SS7 exports.
#include "ss7/client/ss7_client.h"

#include <dlfcn.h>

#include <cstring>
#include <mutex>
#include <string>

#include "board/board_commands.h"
#include "board/hw_binding.h"
#include "frame/api/last_error.h"
#include "frame/events/app_events.h"
#include "frame/life/driver_start.h"
#include "frame/life/module_search.h"
#include "frame/logs/api_log.h"
#include "frame/logs/log_mode.h"
#include "frame/tables/board_table.h"
#include "frame/tables/shared_word.h"
#include "platform/format.h"
#include "ss7/client/ss7_handler.h"
#include "ss7/tup/tup_codec.h"
#include "ss7/tup/tup_dispatch.h"
#include "ss7/tup/tup_group.h"
#include "ss7/tup/tup_tables.h"

namespace vxq {

uint32_t TupInUse = 0;
uint32_t IsupInUse = 0;
uint32_t SccpInUse = 0;

Ss7ServerRecord Ss7Servers[kSs7Servers];
Ss7LinkRecord Ss7LinkTable[kMaxSs7Links];
uint32_t Ss7LinkCount = 0;
uint32_t Mtp3SendEnabled[kMaxSs7Links];
DpcRecord DpcList[kMaxDpc];
uint32_t DpcListCount = 0;
Ss7ServerAddress Ss7ServerAddr[kSs7Servers];
Ss7ServerAddress Ss7LocalAddr;
uint32_t Ss7Configured = 0;
uint32_t Ss7OpsEnabled = 0;
uint32_t Ss7TwoServers = 0;
uint32_t Ss7ServerIsLocal = 0;
uint16_t Ss7FreeSendItems[kSs7Servers];
uint32_t Ss7SendEnabled = 0;
int32_t Ss7SwitchOwner = -1;
uint32_t Ss7ClientExitState = 0;
uint8_t Ss7NetworkIndicator = 0;
uint32_t Ss7PcLength = 24;
uint32_t Mtp2StatusTable[kMaxSs7Links];
uint32_t Mtp2StatusCount = 0;
int32_t Mtp2StatusLogged[kMaxSs7Links];
uint8_t LastTupMsu[kMaxMsuLength + 1];
uint16_t LastTupMsuLength = 0;
MsgFifo Q_C4R;
MsgFifo Q_C4SysCmd[kSs7Servers];
Ss7TransportFunctions Ss7Transport{};

namespace {

constexpr uint32_t kRingL2StatusBytes = 456;
constexpr uint32_t kRingLinkMsuBytes = 3288;
constexpr uint8_t kLinkCredit = 20, kLinkRcvMsu = 21, kLinkChoMsu = 22, kLinkStatus = 23;

// Start, close and the tests' file choice run on one thread at a time.
std::mutex g_fileMu;
std::string g_files[2] = {SS7CLIENT_NET_MODULE_FILE, SS7CLIENT_SHM_MODULE_FILE};

void* g_module = nullptr;
bool g_moduleLoaded = false;
bool g_clientStarted = false;
bool g_q4rCreated = false;
bool g_sysCmdCreated[kSs7Servers] = {};

void ResetLink(Ss7LinkRecord& l) {
  l.PcmIndex = 0;
  l.LinkReady = 0;
  l.L2SendEnabled = 0;
  l.pQ_L2Status = l.Q_L2Cho = l.Q_L2R = nullptr;
  l.BoardSendCredit = kInitialBoardCredit;
  l.Q_C2TCreated = l.Q_C2RCreated = 0;
  std::memset(l.LastL2Status, 0, sizeof l.LastL2Status);
  l.StopPending = 0;
  l.ChoAckCount = l.RcvAckCount = l.StatusAckCount = 0;
  l.PendingL2Status.Valid = 0;
}

void ResetDpc(DpcRecord& d) {
  std::memset(d.Dpc, 0, sizeof d.Dpc);
  d.DpcValue = 0;
  d.L4SendEnabled = 0;
  d.Q_C4TCreated = 0;
}

// Creates a queue and records whether it exists; false with the text set.
bool MakeFifo(MsgFifo& q, uint32_t& created, uint16_t entries, uint16_t bytes, uint16_t item, const char* name,
              const char* failText) {
  created = FifoCreate(&q, entries, bytes, item, name) != 0 ? 1 : 0;
  if (created == 0) SetLastError(ERR_CONFIG, "%s", failText);
  return created != 0;
}

bool MakeRing(RingBuffer*& ring, const char* fmt, uint32_t link, uint32_t bytes) {
  char name[32];
  plat::FormatText(name, sizeof name, fmt, int(link));
  char text[kLastErrMsgSize] = {};
  ring = RingBufCreate(name, long(bytes), text, sizeof text);
  if (ring == nullptr) SetLastError(ERR_CONFIG, "%s", text);
  return ring != nullptr;
}

bool BoardOfPcmIs(uint32_t pcm, uint32_t board) {
  const PcmLinkRecord* r = PcmAt(int32_t(pcm));
  return r != nullptr && r->Board == int32_t(board);
}

void ClientStartState() {
  g_moduleLoaded = false;
  g_clientStarted = false;
  DpcListCount = 0;
  for (DpcRecord& d : DpcList) ResetDpc(d);
  Mtp2StatusCount = 0;
  for (uint32_t i = 0; i < kMaxSs7Links; ++i) {
    Mtp2StatusTable[i] = 0;
    Mtp2StatusLogged[i] = -100;
  }
  Ss7SendEnabled = 0;
  Ss7SwitchOwner = -1;
  Ss7ClientExitState = 0;
  Ss7NetworkIndicator = 0;
  Ss7PcLength = 24;
  Ss7FreeSendItems[0] = Ss7FreeSendItems[1] = 0;
  LastTupMsuLength = 0;
}

}  // namespace

void SetSs7ClientModuleFiles(const char* networkForm, const char* sharedMemoryForm) {
  std::lock_guard<std::mutex> lk(g_fileMu);
  g_files[0] = networkForm != nullptr ? networkForm : SS7CLIENT_NET_MODULE_FILE;
  g_files[1] = sharedMemoryForm != nullptr ? sharedMemoryForm : SS7CLIENT_SHM_MODULE_FILE;
}

uint32_t CheckTransportVersion(uint16_t a, uint16_t b, uint16_t c, uint16_t d, char* errText) {
  if (a > SS7CLIENT_MIN_VERSION_MAJOR || (a == SS7CLIENT_MIN_VERSION_MAJOR && b >= SS7CLIENT_MIN_VERSION_MINOR)) {
    return 1;
  }
  plat::FormatText(errText, kLastErrMsgSize, "Dll Version %d.%d.%d.%d less than 3.4.0.0, please use the newer Dll file",
                   a, b, c, d);
  return 0;
}

uint32_t LoadSs7ClientModule(const char* file, char* errText) {
  g_module = OpenDriverModule(file);
  if (g_module == nullptr) {
    plat::FormatText(errText, kLastErrMsgSize, "Loading SS7 module '%s' failed!", file);
    return 0;
  }
  Ss7TransportFunctions bound{};
  auto Miss = [&](const char* fmt, const char* name) {
    plat::FormatText(errText, kLastErrMsgSize, fmt, name, file);
    dlclose(g_module);
    g_module = nullptr;
    return 0u;
  };
  // The first two misses have texts of their own; the rest share one.
  const char* const kStartText = "Loading SS7 module failed: \"%s()\" not found! DLL=%s!";
  const char* const kOtherText = "China No.7 control module boot failed\xef\xbc\x9a: \"%s()\" not found! DLL=%s!";
  int slot = 0;
#define VXQ_SS7_BIND(name)                                                            \
  bound.name = reinterpret_cast<Ss7Fn_##name>(dlsym(g_module, #name));                \
  if (bound.name == nullptr) return Miss(slot < 2 ? kStartText : kOtherText, #name); \
  ++slot;
  SS7CLIENT_FUNCTIONS(VXQ_SS7_BIND)
#undef VXQ_SS7_BIND
  uint16_t v[4] = {};
  bound.GetTcpclntVersion(&v[0], &v[1], &v[2], &v[3]);
  if (CheckTransportVersion(v[0], v[1], v[2], v[3], errText) == 0) {
    dlclose(g_module);
    g_module = nullptr;
    return 0;
  }
  Ss7Transport = bound;
  return 1;
}

void FreeSs7ClientModule() {
  Ss7Transport = Ss7TransportFunctions{};
  if (g_module != nullptr) dlclose(g_module);
  g_module = nullptr;
}

uint32_t BuildSs7LinkRecords(std::span<PcmLinkRecord> pcms) {
  uint32_t count = 0;
  for (size_t pcm = 0; pcm < pcms.size(); ++pcm) {
    PcmLinkRecord& r = pcms[pcm];
    if (r.InUse != 1 || r.PcmSignalingMode != PCM_SS7 || r.Ts16UseMode != 0) continue;
    if (count < kMaxSs7Links) {
      Ss7LinkRecord& l = Ss7LinkTable[count];
      ResetLink(l);
      l.PcmIndex = uint8_t(pcm);
      Mtp3SendEnabled[count] = 1;
      r.Ss7LinkIndex = count;
    }
    ++count;
  }
  Ss7LinkCount = count < kMaxSs7Links ? count : kMaxSs7Links;
  Ss7SendEnabled = 1;
  return count;
}

uint32_t Ss7BuildClient(std::span<PcmLinkRecord> pcms) {
  uint32_t created = 0;
  if (!MakeFifo(Q_C4R, created, 2000, 40960, 478, "Q_C4R", "can not allocate memory for SS7 UP-MSU-QUEUE!")) return 0;
  g_q4rCreated = true;
  constexpr char kSysCmdText[] = "can not allocate memory for SS7 TQM-command queue!";
  if (!MakeFifo(Q_C4SysCmd[0], created, 600, 3600, 22, "Q_C4SysCmd[MASTER]", kSysCmdText)) return 0;
  g_sysCmdCreated[0] = true;
  if (Ss7TwoServers != 0) {
    if (!MakeFifo(Q_C4SysCmd[1], created, 600, 2400, 7, "Q_C4SysCmd[SLAVE]", kSysCmdText)) return 0;
    g_sysCmdCreated[1] = true;
  }
  const uint32_t links = BuildSs7LinkRecords(pcms);
  if (links > kMaxSs7Links) {
    SetLastError(ERR_CONFIG, "Total SS7-LINK(=%d) out of range", int(links));
    return 0;
  }
  constexpr char kC2Text[] = "can not allocate memory for SS7 C2 queue!";
  for (uint32_t n = 0; n < Ss7LinkCount; ++n) {
    Ss7LinkRecord& l = Ss7LinkTable[n];
    char name[kFifoNameSize];
    plat::FormatText(name, sizeof name, "Q_C2T[%d]", int(n));
    if (!MakeFifo(l.Q_C2T, l.Q_C2TCreated, 2184, 32768, 274, name, kC2Text)) return 0;
    plat::FormatText(name, sizeof name, "Q_C2R[%d]", int(n));
    if (!MakeFifo(l.Q_C2R, l.Q_C2RCreated, 3276, 32768, 274, name, kC2Text)) return 0;
    if (!MakeRing(l.pQ_L2Status, "pQ_L2Status[%d]", n, kRingL2StatusBytes) ||
        !MakeRing(l.Q_L2R, "Q_L2R[%d]", n, kRingLinkMsuBytes) ||
        !MakeRing(l.Q_L2Cho, "Q_L2Cho[%d]", n, kRingLinkMsuBytes)) {
      return 0;
    }
  }
  Ss7Configured = 1;
  return 1;
}

uint32_t StartSs7Client(const char* file) {
  return StartSs7ClientOver(file, std::span<PcmLinkRecord>(PcmLinkTable, size_t(TotalPcm > 0 ? TotalPcm : 0)));
}

uint32_t StartSs7ClientOver(const char* file, std::span<PcmLinkRecord> pcms) {
  ClientStartState();
  Ss7LinkCount = 0;
  if (ReadSs7Config(file) == 0) return 0;
  auto Fail = [] {
    StopSs7Client();
    return 0u;
  };
  if (Ss7BuildClient(pcms) == 0) return Fail();
  const bool shared = Ss7TwoServers == 0 && Ss7ServerIsLocal != 0;
  std::string moduleFile;
  {
    std::lock_guard<std::mutex> lk(g_fileMu);
    moduleFile = g_files[shared ? 1 : 0];
  }
  char text[kLastErrMsgSize] = {};
  if (LoadSs7ClientModule(moduleFile.c_str(), text) == 0) {
    SetLastError(ERR_CONFIG, "%s", text);
    return Fail();
  }
  g_moduleLoaded = true;
  const uint32_t value = shared ? Ss7LocalAddr.Number : DebugViewSs7ClientProc;
  if (Ss7Transport.StartTcpClient(&Ss7ServerAddr[0], &Ss7ServerAddr[1], Ss7EvtHandler, value, text) == 0) {
    if (text[0] == '\0') plat::FormatText(text, sizeof text, "Starting SS7 module '%s' failed!", moduleFile.c_str());
    SetLastError(ERR_CONFIG, "%s", text);
    return Fail();
  }
  g_clientStarted = true;
  TupInUse = AutoHandleTup != 0 ? 1 : 0;
  IsupInUse = AutoHandleIsup != 0 ? 1 : 0;
  SccpInUse = AutoHandleSccp != 0 ? 1 : 0;
  return 1;
}

void StopSs7Client() {
  if (g_clientStarted) {
    g_clientStarted = false;
    if (Ss7Transport.CloseTcpClient != nullptr) Ss7Transport.CloseTcpClient();
  }
  if (g_moduleLoaded) {
    g_moduleLoaded = false;
    FreeSs7ClientModule();
  }
  FreeSs7ClientModule();  // a module whose start failed
  for (uint32_t n = 0; n < Ss7LinkCount; ++n) {
    Ss7LinkRecord& l = Ss7LinkTable[n];
    if (l.Q_C2TCreated != 0) FifoFree(&l.Q_C2T);
    if (l.Q_C2RCreated != 0) FifoFree(&l.Q_C2R);
    l.Q_C2TCreated = l.Q_C2RCreated = 0;
    l.pQ_L2Status = RingBufFree(l.pQ_L2Status);
    l.Q_L2R = RingBufFree(l.Q_L2R);
    l.Q_L2Cho = RingBufFree(l.Q_L2Cho);
    l.LinkReady = 0;
  }
  Ss7LinkCount = 0;
  for (uint32_t s = 0; s < kSs7Servers; ++s) {
    if (g_sysCmdCreated[s]) FifoFree(&Q_C4SysCmd[s]);
    g_sysCmdCreated[s] = false;
  }
  FreeQ_C4T();
  DpcListCount = 0;
  if (g_q4rCreated) FifoFree(&Q_C4R);
  g_q4rCreated = false;
  Ss7SendEnabled = 0;
  Ss7ClientExitState = 0;
  Ss7Configured = 0;
  TupInUse = IsupInUse = SccpInUse = 0;
}

void FreeQ_C4T() {
  for (uint32_t i = 0; i < kMaxDpc; ++i) {
    DpcRecord& d = DpcList[i];
    if (d.Q_C4TCreated == 0) continue;
    FifoFree(&d.Q_C4T);
    d.Q_C4TCreated = 0;
    Ss7Trace(false, "<Ss7C@FreeQ_C4T>:     DpcList[%d].Q_C4T released", int(i));
  }
}

void EnableSs7Ops() { StoreShared<uint32_t>(Ss7OpsEnabled, 1); }
void DisableSs7Ops() { StoreShared<uint32_t>(Ss7OpsEnabled, 0); }

uint32_t CloseSs7Client() {
  DisableSs7Ops();
  plat::CriticalSectionGuard guard(Ss7Lock);
  Ss7EvtHandler(E_APP_CloseClient, kMasterServer, 0, nullptr, 0);
  if (Ss7TwoServers != 0) Ss7EvtHandler(E_APP_CloseClient, kSlaveServer, 0, nullptr, 0);
  StoreShared<uint32_t>(Ss7ClientExitState, 1);
  return 1;
}

uint32_t IsSs7ClientClosed() { return LoadShared(Ss7ClientExitState) == 0 ? 1 : 0; }

uint32_t CheckSs7Open() {
  if (LoadShared(Ss7OpsEnabled) == 0) {
    SetLastError(ERR_NOT_SUPPORTED, "Unsupported operation!");
  } else if (LoadShared(DpcListCount) == 0) {
    SetLastError(ERR_STATE, "Operation not open because DPC not available!");
  } else {
    return 1;
  }
  if (ApiLogOn()) LogReturnError();
  return 0;
}

uint32_t CheckDpcIndex(int32_t index) {
  if (index >= 0 && uint32_t(index) < LoadShared(DpcListCount)) return 1;
  SetLastError(ERR_PARAM, "Invalid DPC!");
  if (ApiLogOn()) LogReturnError();
  return 0;
}

uint32_t CheckDpcRoute(uint32_t pcm) {
  const PcmLinkRecord* r = PcmAt(int32_t(pcm));
  const uint32_t index = r != nullptr ? r->DpcIndex : kMaxDpc;
  if (index < kMaxDpc && DpcList[index].RouteAvailable != 0) return 1;
  SetLastError(ERR_STATE, "Operation not open when the ROUTER to DPC[%hu] is unavailable!", uint16_t(index));
  if (ApiLogOn()) LogReturnError();
  return 0;
}

// What the event settings ask of the destinations and links.
int32_t DpcCount() { return int32_t(LoadShared(DpcListCount)); }
EventOutputSetting* DpcEventSetting(int32_t index) {
  return index >= 0 && uint32_t(index) < LoadShared(DpcListCount) ? &DpcList[index].Mtp3EventSetting : nullptr;
}
int32_t Ss7LinksInUse() { return int32_t(Ss7LinkCount); }

uint32_t Ss7QueueMsu(uint16_t length, const uint8_t* msu, uint32_t dpcIndex) {
  if (dpcIndex >= kMaxDpc || DpcList[dpcIndex].Q_C4TCreated == 0 ||
      FIFOPush(&DpcList[dpcIndex].Q_C4T, 0, length, msu) == 0) {
    SetLastError(ERR_STATE, "Ss7 sending-MSU-buffer is full");
    return 0;
  }
  return 1;
}

void Ss7ClientOnTimer() {
  if (g_clientStarted && Ss7Transport.TcpClientOnTimer8ms != nullptr) Ss7Transport.TcpClientOnTimer8ms();
  if (Ss7Configured == 0) return;
  Ss7EvtHandler(SS7_EV_TIMER, kMasterServer, 0, nullptr, 0);
  if (Ss7TwoServers != 0) Ss7EvtHandler(SS7_EV_TIMER, kSlaveServer, 0, nullptr, 0);
}

Ss7LinkRecord* Ss7LinkOfPcm(uint32_t pcm) {
  Ss7LinkRecord* found = nullptr;
  for (uint32_t n = 0; n < Ss7LinkCount; ++n) {
    if (Ss7LinkTable[n].PcmIndex == pcm) found = &Ss7LinkTable[n];
  }
  return found;
}

void OnBoardSs7LinkMsg(BoardRecord& board, BoardMsg& msg) {
  const uint32_t linkOnBoard = msg.channel & 0xFF;
  if (linkOnBoard >= sizeof board.PcmIndex || msg.length > HW_BOARD_MSG_DATA_MAX) return;
  const uint8_t pcm = board.PcmIndex[linkOnBoard];
  const PcmLinkRecord* r = pcm != kNoLocalPcm ? PcmAt(pcm) : nullptr;
  if (r == nullptr || r->InUse != 1) return;
  Ss7LinkRecord* l = Ss7LinkOfPcm(pcm);
  if (l == nullptr) return;
  const uint32_t whole = kRecordHeadSize + msg.length;
  switch (msg.type) {
    case kLinkCredit:
      if (msg.length >= 1) l->BoardSendCredit = uint8_t(l->BoardSendCredit + msg.data[0]);
      break;
    case kLinkRcvMsu:
      if (AppHandleMtp2Msu != 0) {
        if (msg.length < 2 || l->Q_C2RCreated == 0) return;
        if (FIFOPush(&l->Q_C2R, 0, uint16_t(msg.length - 2), msg.data + 2) != 0) ++l->RcvAckCount;
      } else if (l->Q_L2R != nullptr) {
        RingBufPutRecord(l->Q_L2R, whole, &msg);
      }
      break;
    case kLinkChoMsu:
      if (l->Q_L2Cho != nullptr) RingBufPutRecord(l->Q_L2Cho, whole, &msg);
      break;
    case kLinkStatus:
      // The server is told exactly 14 status bytes.
      if (msg.length == kL2StatusBytes && l->pQ_L2Status != nullptr) RingBufPutRecord(l->pQ_L2Status, whole, &msg);
      break;
    default:
      break;
  }
}

void Ss7OnBoardStop(uint32_t board) {
  plat::CriticalSectionGuard guard(Ss7Lock);
  Ss7EvtHandler(E_APP_StopBoard, kMasterServer, 0, nullptr, int32_t(board));
  if (Ss7TwoServers != 0) Ss7EvtHandler(E_APP_StopBoard, kSlaveServer, 0, nullptr, int32_t(board));
}

void Ss7OnBoardStart(uint32_t board) {
  plat::CriticalSectionGuard guard(Ss7Lock);
  for (uint32_t i = 0; i < TupPcmRecordCount(); ++i) {
    TupPcmRecord* rec = TupPcmRecordAt(i);
    const uint32_t pcm = TupPcmRecordPcm(rec);
    if (!BoardOfPcmIs(pcm, board)) continue;
    const bool lost = (GetPcmLinkStatus(int32_t(pcm)) & kPcmSyncLostBit) != 0;
    OnTupPcmEvnt(lost ? E_TUPPCM_SyncLos : E_TUPPCM_Sync, rec, nullptr);
  }
  Ss7EvtHandler(E_APP_StartBoard, kMasterServer, 0, nullptr, int32_t(board));
  if (Ss7TwoServers != 0) Ss7EvtHandler(E_APP_StartBoard, kSlaveServer, 0, nullptr, int32_t(board));
}

// Hot-plug: before a board stops, its SS7 links are handed over. A link
// carrying a signalling link tells the servers and makes the board wait
// for them; the links before it tell TUP.
uint32_t BoardSs7LinksStop(uint32_t board) {
  for (int32_t pcm = 0; pcm < TotalPcm; ++pcm) {
    const PcmLinkRecord& r = PcmLinkTable[pcm];
    if (r.InUse != 1 || r.Board != int32_t(board) || r.PcmSignalingMode != PCM_SS7) continue;
    if (r.Ts16UseMode == 0) {
      Ss7OnBoardStop(board);
      return 1;
    }
    if (TupInUse != 0) TupOnBoardStop(board);
  }
  return 0;
}

}  // namespace vxq
