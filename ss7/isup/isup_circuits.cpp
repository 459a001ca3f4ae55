// The ISUP PCM and circuit lists: which PCMs run ISUP, which of their
// timeslots are circuits and how they are numbered, the binding of a PCM to
// its destination and CIC base by the server, the start-up reset of every
// circuit, and the lookups the codec, the exports and the event settings
// use.
#include "ss7/isup/isup_circuits.h"

#include <cstring>
#include <new>

#include "callctl/call_model.h"
#include "frame/api/last_error.h"
#include "frame/events/app_events.h"
#include "frame/tables/app_channel_map.h"
#include "frame/tables/shared_word.h"
#include "signal/dtmf_rx.h"
#include "ss7/client/ss7_client.h"
#include "ss7/client/ss7_handler.h"
#include "ss7/isup/isup_receive.h"
#include "ss7/isup/isup_supervision.h"
#include "ss7/isup/isup_tables.h"

namespace vxq {

IsupPcmRecord* IsupPcmList = nullptr;
uint32_t IsupPcmCount = 0;
IsupCicRecord* IsupCicList = nullptr;
uint32_t IsupCicTotal = 0;
CircuitIdleLists IsupIdleLists;
uint32_t IsupOpsFlag = 0;

namespace {

bool IsIsupPcm(const PcmLinkRecord& r) {
  if (r.InUse != 1 || r.PcmSignalingMode != PCM_SS7 || r.Ss7UserPart != 1) return false;
  return r.Board < 0 || r.Board >= kMaxBoards || BoardTable[r.Board].SpyFlag == 0;
}

uint32_t CountIsupPcms() {
  uint32_t n = 0;
  for (int32_t pcm = 0; pcm < TotalPcm && pcm < kMaxPcm; ++pcm) n += IsIsupPcm(PcmLinkTable[pcm]) ? 1 : 0;
  return n;
}

bool IsCircuitTs(const PcmLinkRecord& r, uint32_t ts) {
  if (ts == r.Ss7SignalingTs) return false;
  return r.Board == -1 || r.TsToBoardCh[ts] != -1;
}

void FreeLists() {
  delete[] IsupCicList;
  IsupCicList = nullptr;
  IsupCicTotal = 0;
  delete[] IsupPcmList;
  IsupPcmList = nullptr;
  IsupPcmCount = 0;
  for (uint16_t& e : IsupPcmIndex) e = kNoIsupPcm;
  IsupIdleLists = CircuitIdleLists{};
}

void AddPreset(IsupCicRecord& c, uint8_t code, const uint8_t* data, uint32_t count) {
  if (count == 0 || c.IamPresetCount >= kIsupPresetEntries) return;
  IsupPresetParam& p = c.IamPreset[c.IamPresetCount++];
  p.Code = code;
  p.Length = uint8_t(count);
  std::memcpy(p.Data, data, count);
}

uint8_t TransmissionMediumOf(uint32_t pcm) {
  if (IsupConfig.DefaultIAM_TransmissionMediumRequirment != 255) return IsupConfig.DefaultIAM_TransmissionMediumRequirment;
  // Only the first 40 PCMs have a value of their own; the others take the keys' default.
  return pcm < kIsupTmrPcms ? IsupConfig.PcmTransmissionMediumRequirment[pcm] : 0x02;
}

// What every circuit, with or without channel, starts with.
void InitCircuit(IsupCicRecord& c) {
  c.DualSeizureControl = CIRCUIT_UNDECIDED;
  c.NatureOfConnectionInd = IsupConfig.DefaultNatureOfConnectionInd;
  c.ForwardCallInd = IsupConfig.DefaultIAM_ForwardCallInd;
  c.CallingPartyCategory = IsupConfig.DefaultIAM_CAT;
  c.CalledNumberInd = IsupConfig.DefaultIAM_CalleeParam;
  c.OriginalCalledNumberInd = IsupConfig.DefaultIAM_OriginalCalleeParam;
  c.CallingNumberInd = IsupConfig.DefaultIAM_CallerParam;
  c.RedirectingNumberInd = IsupConfig.DefaultIAM_RedirectingNumber;
  c.CauseInd = IsupConfig.DefaultCauseInd;
  c.AnmBackwardCallInd = IsupConfig.DefaultBackwardCallInd;
  c.AcmBackwardCallInd = IsupConfig.DefaultBackwardCallInd;
  c.TransmissionMediumReq = TransmissionMediumOf(c.Pcm);
  c.RemoteMaintBlock = c.LocalMaintBlock = c.LocalHwBlock = c.RemoteHwBlock = 1;
  c.ResetState = 1;
  c.LastCpgLength = 0;
  AddPreset(c, 0x20, IsupConfig.Usr2UsrInfo, IsupConfig.Usr2UsrInfoCount);
  AddPreset(c, 0x3F, IsupConfig.LocationNumber, IsupConfig.LocationNumberCount);
  c.IamImagePending = c.AcmImagePending = 0;
  c.RxCalledNumberInd = c.RxCallingNumberInd = kNoNumberInd;
  c.DefaultHangupCause = IsupConfig.DefaultHangupRELInd;
  c.IdlePrev = c.IdleNext = kNoIdleLink;
}

// A circuit with a channel takes the channel over.
void BindChannel(IsupCicRecord& c, ChannelRecord* ch) {
  c.Ch = ch;
  ch->CircuitIndex = c.Index;
  ch->ChType = ISUP_CH;
  ch->CallData = &c.CallData;
  IsupStoreTxCallerId(&c, IsupConfig.PcmCalloutCallerId[c.Pcm]);
  uint32_t n = 0;
  while (n < sizeof IsupConfig.SubscriberSI && IsupConfig.SubscriberSI[n] != 0) ++n;
  std::memcpy(c.Call.UserServiceInfo, IsupConfig.SubscriberSI, n);
  c.Call.UserServiceInfoCount = n;
  c.Call.OptionalFci = IsupConfig.OptionalFCI;
  c.Call.OptionalFciOn = IsupConfig.bOptionalFCI;
}

// The state a circuit starts in; the event only where someone can hear it.
void SetUnavailable(IsupCicRecord& c) {
  if (c.Ch != nullptr && c.Ch->CallData == &c.CallData) {
    SetChCallState(c.Ch, S_CALL_UNAVAILABLE);
    return;
  }
  SetStateTicks(c.CallData, 0);
  StoreShared<uint16_t>(c.CallData.ChState, S_CALL_UNAVAILABLE);
}

void SetIdleDtmf(ChannelRecord* ch) {
  if (ch == nullptr) return;
  EnableRxDtmf(ch, ch->RxDtmf.RcvOnIdle != 0 ? 1 : 0);
  ClearRxDtmfBuf(ch);
}

}  // namespace

uint16_t IsupPcmIndex[kMaxPcm] = {};
namespace {
// Before the first start no local PCM has a record.
[[maybe_unused]] const bool g_indexCleared = [] {
  for (uint16_t& e : IsupPcmIndex) e = kNoIsupPcm;
  return true;
}();
}  // namespace

uint32_t BuildIsupPcmList() {
  const uint32_t count = CountIsupPcms();
  IsupPcmList = new (std::nothrow) IsupPcmRecord[count == 0 ? 1 : count]();
  if (IsupPcmList == nullptr) {
    SetLastError(ERR_CONFIG, "Init Failure: not enough memory for ISUP-PCM list!");
    return 0;
  }
  IsupPcmCount = 0;
  for (int32_t pcm = 0; pcm < TotalPcm && pcm < kMaxPcm; ++pcm) {
    if (!IsIsupPcm(PcmLinkTable[pcm])) continue;
    IsupPcmRecord& p = IsupPcmList[IsupPcmCount];
    p.Pcm = uint8_t(pcm);
    p.LastSyncLoss = 0xFFFF;
    p.RemotePcmBlockStatus[0] = p.RemotePcmBlockStatus[1] = 1;
    IsupPcmIndex[pcm] = uint16_t(IsupPcmCount++);
  }
  return 1;
}

uint32_t BuildIsupCicList() {
  uint32_t count = 0;
  for (uint32_t i = 0; i < IsupPcmCount; ++i) {
    const PcmLinkRecord& r = PcmLinkTable[IsupPcmList[i].Pcm];
    for (uint32_t ts = 0; ts < kPcmTimeslots; ++ts) count += IsCircuitTs(r, ts) ? 1 : 0;
  }
  // Index 4096 means "no circuit" in the lookup and the idle links are 16 bits.
  if (count > kMaxIsupCircuits) {
    SetLastError(ERR_CONFIG, "Init Failure: %u ISUP circuits out of range!", unsigned(count));
    return 0;
  }
  IsupCicList = new (std::nothrow) IsupCicRecord[count == 0 ? 1 : count]();
  if (IsupCicList == nullptr) {
    SetLastError(ERR_CONFIG, "Init Failure: not enough memory for CIC_INFO list!");
    return 0;
  }
  IsupCicTotal = 0;
  for (uint32_t i = 0; i < IsupPcmCount; ++i) {
    IsupPcmRecord& p = IsupPcmList[i];
    const PcmLinkRecord& r = PcmLinkTable[p.Pcm];
    p.FirstCic = &IsupCicList[IsupCicTotal];
    p.CicCount = 0;
    for (uint32_t ts = 0; ts < kPcmTimeslots; ++ts) {
      if (!IsCircuitTs(r, ts)) continue;
      IsupCicRecord& c = IsupCicList[IsupCicTotal];
      c.Pcm = p.Pcm;
      c.Ts = uint8_t(ts);
      c.Index = uint16_t(IsupCicTotal);
      c.Cic = uint16_t(ts);
      InitCircuit(c);
      ChannelRecord* ch = r.Board >= 0 ? BoardChannel(r.Board, r.TsToBoardCh[ts]) : nullptr;
      if (ch != nullptr) BindChannel(c, ch);
      IsupCicIndex[p.Pcm][ts] = c.Index;
      ++IsupCicTotal;
      ++p.CicCount;
    }
  }
  CircuitIdleListsClear(IsupIdleLists, IsupCicList, IsupCicTotal);
  return 1;
}

uint32_t InitIsup(const char* file) {
  FreeLists();
  if (CountIsupPcms() == 0) {
    AutoHandleIsup = 0;
    IsupInUse = 0;
    return 1;
  }
  if (BuildIsupPcmList() == 0) return 0;
  if (ReadIsupConfig(file) == 0 || BuildIsupCicList() == 0 || IsupUsrQueueCreate() == 0) {
    FreeIsup();
    return 0;
  }
  return 1;
}

uint32_t FreeIsup() {
  FreeLists();
  IsupUsrQueueFree();
  FreeIsupConfig();
  IsupOpsFlag = 0;
  return 1;
}

void IsupResetCic(IsupCicRecord* cic) {
  if (cic == nullptr) return;
  CallDataBlock& b = cic->CallData;
  std::memset(b.DialString, 0, sizeof b.DialString);
  std::memset(b.RxPhoNum, 0, sizeof b.RxPhoNum);
  b.RxPhoNumLen = 0;
  std::memset(b.FirstPhoNum, 0, sizeof b.FirstPhoNum);
  b.FirstPhoNumLen = 0;
  std::memset(b.CallerId, 0, sizeof b.CallerId);
  b.CallerIdLen = 0;
  std::memset(b.RawCallerId, 0, sizeof b.RawCallerId);
  b.RawCallerIdLen = 0;
  b.AutoDialState = 0;
  SetStateTicks(b, 0);
  b.OffHook = 0;
  SetIdleDtmf(cic->Ch);
  IsupStoreTxCallerId(cic, IsupConfig.PcmCalloutCallerId[cic->Pcm]);
  b.AutoSendKB = IsupConfig.AutoSendACM;
  cic->Call.AutoSendInf = IsupConfig.AutoSendINF;
  SetUnavailable(*cic);
}

void IsupInitCallControl(ChannelRecord* ch, uint32_t startUp) {
  IsupCicRecord* cic = IsupCicOfCh(ch);
  if (cic == nullptr) return;  // a channel without circuit keeps its own block
  ch->CallData = &cic->CallData;
  SetIdleDtmf(ch);
  if (startUp != 0) IsupStoreTxCallerId(cic, IsupConfig.PcmCalloutCallerId[cic->Pcm]);
  cic->CallData.AutoSendKB = IsupConfig.AutoSendACM;
  cic->Call.AutoSendInf = IsupConfig.AutoSendINF;
  SetUnavailable(*cic);
}

uint32_t EnableIsupOps() {
  StoreShared<uint32_t>(IsupOpsFlag, 1);
  return 1;
}
uint32_t DisableIsupOps() {
  StoreShared<uint32_t>(IsupOpsFlag, 0);
  return 1;
}
uint32_t IsupOpsEnabled() { return LoadShared(IsupOpsFlag); }

void OnRcvIsupCicBase(uint8_t server, const uint8_t* msg, uint16_t) {
  const uint8_t dpc = msg[1];
  const uint16_t pcm = uint16_t(msg[2] | (msg[3] << 8));
  const uint16_t base = uint16_t(msg[4] | (msg[5] << 8));
  const bool ok = dpc < DpcListCount && int32_t(pcm) < TotalPcm && PcmLinkTable[pcm].Ss7UserPart == 1;
  Ss7Trace(!ok, "<ISUP@OnRcvIsupCicBase>%srcv CIC base frm S@%hu with DPC[%hu]:LclPcm[%hu] CIC=TS+%hu",
           ok ? ": " : " ERROR: ", uint16_t(server), uint16_t(dpc), pcm, base);
  if (!ok) {
    const uint8_t reject[4] = {SS7_RejectIsupCicBase, msg[1], msg[2], msg[3]};
    if (server < kSs7Servers) FIFOPush(&Q_C4SysCmd[server], 0, sizeof reject, reject);
    return;
  }
  PcmLinkTable[pcm].DpcIndex = dpc;
  PcmLinkTable[pcm].CicPcm = 0;
  if (IsupPcmRecord* p = IsupPcmOf(pcm)) {
    for (uint32_t i = 0; i < p->CicCount; ++i) p->FirstCic[i].Cic = uint16_t(p->FirstCic[i].Ts + base);
  }
}

void IsupOnMtp3State(uint32_t dpcIndex, uint32_t usable) {
  for (uint32_t i = 0; i < IsupPcmCount; ++i) {
    if (PcmLinkTable[IsupPcmList[i].Pcm].DpcIndex != dpcIndex) continue;
    IsupOnPcmEvnt(usable != 0 ? 267 : 266, &IsupPcmList[i], nullptr, 0);
  }
}

uint32_t IsupPcmRecordCount() { return IsupPcmCount; }
IsupPcmRecord* IsupPcmRecordAt(uint32_t index) { return index < IsupPcmCount ? &IsupPcmList[index] : nullptr; }

IsupPcmRecord* IsupPcmOf(uint32_t pcm) {
  if (pcm >= uint32_t(kMaxPcm) || IsupPcmIndex[pcm] >= IsupPcmCount) return nullptr;
  return &IsupPcmList[IsupPcmIndex[pcm]];
}

IsupCicRecord* IsupCicOf(uint32_t pcm, uint32_t ts) {
  if (IsupPcmOf(pcm) == nullptr || ts >= uint32_t(kPcmTimeslots)) return nullptr;
  const uint16_t i = IsupCicIndex[pcm][ts];
  return i < IsupCicTotal && IsupCicList[i].Pcm == pcm && IsupCicList[i].Ts == ts ? &IsupCicList[i] : nullptr;
}

uint32_t IsupCicCount() { return IsupCicTotal; }
IsupCicRecord* IsupCicAt(uint32_t index) { return index < IsupCicTotal ? &IsupCicList[index] : nullptr; }

IsupCicRecord* IsupCicOfCh(const ChannelRecord* ch) {
  if (ch == nullptr || ch->ChType != ISUP_CH || ch->CircuitIndex >= IsupCicTotal) return nullptr;
  IsupCicRecord* c = &IsupCicList[ch->CircuitIndex];
  return c->Ch == ch ? c : nullptr;
}

int32_t IsupCicAppCh(const IsupCicRecord* cic) { return cic != nullptr && cic->Ch != nullptr ? cic->Ch->AppCh : -1; }

int32_t IsupCircuitAppCh(int32_t circuit) {
  return circuit >= 0 ? IsupCicAppCh(IsupCicAt(uint32_t(circuit))) : -1;
}

// ---- digits ----

uint8_t DigitToBcd(char c) {
  if (c == 0 || c == char(kStCode)) return kBadDigit;
  for (uint8_t code = 0; code < 16; ++code) {
    if (IsupConfig.AddressSignal[code] == uint8_t(c)) return code;
  }
  return kBadDigit;
}

char BcdToDigit(uint8_t code) { return char(IsupConfig.AddressSignal[code & 15]); }

int32_t PackDigits(const char* text, uint32_t maxCodes, uint8_t* out) {
  const size_t n = std::strlen(text);
  uint8_t packed[64] = {};
  if (n > maxCodes || n > 2 * sizeof packed) return -1;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t code = DigitToBcd(text[i]);
    if (code == kBadDigit) return -1;
    packed[i / 2] = uint8_t(packed[i / 2] | (i % 2 == 0 ? code : code << 4));
  }
  std::memcpy(out, packed, (n + 1) / 2);
  return int32_t(n);
}

int32_t IsupStoreTxCallerId(IsupCicRecord* cic, const char* number) {
  uint8_t packed[sizeof cic->Call.TxCallerId] = {};
  const int32_t n = PackDigits(number, kMaxIsupPhoNum, packed);
  if (n < 0) return -1;
  uint32_t count = uint32_t(n);
  if (IsupConfig.SetSTSignal != 0 && count > 0) {
    packed[count / 2] = uint8_t(packed[count / 2] | (count % 2 == 0 ? kStCode : kStCode << 4));
    ++count;
  }
  std::memcpy(cic->Call.TxCallerId, packed, sizeof packed);
  cic->Call.TxCallerIdCount = count;
  return int32_t(count);
}

// ---- the event settings of the circuits ----

namespace {
EventOutputSetting* SlotOf(IsupCicRecord* c, uint16_t code) {
  switch (code) {
    case E_CHG_CICRxPhoNumBuf:
      return &c->EventSettings[ISUP_EV_RX_PHONUM];
    case E_CHG_CICState:
      return &c->EventSettings[ISUP_EV_STATE];
    case E_PROC_CICAutoDial:
      return &c->EventSettings[ISUP_EV_AUTODIAL];
    case E_RCV_Ss7IsupUtuinf:
      return &c->EventSettings[ISUP_EV_USR];
    case E_RCV_Ss7IsupCpg:
      return &c->EventSettings[ISUP_EV_CPG];
    default:
      return nullptr;
  }
}
}  // namespace

EventOutputSetting* IsupCircuitEventSetting(uint32_t circuitAddress, uint16_t code) {
  IsupCicRecord* c = IsupCicOf(circuitAddress / kPcmTimeslots, circuitAddress % kPcmTimeslots);
  return c != nullptr ? SlotOf(c, code) : nullptr;
}

EventOutputSetting* IsupChannelEventSetting(int32_t appCh, uint16_t code) {
  if (appCh < 0 || appCh >= TotalAppCh || AppChTable == nullptr || AppChTable[appCh].State != APPCH_USABLE) {
    return nullptr;
  }
  IsupCicRecord* c = IsupCicOfCh(AppChannel(appCh));
  return c != nullptr ? SlotOf(c, code) : nullptr;
}

int32_t IsupCircuitCount() { return int32_t(IsupCicTotal); }

EventOutputSetting* IsupCircuitEventSettingAt(int32_t index, uint16_t code) {
  IsupCicRecord* c = index >= 0 ? IsupCicAt(uint32_t(index)) : nullptr;
  return c != nullptr ? SlotOf(c, code) : nullptr;
}

}  // namespace vxq
