// Ss7EvtHandler: the connection to each server, the server's messages with
// their checks, the switch-over between master and slave, the routing of
// received MSUs to TUP, ISUP, SCCP or the application, and the
// application's own events. Runs under Ss7Lock (the transport module calls
// it from inside TcpClientOnTimer8ms, which the client poll calls with the
// lock held).
#include "ss7/client/ss7_handler.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "board/board_commands.h"
#include "frame/events/app_events.h"
#include "frame/tables/board_table.h"
#include "frame/tables/shared_word.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/format.h"
#include "ss7/client/ss7_pc_convert.h"
#include "ss7/isup/isup_circuits.h"
#include "ss7/isup/isup_receive.h"
#include "ss7/isup/isup_supervision.h"
#include "ss7/isup/isup_tables.h"
#include "ss7/sccp/sccp_access.h"
#include "ss7/tup/tup_codec.h"
#include "ss7/tup/tup_dispatch.h"
#include "ss7/tup/tup_group.h"
#include "ss7/tup/tup_tables.h"

namespace vxq {

uint32_t Ss7HelloPauseMs = 10;

namespace {

constexpr uint8_t kSccpSio = 0x83;
constexpr uint8_t kSioTup = 4, kSioIsup = 5;
constexpr size_t kNameSize = 48;
constexpr char kTag[] = "<Ss7C@Ss7EvtHandler>";

const char* const kMsgNames[] = {
    "MTP3_CmdFromL3ToL2",
    "MTP3_MsuFromL3ToL2",
    "MTP3_L3ToL4Msu",
    "CLIENT_TqmReady",
    "CLIENT_TqmExit",
    "CLIENT_MsuFromL4ToL3",
    "SS7LNK_LinkReady",
    "SS7LNK_LinkExit",
    "SS7LNK_Ss7LinkSync",
    "SS7LNK_EnableMtp3SendL2Msu",
    "SS7LNK_DisableMtp3SendL2Msu",
    "SS7LNK_L2ToL3ChoMSU",
    "SS7LNK_L2ToL3RcvMSU",
    "SS7LNK_L2StatusToL3",
    "SS7LNK_L2ErrCodeToL3",
    "SYSCMD_FILLMSU",
    "ERROR_RcvInvalidTupCic",
    "ERROR_UndefinedClientCic",
    "GW_ServerState",
    "GW_QuerySwitch",
    "GW_Switch",
    "GW_EmrgSwitch",
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    "GW_SwitchAck",
    "GW_QuerySwitchAck",
    "GW_NULL",
    "GW_PauseSs7Link",
    "GW_PauseL4SendMsu",
    "GW_PauseL4SendMsuAck",
    "GW_TestClntRxPathEmpty",
    "GW_TestClntRxPathEmptyAck",
    "SERVER_TqmReadyAck",
    "SERVER_TqmExitAck",
    "SERVER_DpcOpc",
    "SERVER_TUPCicPcmNo",
    "SERVER_DisableClientTcpipSend",
    "SERVER_EnableClientTcpipSend ",
    "SERVER_DisableL4SendMsu",
    "SERVER_EnableL4SendMsu",
    "SERVER_MTP3OK",
    "SERVER_MTP3Unusuable",
    "SERVER_DisableL2SendMsu",
    "SERVER_EnableL2SendMsu",
    "SERVER_LinkReadyAck ",
    "SERVER_Close",
    "SERVER_CloseAck",
};

Ss7ServerRecord& Other(uint8_t s) { return Ss7Servers[s == kMasterServer ? kSlaveServer : kMasterServer]; }

bool Carrying(const Ss7ServerRecord& r) { return r.InService != 0 && r.State == S_ACTIVE; }
bool Connected(const Ss7ServerRecord& r) { return r.State == S_CONNECTED || r.State == S_ACTIVE; }

uint16_t Word(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Dword(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }

const char* MsgName(uint8_t code) {
  static thread_local char text[kNameSize];
  return Ss7MsgName(code, text);
}

// "<Ss7C@Ss7EvtHandler>: rcv "name" frm S@n:  transition" (or " ERROR: ").
void StateTrace(bool error, const char* name, uint8_t s, const char* transition) {
  Ss7Trace(error, "%s%srcv \"%s\" frm S@%hu:  %s", kTag, error ? " ERROR: " : ": ", name, uint16_t(s), transition);
}

void SendAnswer(uint8_t s, uint8_t code) {
  const uint8_t m[3] = {code, 0xFF, 0};
  Ss7SendNow(s, sizeof m, m);
}

bool BoardStopped(uint32_t pcm) {
  const PcmLinkRecord* r = PcmAt(int32_t(pcm));
  if (r == nullptr || r->Board < 0 || r->Board >= kMaxBoards) return false;
  const uint32_t state = BoardTable[r->Board].BoardState.load(std::memory_order_acquire);
  return state == BOARD_STOP_PENDING || state == BOARD_STOPPED;
}

bool AnyLinkReady() {
  for (uint32_t n = 0; n < Ss7LinkCount; ++n) {
    if (Ss7LinkTable[n].LinkReady != 0) return true;
  }
  return false;
}

void ZeroMtp2Status() {
  for (uint32_t i = 0; i < Mtp2StatusCount && i < kMaxSs7Links; ++i) Mtp2StatusTable[i] = 0;
}

// ---- connection ----

void OnConnected(uint8_t s) {
  Ss7ServerRecord& r = Ss7Servers[s];
  if (r.State != S_DISCONNECTED) return;
  r.State = S_CONNECTED;
  StateTrace(false, Ss7EventName(SS7_EV_CONNECTED), s, "S_DISCONNECTED ==> S_CONNECTED");
  Ss7SendCmd(s, SS7_ClientHello, 0, 0);
  if (Ss7HelloPauseMs != 0) plat::SleepMs(Ss7HelloPauseMs);
  Ss7SendCmd(s, CLIENT_TqmReady, 0, 0);
  for (uint32_t n = 0; n < Ss7LinkCount; ++n) Ss7SendCmd(s, SS7LNK_LinkReady, Ss7LinkTable[n].PcmIndex, 0);
}

void OnLost(uint8_t s) {
  Ss7ServerRecord& r = Ss7Servers[s];
  if (!Connected(r)) return;
  StateTrace(false, Ss7EventName(SS7_EV_LOST), s, r.State == S_ACTIVE ? "S_ACTIVE ==> S_DISCONNECTED"
                                                                   : "S_CONNECTED ==> S_DISCONNECTED");
  if (Ss7TwoServers == 0) {
    if (r.State == S_ACTIVE) {
      for (uint32_t i = 0; i < TupPcmRecordCount(); ++i) OnTupPcmEvnt(E_TUP_Ss7Lost, TupPcmRecordAt(i), nullptr);
      for (uint32_t i = 0; i < IsupPcmRecordCount(); ++i) {
        IsupOnPcmEvnt(E_ISUPPCM_Ss7Lost, IsupPcmRecordAt(i), nullptr, 0);
      }
      ZeroMtp2Status();
      for (uint32_t i = 0; i < DpcListCount; ++i) DpcList[i].RouteAvailable = 0;
    }
  } else {
    r.InService = 0;
    Ss7SwitchOwner = -1;
  }
  r.State = S_DISCONNECTED;
}

void OnReadyAck(uint8_t s, const uint8_t* m) {
  Ss7ServerRecord& r = Ss7Servers[s];
  Ss7NetworkIndicator = m[2];
  SetTupTemplateSio(uint8_t((Ss7NetworkIndicator << 4) | kSioTup));
  if (r.State == S_CONNECTED) {
    StateTrace(false, MsgName(SERVER_TqmReadyAck), s, "S_CONNECTED ==> S_ACTIVE");
  } else {
    StateTrace(true, MsgName(SERVER_TqmReadyAck), s, "S!=S_CONNECTED ==> S_ACTIVE");
  }
  if (r.State == S_DISCONNECTED) return;
  r.State = S_ACTIVE;
  // The new server learns each link's state from its last report.
  for (uint32_t n = 0; n < Ss7LinkCount; ++n) {
    Ss7LinkRecord& l = Ss7LinkTable[n];
    if (l.LinkReady == 0 || l.PendingL2Status.Valid == 0 || l.pQ_L2Status == nullptr) continue;
    RingBufPutRecord(l.pQ_L2Status, sizeof l.PendingL2Status.Record, l.PendingL2Status.Record);
    l.PendingL2Status.Valid = 0;
  }
}

void OnExitAck(uint8_t s) {
  Ss7ServerRecord& r = Ss7Servers[s];
  if (r.State == S_ACTIVE) {
    StateTrace(false, MsgName(SERVER_TqmExitAck), s, "S_ACTIVE ==> S_CONNECTED");
  } else {
    StateTrace(true, MsgName(SERVER_TqmExitAck), s, "S!=S_ACTIVE ==> S_CONNECTED");
  }
  if (r.State != S_DISCONNECTED) r.State = S_CONNECTED;
  StoreShared<uint32_t>(Ss7ClientExitState, 0);
}

void OnServerClose(uint8_t s) {
  Ss7ServerRecord& r = Ss7Servers[s];
  if (r.InService == 0) return;
  if (r.State == S_ACTIVE) {
    StateTrace(false, MsgName(SERVER_Close), s, "S_ACTIVE ==> S_CONNECTED");
  } else {
    StateTrace(true, MsgName(SERVER_Close), s, "S!=S_ACTIVE ==> S_CONNECTED");
  }
  Ss7SendCmd(s, SERVER_CloseAck, 0, 0);
  const bool alone = Ss7TwoServers == 0 || Ss7Servers[kMasterServer].State == S_DISCONNECTED ||
                     Ss7Servers[kSlaveServer].State == S_DISCONNECTED;
  if (alone) {
    uint8_t stop[kL2StatusBytes] = {2, 0};
    for (uint32_t n = 0; n < Ss7LinkCount; ++n) {
      Ss7LinkBoardCmd(Ss7LinkTable[n].PcmIndex, 31, sizeof stop, stop);
      Ss7LinkTable[n].LinkReady = 0;
    }
    ZeroMtp2Status();
  }
  if (r.State != S_DISCONNECTED) r.State = S_CONNECTED;
}

// ---- links ----

Ss7LinkRecord* FindSs7Link(uint8_t s, const uint8_t* m) {
  Ss7LinkRecord* l = Ss7LinkOfPcm(m[1]);
  if (l == nullptr) {
    Ss7Trace(true, "%s ERROR: rcv \"%s\" on undefined Link[%hu] from S@%hu", kTag, MsgName(m[0]), uint16_t(m[1]),
             uint16_t(s));
  }
  return l;
}

void LinkTrace(uint8_t s, const uint8_t* m) {
  Ss7Trace(false, "%s rcv \"%s\" on Link[%hu] frm S@%hu", kTag, MsgName(m[0]), uint16_t(m[1]), uint16_t(s));
}

void OnLinkMsg(uint8_t s, const uint8_t* m) {
  if (!Carrying(Ss7Servers[s])) return;
  Ss7LinkRecord* l = FindSs7Link(s, m);
  if (l == nullptr) return;
  switch (m[0]) {
    case MTP3_CmdFromL3ToL2:
      Ss7LinkBoardCmd(l->PcmIndex, 31, kL2StatusBytes, m + 2);
      break;
    case MTP3_MsuFromL3ToL2:
      if (AppHandleMtp2Msu == 0 && l->Q_C2TCreated != 0) FIFOPush(&l->Q_C2T, 0, Word(m + 2), m + 4);
      break;
    case SERVER_DisableL2SendMsu:
    case SERVER_EnableL2SendMsu:
      LinkTrace(s, m);
      l->L2SendEnabled = m[0] == SERVER_EnableL2SendMsu ? 1 : 0;
      break;
    case SERVER_LinkReadyAck:
      LinkTrace(s, m);
      l->LinkReady = 1;
      break;
    case SERVER_LinkLogoutAck:
      LinkTrace(s, m);
      l->LinkReady = 0;
      if (AnyLinkReady()) {
        // A stopped board's link stays ready until its state word falls.
        if (BoardStopped(l->PcmIndex)) {
          l->StopPending = 1;
          l->LinkReady = 1;
        }
      } else {
        Ss7SendCmd(s, CLIENT_TqmExit, 0, 0);
        StoreShared<uint32_t>(Ss7ClientExitState, 2);
      }
      break;
    default:
      break;
  }
}

// ---- destinations ----

void OnRcvDpcOpc(uint8_t s, const uint8_t* m, const Ss7ServerRecord& r) {
  uint16_t count = m[1];
  Ss7Trace(false, "%s: rcv \"SERVER_DpcOpc\" frm S@%hu with MaxDpc=%hu", kTag, uint16_t(s), count);
  FreeQ_C4T();
  if (count > kMaxDpc) {
    Ss7Trace(true, "%s ERROR: rcv \"SERVER_DpcOpc\" frm S@%hu with MaxDpc=%hu out of range!", kTag, uint16_t(s), count);
    count = kMaxDpc;
  }
  // The event settings read the count on the application's threads.
  StoreShared<uint32_t>(DpcListCount, count);
  for (uint32_t i = 0; i < count; ++i) {
    DpcRecord& d = DpcList[i];
    const uint8_t* e = m + 2 + 6 * i;
    std::memcpy(d.Opc, e, 3);
    std::memcpy(d.Dpc, e + 3, 3);
    d.OpcValue = d.Opc[0] | (d.Opc[1] << 8) | (d.Opc[2] << 16);
    d.DpcValue = d.Dpc[0] | (d.Dpc[1] << 8) | (d.Dpc[2] << 16);
    char name[kFifoNameSize];
    plat::FormatText(name, sizeof name, "DpcList[%d].Q_C4T", int(i));
    d.Q_C4TCreated = FifoCreate(&d.Q_C4T, 2000, 40960, 478, name) != 0 ? 1 : 0;
    if (d.Q_C4TCreated != 0) {
      Ss7Trace(false, "<Ss7C@OnRcvDpcOpc>:     %s allocated", name);
    } else {
      Ss7Trace(true, "<Ss7C@OnRcvDpcOpc> ERROR: failed to allocate %s", name);
    }
  }
  if (r.State != S_ACTIVE) {
    Ss7Trace(true, "%s ERROR: rcv \"SERVER_DpcOpc\" frm S@%hu but S!=\"S_ACTIVE\"", kTag, uint16_t(s));
  }
}

void OnRcvTupCicPcmNo(uint8_t s, const uint8_t* m) {
  const uint8_t dpc = m[1], cicPcm = m[2], pcm = m[3];
  const bool ok = dpc < DpcListCount && int32_t(pcm) < TotalPcm && PcmLinkTable[pcm].Ss7UserPart == 0;
  Ss7Trace(!ok, "%s%srcv \"SERVER_TUPCicPcmNo\" frm S@%hu with DPC[%hu]:CicPcm[%hu]=LclPcm[%hu]", kTag,
           ok ? ": " : " ERROR: ", uint16_t(s), uint16_t(dpc), uint16_t(cicPcm), uint16_t(pcm));
  if (ok) {
    PcmLinkTable[pcm].DpcIndex = dpc;
    PcmLinkTable[pcm].CicPcm = cicPcm;
    return;
  }
  const uint8_t reject[4] = {SS7_RejectTupCicPcm, dpc, cicPcm, pcm};
  if (s < kSs7Servers) FIFOPush(&Q_C4SysCmd[s], 0, sizeof reject, reject);
}

// Messages about one destination; the index is checked first.
void OnDpcMsg(uint8_t s, const uint8_t* m) {
  const uint8_t dpc = m[1];
  if (dpc >= DpcListCount) {
    Ss7Trace(true, "%s ERROR: rcv \"%s\" on undefined DPC[%hu] frm S@_%x", kTag, MsgName(m[0]), uint16_t(dpc),
             unsigned(s));
    return;
  }
  DpcRecord& d = DpcList[dpc];
  const bool carrying = Carrying(Ss7Servers[s]);
  switch (m[0]) {
    case SERVER_DisableL4SendMsu:
    case SERVER_EnableL4SendMsu:
      Ss7Trace(false, "%s: rcv \"%s\" on DPC[%hu] frm S@%hu", kTag, MsgName(m[0]), uint16_t(dpc), uint16_t(s));
      if (carrying) d.L4SendEnabled = m[0] == SERVER_EnableL4SendMsu ? 1 : 0;
      break;
    case SERVER_MTP3OK:
    case SERVER_MTP3Unusuable: {
      if (!carrying) return;
      const uint32_t usable = m[0] == SERVER_MTP3OK ? 1 : 0;
      if (usable == d.RouteAvailable) return;
      d.RouteAvailable = usable;
      Ss7Trace(false, "%s: rcv \"%s\" on DPC[%hu] frm S@%hu", kTag, MsgName(m[0]), uint16_t(dpc), uint16_t(s));
      if (AutoHandleTup != 0) TupOnMtp3State(dpc, usable);
      if (AutoHandleIsup != 0) IsupOnMtp3State(dpc, usable);
      if (EventOutputOn()) PostEvent(E_CHG_Mtp3State, dpc, usable);
      break;
    }
    default:
      break;
  }
}

// ---- MSUs ----

void ToApplication(const uint8_t* msu, uint16_t length) {
  uint8_t copy[2 + kMaxMsuLength + 1];
  const uint8_t* out = msu;
  uint16_t outLength = length;
  if (Ss7PcLength == 14) {
    copy[0] = uint8_t(length);
    copy[1] = uint8_t(length >> 8);
    std::memcpy(copy + 2, msu, length);
    if (ConvertMsuPc24To14(copy, copy) == 0) {
      Ss7Trace(true, "%s ERROR: MSU of %hu bytes too short for its label, dropped!", kTag, length);
      return;
    }
    out = copy + 2;
    outLength = uint16_t(length - 3);
  }
  FIFOPush(&Q_C4R, MTP3_L3ToL4Msu, outLength, out);
  if (EventOutputOn()) PostEvent(E_RCV_Ss7Msu, 0, 0);
}

// A user part's MSU names a local PCM and holds its circuit label.
bool UserPartMsuFits(uint8_t s, uint8_t pcm, uint16_t length, uint16_t labelEnd) {
  const PcmLinkRecord* r = PcmAt(pcm);
  if (r != nullptr && r->InUse == 1 && length >= labelEnd) return true;
  Ss7Trace(true, "%s ERROR: rcv \"%s\" frm S@%hu for LclPcm[%hu] with %hu bytes, dropped!", kTag,
           MsgName(MTP3_L3ToL4Msu), uint16_t(s), uint16_t(pcm), length);
  return false;
}

void OnMsu(uint8_t s, const uint8_t* m) {
  if (!Carrying(Ss7Servers[s])) return;
  const uint8_t pcm = m[1];
  const uint16_t length = Word(m + 2);
  uint8_t msu[kMaxMsuLength + 1];
  std::memcpy(msu, m + 4, length);
  const uint8_t sio = msu[0];
  if (AutoHandleTup != 0 && sio == uint8_t((Ss7NetworkIndicator << 4) | kSioTup)) {
    if (!UserPartMsuFits(s, pcm, length, 10)) return;
    if (GetMsuOnAutoHandle != 0) ToApplication(msu, length);
    std::memcpy(LastTupMsu, msu, length);
    LastTupMsuLength = length;
    const uint16_t cic = SetCicPcm(Word(msu + 7), pcm);
    msu[7] = uint8_t(cic);
    msu[8] = uint8_t(cic >> 8);
    TupDispatch(length, msu, pcm);
  } else if (AutoHandleIsup != 0 && sio == uint8_t((Ss7NetworkIndicator << 4) | kSioIsup)) {
    if (!UserPartMsuFits(s, pcm, length, 11)) return;
    if (GetMsuOnAutoHandle != 0) ToApplication(msu, length);
    const auto cic = uint16_t(Word(msu + 8) - PcmLinkTable[pcm].CicOffset);
    msu[8] = uint8_t(cic);
    msu[9] = uint8_t(cic >> 8);
    IsupOnMsu(length, msu, pcm);
  } else if (AutoHandleSccp != 0 && sio == kSccpSio) {
    if (GetMsuOnAutoHandle != 0) ToApplication(msu, length);
    SccpReceiveMsu(length, msu);
  } else {
    ToApplication(msu, length);
  }
}

// ---- the rest of the server's messages ----

void OnSwitchOver(uint8_t s, uint8_t code) {
  Ss7ServerRecord& r = Ss7Servers[s];
  Ss7ServerRecord& o = Other(s);
  switch (code) {
    case GW_Switch:
      if (!Carrying(r)) return;
      Ss7SendEnabled = 0;
      SendAnswer(s, GW_SwitchAck);
      break;
    case GW_EmrgSwitch:
      if (r.State != S_ACTIVE || r.InService != 0) return;
      r.InService = 1;
      o.InService = 0;
      Ss7SendEnabled = 1;
      break;
    case SS7_GiveTraffic:
      if (!Carrying(r)) return;
      r.InService = 0;
      o.InService = 1;
      Ss7SendEnabled = 1;
      break;
    case SS7_TakeTraffic:
      if (o.InService == 0) r.InService = 1;
      if (r.InService == 0) SendAnswer(s, SS7_TrafficNotTaken);
      break;
    case SS7_OutOfService:
      r.InService = 0;
      if (ResendL2Status(s) != 0) SendLinkSyncAll(s);
      break;
    case SS7_SwitchGrantAsk:
      if (Ss7SwitchOwner == s || Ss7SwitchOwner == -1) {
        Ss7SwitchOwner = s;
        SendAnswer(s, SS7_SwitchGranted);
      } else {
        SendAnswer(s, SS7_SwitchRefused);
      }
      break;
    case SS7_SwitchRelease:
      if (Ss7SwitchOwner != s) return;
      r.InService = 0;
      Ss7SwitchOwner = -1;
      o.InService = 1;
      break;
    default:
      break;
  }
}

void OnLivenessQuery(uint8_t s) {
  if (!Connected(Ss7Servers[s])) return;
  const uint32_t now = plat::GetTickCount();
  const uint8_t m[6] = {SS7_LivenessAnswer, 0, uint8_t(now), uint8_t(now >> 8), uint8_t(now >> 16), uint8_t(now >> 24)};
  Ss7SendNow(s, sizeof m, m);
}

void OnMtp2Msg(uint8_t s, const uint8_t* m) {
  if (!Carrying(Ss7Servers[s])) return;
  const auto value = int32_t(Dword(m + 2));
  if (m[0] == SS7_Mtp2StatusCount) {
    if (value < 0 || uint32_t(value) > kMaxSs7Links) return;
    Mtp2StatusCount = uint32_t(value);
    for (uint32_t i = 0; i < Mtp2StatusCount; ++i) Mtp2StatusTable[i] = 0xFFFFFFFFu;
    return;
  }
  if (value < 0 || uint32_t(value) >= Mtp2StatusCount) return;
  const uint32_t status = Dword(m + 6);
  Mtp2StatusTable[value] = status;
  // The checked link index and its new status, not the message's reference byte.
  if (EventOutputOn()) PostEvent(E_CHG_Mtp2Status, value, status);
}

void OnServerMsg(uint8_t s, const uint8_t* m, uint32_t length) {
  if (CheckServerMsg(s, m, length) == 0) return;
  Ss7ServerRecord& r = Ss7Servers[s];
  const uint8_t code = m[0];
  switch (code) {
    case MTP3_CmdFromL3ToL2:
    case MTP3_MsuFromL3ToL2:
    case SERVER_DisableL2SendMsu:
    case SERVER_EnableL2SendMsu:
    case SERVER_LinkReadyAck:
    case SERVER_LinkLogoutAck:
      OnLinkMsg(s, m);
      break;
    case MTP3_L3ToL4Msu:
      OnMsu(s, m);
      break;
    case GW_Switch:
    case GW_EmrgSwitch:
    case SS7_GiveTraffic:
    case SS7_TakeTraffic:
    case SS7_OutOfService:
    case SS7_SwitchGrantAsk:
    case SS7_SwitchRelease:
      OnSwitchOver(s, code);
      break;
    case SERVER_TqmReadyAck:
      OnReadyAck(s, m);
      break;
    case SERVER_TqmExitAck:
      OnExitAck(s);
      break;
    case SERVER_DpcOpc:
      OnRcvDpcOpc(s, m, r);
      break;
    case SERVER_TUPCicPcmNo:
      OnRcvTupCicPcmNo(s, m);
      break;
    case SERVER_DisableClientTcpipSend:
    case SERVER_EnableClientTcpipSend:
      Ss7Trace(false, "%s: rcv \"%s\" frm S@%hu", kTag, MsgName(code), uint16_t(s));
      if (Carrying(r)) Ss7SendEnabled = code == SERVER_EnableClientTcpipSend ? 1 : 0;
      break;
    case SERVER_DisableL4SendMsu:
    case SERVER_EnableL4SendMsu:
    case SERVER_MTP3OK:
    case SERVER_MTP3Unusuable:
      OnDpcMsg(s, m);
      break;
    case SERVER_Close:
      OnServerClose(s);
      break;
    case SS7_Ignored54:
      break;
    case SS7_LivenessQuery:
      OnLivenessQuery(s);
      break;
    case SS7_IsupCicBase:
      OnRcvIsupCicBase(s, m, uint16_t(length));
      break;
    case SS7_PcLength:
      // Only the two lengths the label conversion knows.
      if (m[1] == 14 || m[1] == 24) {
        Ss7PcLength = m[1];
      } else {
        Ss7Trace(true, "%s ERROR: rcv \"%s\" frm S@%hu with length %hu, dropped!", kTag, MsgName(code), uint16_t(s),
                 uint16_t(m[1]));
      }
      break;
    case SS7_Mtp2Status:
    case SS7_Mtp2StatusCount:
      OnMtp2Msg(s, m);
      break;
    default:
      Ss7Trace(true, "%s ERROR: rcv unexpected \"%s\" frm S@%hu", kTag, MsgName(code), uint16_t(s));
      break;
  }
}

// ---- the application's events ----

void LinksExit(uint8_t s, int32_t board) {
  if (!Connected(Ss7Servers[s])) return;
  for (uint32_t n = 0; n < Ss7LinkCount; ++n) {
    const uint8_t pcm = Ss7LinkTable[n].PcmIndex;
    if (board < 0 || PcmLinkTable[pcm].Board == board) Ss7SendCmd(s, SS7LNK_LinkExit, pcm, 0);
  }
}

void OnBoardStart(uint8_t s, int32_t board) {
  if (!Connected(Ss7Servers[s])) return;
  Ss7SendCmd(s, CLIENT_TqmReady, 0, 0);
  for (uint32_t n = 0; n < Ss7LinkCount; ++n) {
    const uint8_t pcm = Ss7LinkTable[n].PcmIndex;
    if (PcmLinkTable[pcm].Board == board) Ss7SendCmd(s, SS7LNK_LinkReady, pcm, 0);
  }
}

}  // namespace

void Ss7Trace(bool always, const char* fmt, ...) {
  if ((!always && DebugViewSs7ClientProc == 0) || !plat::DebugOutputWanted()) return;
  // One buffer serves every trace: the callers hold Ss7Lock.
  static char line[512];
  va_list args;
  va_start(args, fmt);
  const int n = std::vsnprintf(line, sizeof line - 1, fmt, args);
  va_end(args);
  const size_t end = n < 0 ? 0 : (size_t(n) < sizeof line - 1 ? size_t(n) : sizeof line - 2);
  line[end] = '\n';
  line[end + 1] = '\0';
  plat::OutputDebugStringA(line);
}

const char* Ss7MsgName(uint8_t code, char* text) {
  const char* name = code < sizeof kMsgNames / sizeof kMsgNames[0] ? kMsgNames[code] : nullptr;
  if (name != nullptr) {
    plat::CopyText(text, kNameSize, name);
  } else {
    plat::FormatText(text, kNameSize, "?#%u", unsigned(code));
  }
  return text;
}

const char* Ss7EventName(uint16_t event) {
  switch (event) {
    case SS7_EV_CONNECTED:
      return "SOCKET_CONNECTED";
    case SS7_EV_LOST:
      return "SOCKET_DISCONNECTED";
    case SS7_EV_MESSAGE:
      return "SOCKET_MESSAGE";
    case SS7_EV_TIMER:
      return "E_TIMER";
    case E_APP_CloseClient:
      return "E_APP_CloseClient";
    case E_APP_StopBoard:
      return "E_APP_StopBoard";
    case E_APP_StartBoard:
      return "E_APP_StartBoard";
    case SS7_EV_LINK_SYNC:
      return "E_APP_LinkSync";
    default:
      return "?";
  }
}

uint32_t Ss7SendCmd(uint8_t server, uint8_t code, uint8_t link, uint8_t param) {
  if (server >= kSs7Servers) return 1;
  switch (code) {
    case CLIENT_TqmReady:
    case CLIENT_TqmExit:
    case SERVER_CloseAck:
      Ss7Trace(false, "<Ss7C@Ss7SendCmd> snd \"%s\" to S@%hu", MsgName(code), uint16_t(server));
      break;
    case SS7LNK_LinkReady:
    case SS7LNK_LinkExit:
    case SS7LNK_EnableMtp3SendL2Msu:
    case SS7LNK_DisableMtp3SendL2Msu:
      Ss7Trace(false, "<Ss7C@Ss7SendCmd> snd \"%s\" on Link[%hu] to S@%hu", MsgName(code), uint16_t(link),
               uint16_t(server));
      break;
    default:
      Ss7Trace(false, "<Ss7C@Ss7SendCmd> ERROR: snd unexpected \"%s\" to S@%hu", MsgName(code), uint16_t(server));
      break;
  }
  const uint8_t cmd[3] = {code, link, param};
  FIFOPush(&Q_C4SysCmd[server], 0, sizeof cmd, cmd);
  return 1;
}

int32_t Ss7EvtHandler(uint16_t event, uint8_t server, uint32_t, const uint8_t* msg, int32_t arg) {
  if (server >= kSs7Servers) {
    Ss7Trace(true, "%s ERROR: IpId=%x out of range! wEvent=%u", kTag, unsigned(server), unsigned(event));
    return 1;
  }
  switch (event) {
    case SS7_EV_CONNECTED:
      OnConnected(server);
      break;
    case SS7_EV_LOST:
      OnLost(server);
      break;
    case SS7_EV_MESSAGE:
      if (msg != nullptr && arg > 0) OnServerMsg(server, msg, uint32_t(arg));
      break;
    case SS7_EV_TIMER:
      Ss7PeriodicSend(server);
      break;
    case E_APP_CloseClient:
      Ss7Trace(false, "%s: rcv \"E_APP_CloseClient\" from APP", kTag);
      LinksExit(server, -1);
      break;
    case E_APP_StopBoard:
      Ss7Trace(false, "%s: rcv \"E_APP_StopBoard \" from APP", kTag);
      LinksExit(server, arg);
      break;
    case E_APP_StartBoard:
      Ss7Trace(false, "%s: rcv \"E_APP_StartBoard \" from APP", kTag);
      OnBoardStart(server, arg);
      break;
    case SS7_EV_LINK_SYNC:
      if (arg >= 0 && uint32_t(arg) < Ss7LinkCount) SendLinkSync(server, uint32_t(arg));
      break;
    default:
      Ss7Trace(true, "%s ERROR: rcv unexpected event=%d, IpId=%x", kTag, int(event), unsigned(server));
      break;
  }
  return 1;
}

}  // namespace vxq
