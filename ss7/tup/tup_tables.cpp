#include "ss7/tup/tup_tables.h"

#include <cstring>
#include <new>

#include "e1/pcm/pcm_link_table.h"
#include "frame/api/app_channel_check.h"
#include "frame/api/last_error.h"
#include "frame/logs/api_log.h"
#include "frame/logs/log_mode.h"
#include "frame/tables/board_table.h"
#include "platform/debug_output.h"
#include "platform/format.h"
#include "ss7/client/ss7_client.h"
#include "ss7/tup/tup_codec.h"
#include "ss7/tup/tup_config.h"
#include "ss7/tup/tup_machine.h"

namespace vxq {

TupPcmRecord* TupPcmList = nullptr;
uint32_t TupPcmCount = 0;
uint16_t TupPcmIndex[256];
TupCicRecord* CIC_INFO = nullptr;
uint32_t TupCicTotal = 0;
uint32_t TupOpsEnabledFlag = 0;

namespace {

uint16_t g_ctrlOldest = kTupNoLink, g_ctrlNewest = kTupNoLink, g_otherTop = kTupNoLink;

bool IsTupPcm(int32_t pcm) {
  const PcmLinkRecord& r = PcmLinkTable[pcm];
  if (r.InUse != 1 || r.PcmSignalingMode != PCM_SS7 || r.Ss7UserPart != 0) return false;
  // A PCM without a board counts; one on a monitoring board does not.
  return r.Board < 0 || r.Board >= kMaxBoards || BoardTable[r.Board].SpyFlag == 0;
}

void ClearIndexes() {
  for (uint16_t& e : TupPcmIndex) e = kTupNoPcmRecord;
  for (auto& row : TupCicIndex) {
    for (uint16_t& e : row) e = kNoCircuitIndex;
  }
}

void EmptyIdleLists() {
  g_ctrlOldest = g_ctrlNewest = g_otherTop = kTupNoLink;
  for (uint32_t i = 0; i < TupCicTotal; ++i) {
    CIC_INFO[i].IdleOlder = CIC_INFO[i].IdleNewer = kTupNoLink;
    CIC_INFO[i].IdleList = TUP_IN_NO_LIST;
  }
}

void FreeTables() {
  delete[] CIC_INFO;
  CIC_INFO = nullptr;
  TupCicTotal = 0;
  delete[] TupPcmList;
  TupPcmList = nullptr;
  TupPcmCount = 0;
  g_ctrlOldest = g_ctrlNewest = g_otherTop = kTupNoLink;
  ClearIndexes();
}

bool BuildPcmList() {
  uint32_t count = 0;
  for (int32_t pcm = 0; pcm < TotalPcm && pcm < kMaxPcm; ++pcm) {
    if (!IsTupPcm(pcm)) continue;
    if (uint32_t(pcm) > kTupMaxLocalPcm) {
      char line[128];
      plat::FormatText(line, sizeof line,
                       "<TUP@TupStart> ERROR: LocalPcm[%d] cannot be carried in a CIC, not used for TUP!\n", pcm);
      plat::OutputDebugStringA(line);
      continue;
    }
    ++count;
  }
  AutoHandleTup = count;
  TupInUse = count != 0 ? 1 : 0;
  if (count == 0) return true;
  TupPcmList = new (std::nothrow) TupPcmRecord[count]();
  if (TupPcmList == nullptr) {
    SetLastError(ERR_CONFIG, "Init Failure: not enough memory for TUP-PCM list!");
    return false;
  }
  for (int32_t pcm = 0; pcm <= int32_t(kTupMaxLocalPcm) && pcm < TotalPcm; ++pcm) {
    if (!IsTupPcm(pcm)) continue;
    TupPcmRecord& r = TupPcmList[TupPcmCount];
    r.Pcm = uint8_t(pcm);
    r.SignallingLink = PcmLinkTable[pcm].Ts16UseMode == 0 ? 1 : 0;
    r.State = 0;
    r.LastSync = -1;
    r.Availability = 3;
    TupPcmIndex[pcm] = uint16_t(TupPcmCount++);
  }
  return true;
}

uint32_t PcmCircuits(const PcmLinkRecord& r) { return r.Ss7SignalingTs >= 1 && r.Ss7SignalingTs <= 31 ? 30 : 31; }

void InitCircuit(TupCicRecord& c, uint32_t index, uint32_t pcm, uint32_t ts) {
  const PcmLinkRecord& link = PcmLinkTable[pcm];
  c.Pcm = uint8_t(pcm);
  c.Ts = uint8_t(ts);
  c.Index = uint16_t(index);
  c.Cic = SetCicPcm(SetCicTs(0, ts), pcm);
  const int32_t boardCh = link.TsToBoardCh[ts];
  c.Ch = link.Board >= 0 && boardCh >= 0 ? BoardChannel(link.Board, boardCh) : nullptr;
  if (c.Ch != nullptr) c.Ch->CircuitIndex = uint16_t(index);
  c.TxMsgIndicators = TupConfig.CalloutIAM_MsgPntr;
  c.TxCategory = TupConfig.CalloutIAM_CAT;
  c.RemoteBlock = 0;
  c.Refused = 0;
  c.LastClearHeading = 'F';
  c.ResetPending = 0;
  c.AnswerHeading = 0;
  c.AnswerWait = 0;
  c.StoredIamLength = 0;
  c.CallerNature = TupConfig.CallerAddrInd;
  c.Call.UnavailableWord = 3;
  TupCicIndex[pcm][ts] = uint16_t(index);
}

bool BuildCircuitList() {
  uint32_t total = 0;
  for (uint32_t i = 0; i < TupPcmCount; ++i) total += PcmCircuits(PcmLinkTable[TupPcmList[i].Pcm]);
  CIC_INFO = new (std::nothrow) TupCicRecord[total]();
  if (CIC_INFO == nullptr) {
    SetLastError(ERR_CONFIG, "Init Failure: not enough memory for CIC_INFO list!");
    return false;
  }
  uint32_t index = 0;
  for (uint32_t i = 0; i < TupPcmCount; ++i) {
    const uint32_t pcm = TupPcmList[i].Pcm;
    for (uint32_t ts = 1; ts <= 31; ++ts) {
      if (ts == PcmLinkTable[pcm].Ss7SignalingTs) continue;
      InitCircuit(CIC_INFO[index], index, pcm, ts);
      ++index;
    }
  }
  TupCicTotal = total;
  for (uint32_t i = 0; i < TupCicTotal; ++i) {
    CIC_INFO[i].Control = TUP_CONTROL_UNDECIDED;
    CIC_INFO[i].AcmOctet = TupConfig.DefaultACM;
    CIC_INFO[i].GrqOctet = TupConfig.ReqTypeIndicators;
  }
  return true;
}

// The list a circuit is in, walked by its links: older towards the oldest
// end (the bottom of the stack), newer towards the newest end (its top).
void Unlink(TupCicRecord& c) {
  const bool ctrl = c.IdleList == TUP_IN_CTRL_LIST;
  if (c.IdleOlder != kTupNoLink) {
    CIC_INFO[c.IdleOlder].IdleNewer = c.IdleNewer;
  } else if (ctrl) {
    g_ctrlOldest = c.IdleNewer;
  }
  if (c.IdleNewer != kTupNoLink) {
    CIC_INFO[c.IdleNewer].IdleOlder = c.IdleOlder;
  } else if (ctrl) {
    g_ctrlNewest = c.IdleOlder;
  } else {
    g_otherTop = c.IdleOlder;
  }
  c.IdleOlder = c.IdleNewer = kTupNoLink;
  c.IdleList = TUP_IN_NO_LIST;
}

bool Matches(const TupCicRecord& c, uint32_t mode, uint32_t value) {
  auto Routes = [&] { return PcmLinkTable[c.Pcm].DpcIndex == value; };
  auto Usable = [&] { return c.Ch != nullptr && CheckAppCh(c.Ch->AppCh) != 0; };
  switch (mode) {
    case 0:
      return true;
    case 1:
      return Routes();
    case 2:
      return Usable();
    case 3:
      return Routes() && Usable();
    case 4:
      return c.Pcm == value && Usable();
    default:
      return false;
  }
}

int32_t Take(uint16_t start, bool towardsNewer, uint32_t mode, uint32_t value) {
  for (uint16_t i = start; i != kTupNoLink;) {
    TupCicRecord& c = CIC_INFO[i];
    const uint16_t next = towardsNewer ? c.IdleNewer : c.IdleOlder;
    if (Matches(c, mode, value)) {
      Unlink(c);
      return int32_t(c.Index);
    }
    i = next;
  }
  return -1;
}

}  // namespace

TupCicRecord* TupCicOf(uint32_t pcm, uint32_t ts) {
  if (pcm >= uint32_t(kMaxPcm) || ts >= uint32_t(kPcmTimeslots)) return nullptr;
  const uint16_t i = TupCicIndex[pcm][ts];
  return i < TupCicTotal ? &CIC_INFO[i] : nullptr;
}

TupPcmRecord* TupPcmOf(uint32_t pcm) {
  if (pcm >= 256) return nullptr;
  const uint16_t i = TupPcmIndex[pcm];
  return i < TupPcmCount ? &TupPcmList[i] : nullptr;
}

uint16_t SetCicPcm(uint16_t cic, uint32_t pcm) { return uint16_t((cic & 0xF01Fu) | ((pcm & 0x7Fu) << 5)); }

uint32_t TupStart(const char* file, uint16_t) {
  FreeTables();
  if (!BuildPcmList()) return 0;
  if (TupPcmCount == 0) return 1;
  if (TupReadConfig(file) == 0) {
    FreeTables();
    return 0;
  }
  if (!BuildCircuitList()) {
    TupFreeNumRules();
    FreeTables();
    return 0;
  }
  EmptyIdleLists();
  TupPrepareTemplates();
  return 1;
}

uint32_t TupStop() {
  FreeTables();
  TupFreeNumRules();
  TupOpsEnabledFlag = 0;
  return 1;
}

void ResetTupState() {
  FreeTables();
  TupClearConfig();
  TupOpsEnabledFlag = 0;
}

uint32_t EnableTupOps() {
  TupOpsEnabledFlag = 1;
  return 1;
}
uint32_t DisableTupOps() {
  TupOpsEnabledFlag = 0;
  return 1;
}
uint32_t TupOpsEnabled() { return TupOpsEnabledFlag; }
uint32_t TupCloseHook() { return 1; }

uint32_t CheckAutoHandleTup(int32_t ch) {
  if (TupOpsEnabledFlag != 0) return 1;
  SetLastError(ERR_NOT_SUPPORTED, "Error: Operation not supported because AutoHandleTup is disabled!");
  if (ApiLogOn()) LogChReturnError(ch);
  return 0;
}

void TupSetDualSeizureControl(TupCicRecord* cic) {
  const uint32_t dpc = PcmLinkTable[cic->Pcm].DpcIndex;
  if (dpc >= kMaxDpc) return;
  const bool odd = (cic->Ts & 1) != 0;
  const bool oddControlled = DpcList[dpc].OpcValue <= DpcList[dpc].DpcValue;
  cic->Control = odd == oddControlled ? TUP_THIS_CONTROLS : TUP_OTHER_CONTROLS;
}

void TupIdleListAdd(TupCicRecord* cic) {
  if (cic->IdleList != TUP_IN_NO_LIST) Unlink(*cic);
  const uint16_t i = cic->Index;
  if (cic->Control == TUP_THIS_CONTROLS) {
    cic->IdleOlder = g_ctrlNewest;
    cic->IdleNewer = kTupNoLink;
    if (g_ctrlNewest != kTupNoLink) {
      CIC_INFO[g_ctrlNewest].IdleNewer = i;
    } else {
      g_ctrlOldest = i;
    }
    g_ctrlNewest = i;
    cic->IdleList = TUP_IN_CTRL_LIST;
  } else if (cic->Control == TUP_OTHER_CONTROLS) {
    cic->IdleOlder = g_otherTop;
    cic->IdleNewer = kTupNoLink;
    if (g_otherTop != kTupNoLink) CIC_INFO[g_otherTop].IdleNewer = i;
    g_otherTop = i;
    cic->IdleList = TUP_IN_OTHER_LIST;
  }
}

void TupIdleListRemove(TupCicRecord* cic) {
  if (cic->IdleList != TUP_IN_NO_LIST) Unlink(*cic);
}

int32_t TupCtrlListTake(uint32_t mode, uint32_t value) { return Take(g_ctrlOldest, true, mode, value); }
int32_t TupOtherListTake(uint32_t mode, uint32_t value) { return Take(g_otherTop, false, mode, value); }
uint16_t TupCtrlListOldest() { return g_ctrlOldest; }
uint16_t TupCtrlListNewest() { return g_ctrlNewest; }
uint16_t TupOtherListTop() { return g_otherTop; }

uint32_t TupCicCount() { return TupCicTotal; }
TupCicRecord* TupCicAt(uint32_t index) { return index < TupCicTotal ? &CIC_INFO[index] : nullptr; }

uint32_t TupPcmRecordCount() { return TupPcmCount; }
TupPcmRecord* TupPcmRecordAt(uint32_t index) { return index < TupPcmCount ? &TupPcmList[index] : nullptr; }
uint32_t TupPcmRecordPcm(const TupPcmRecord* pcm) { return pcm != nullptr ? pcm->Pcm : 0; }

// A TUP channel shares its circuit's call block.
void TupInitChannelCallControl(ChannelRecord* ch, uint32_t startUp) {
  if (ch->CircuitIndex >= TupCicTotal) return;
  TupCicRecord& c = CIC_INFO[ch->CircuitIndex];
  ch->CallData = &c.CallData;
  TupInitCallControl(&c, startUp);
}

}  // namespace vxq
