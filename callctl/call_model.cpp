#include "callctl/call_model.h"

#include <atomic>
#include <cstring>

#include "callctl/analog_trunk.h"
#include "callctl/em_channel.h"
#include "callctl/hook_switch.h"
#include "callctl/recording_line.h"
#include "callctl/station.h"
#include "e1/isdn/isdn_channel_state.h"
#include "e1/ss1/ss1_call_machine.h"
#include "frame/config/system_config.h"
#include "frame/events/app_events.h"
#include "frame/tables/channel_record.h"
#include "frame/tables/shared_word.h"
#include "ip/ip_call_seams.h"
#include "ip/sip/sip_channel_ops.h"
#include "monitor/monitor_seams.h"
#include "platform/format.h"
#include "ss7/isup/isup_tables.h"
#include "ss7/tup/tup_tables.h"
#include "tap/wqn_channels.h"
#include "vxq_j8/event_api.h"

namespace vxq {

namespace {

struct CodeName {
  uint32_t code;
  const char* name;
};

constexpr CodeName kChStateNames[] = {
    {0, "S_CALL_STANDBY"},
    {1, "S_CALL_PICKUPED"},
    {2, "S_CALL_RINGING"},
    {3, "S_CALL_TALKING"},
    {4, "S_CALL_ANALOG_WAITDIALTONE"},
    {5, "S_CALL_ANALOG_TXPHONUM"},
    {6, "S_CALL_ANALOG_WAITDIALRESULT"},
    {7, "S_CALL_PENDING"},
    {8, "S_CALL_OFFLINE"},
    {9, "S_CALL_WAIT_REMOTE_PICKUP"},
    {10, "S_CALL_ANALOG_CLEAR"},
    {11, "S_CALL_UNAVAILABLE"},
    {12, "S_CALL_LOCKED"},
    {19, "S_CALL_RemoteBlock"},
    {20, "S_CALL_LocalBlock"},
    {30, "S_CALL_Ss1InWaitPhoNum  "},
    {31, "S_CALL_Ss1InWaitFwdStop "},
    {32, "S_CALL_Ss1InWaitCallerID"},
    {33, "S_CALL_Ss1InWaitKD      "},
    {34, "S_CALL_Ss1InWaitKDStop  "},
    {35, "S_CALL_SS1_SAYIDLE      "},
    {36, "S_CALL_SS1WaitIdleCAS   "},
    {37, "S_CALL_SS1PhoNumHoldup"},
    {38, "S_CALL_Ss1InWaitStopSendA3p"},
    {40, "S_CALL_Ss1OutWaitBwdAck      "},
    {41, "S_CALL_Ss1OutTxPhoNum        "},
    {42, "S_CALL_Ss1OutWaitAppendPhoNum"},
    {43, "S_CALL_Ss1OutTxCallerID      "},
    {44, "S_CALL_Ss1OutWaitKB          "},
    {45, "S_CALL_Ss1OutDetectA3p          "},
    {50, "S_FAX_ROUND"},
    {51, "S_FAX_PhaseA"},
    {52, "S_FAX_PhaseB"},
    {53, "S_FAX_SendDCS"},
    {54, "S_FAX_Train"},
    {55, "S_FAX_PhaseC"},
    {56, "S_FAX_PhaseD"},
    {57, "S_FAX_NextPage"},
    {58, "S_FAX_AllSent"},
    {59, "S_FAX_PhaseE"},
    {60, "S_FAX_Reset"},
    {61, "S_FAX_Init"},
    {62, "S_FAX_RcvDCS"},
    {63, "S_FAX_SendFTT"},
    {64, "S_FAX_SendCFR"},
    {65, "S_FAX_SendPPS"},
    {67, "S_FAX_RepeatECMPage"},
    {68, "S_FAX_CTC_CTR"},
    {69, "S_FAX_SendPPR"},
    {70, "S_TUP_WaitPcmReset"},
    {71, "S_TUP_WaitSAM"},
    {72, "S_TUP_WaitGSM"},
    {73, "S_TUP_WaitCLF"},
    {74, "S_TUP_WaitPrefix"},
    {75, "S_TUP_WaitDialAnswer"},
    {76, "S_TUP_WaitRLG"},
    {77, "S_TUP_WaitSetCallerID"},
    {81, "S_ISDN_OUT_WAIT_NET_RESPONSE"},
    {82, "S_ISDN_OUT_PLS_APPEND_NO"},
    {83, "S_ISDN_IN_CHK_CALL_IN"},
    {84, "S_ISDN_IN_RCVING_NO"},
    {85, "S_ISDN_IN_WAIT_TALK"},
    {86, "S_ISDN_OUT_WAIT_ALERT"},
    {87, "S_ISDN_CALL_BEGIN"},
    {100, "S_CALL_SENDRING"},
    {121, "S_ISUP_WaitRLC"},
    {122, "S_ISUP_WaitReset"},
    {123, "S_ISUP_LocallyBlocked"},
    {124, "S_ISUP_RemotelyBlocked"},
    {125, "S_ISUP_WaitDialAnswer"},
    {126, "S_ISUP_WaitINF"},
    {127, "S_ISUP_WaitSetCallerID"},
    {128, "S_DTRC_ACTIVE"},
    {129, "S_ISUP_Suspend"},
    {130, "S_CALL_EM_TXPHONUM"},
    {131, "S_CALL_EM_WaitIdleCAS"},
    {132, "S_CALL_VOIP_DIALING"},
    {133, "S_CALL_VOIP_WAIT_CONNECTED"},
    {134, "S_CALL_VOIP_CHANNEL_UNUSABLE"},
    {135, "S_CALL_DISCONECT"},
    {136, "S_CALL_SS1WaitFlashEnd"},
    {137, "S_CALL_FlashEnd"},
    {139, "S_CALL_SIGNAL_ERROR"},
    {140, "S_CALL_FRAME_ERROR"},
    {150, "S_CALL_VOIP_SESSION_PROCEEDING"},
    {300, "S_FAX_EOR_ERR"},
    {301, "S_FAX_RNR_RR"},
    {302, "S_FAX_RTN"},
};
static_assert(sizeof(kChStateNames) / sizeof(kChStateNames[0]) == 88, "88 named call states");

constexpr CodeName kCallEventNames[] = {
    {0, "E_APP_CHRESERVE"},    {1, "E_APP_PICKUP"},       {2, "E_APP_HANGUP"},           {3, "E_APP_AUTODIAL"},
    {4, "E_APP_APPENDPHONUM"}, {5, "E_APP_SETKB"},        {6, "E_HANDLER_ACTUALPICKUP"}, {7, "E_HANDLER_POLARRVRS"},
    {8, "E_HANDLER_DIALTONE"}, {9, "E_HANDLER_BUSYTONE"}, {10, "E_HANDLER_ECHOTONE"},    {11, "E_HANDLER_ECHONOVOICE"},
    {12, "E_HANDLER_NOVOICE"}, {13, "E_HANDLER_VOICE"},   {14, "E_HANDLER_VOICEF1"},     {15, "E_HANDLER_VOICEF2"},
    {17, "E_SS1_RCVR2"},       {18, "E_SS1_RCVR2STOP"},   {19, "E_SS1_CAS00"},           {20, "E_SS1_CAS01"},
    {21, "E_SS1_CAS10"},       {22, "E_SS1_CAS11"},       {23, "E_SS1_MFC4DONE"},        {24, "E_SS1_NOBWD"},
    {25, "E_SS1_NOBWDSTOP"},   {34, "E_TIMER_8MS"},       {35, "E_PCM_SYNCOK"},          {36, "E_PCM_SYNCLOS"},
};

constexpr const char* kAutoDialStateNames[] = {
    "DIAL_STANDBY",      "DIAL_DIALING", "DIAL_ECHOTONE",       "DIAL_NO_DIALTONE", "DIAL_BUSYTONE",
    "DIAL_ECHO_NOVOICE", "DIAL_NOVOICE", "DIAL_VOICE",          "DIAL_VOICEF1",     "DIAL_VOICEF2",
    "DIAL_NOANSWER",     "DIAL_FAILURE", "DIAL_INVALID_PHONUM",
};

constexpr CodeName kPendingReasonNames[] = {
    {0, "ANALOGOUT_NO_DIALTONE"},
    {1, "ANALOGOUT_BUSYTONE"},
    {2, "ANALOGOUT_ECHO_NOVOICE"},
    {3, "ANALOGOUT_NOANSWER"},
    {4, "ANALOGOUT_TALKING_REMOTE_HANGUPED"},
    {5, "ANALOGOUT_NOVOICE"},
    {10, "PEND_WaitBckStpMsg"},
    {11, "SS1IN_BWD_KB5"},
    {12, "PEND_RemoteHangupOnTalking"},
    {13, "PEND_AutoDialFailed"},
    {14, "PEND_SsxUnusable"},
    {15, "PEND_CircuitReset"},
    {16, "PEND_PcmSyncLos"},
    {20, "PEND_CalleeHangupOnTalking"},
    {21, "SS1OUT_NOANSWER"},
    {22, "SS1OUT_NOBWDACK"},
    {23, "SS1OUT_DIALING_BWD_HANGUP"},
    {24, "SS1OUT_BWD_A5"},
    {25, "SS1OUT_BWD_KB5"},
    {26, "SS1OUT_BWD_KB2"},
    {27, "SS1OUT_BWD_KB3"},
    {28, "SS1OUT_BWD_A4"},
    {29, "SS1OUT_BWD_KB4"},
    {30, "SS1OUT_TIMEOUT_BWD_A"},
    {31, "SS1OUT_TIMEOUT_BWD_A_STOP"},
    {32, "SS1OUT_TIMEOUT_BWD_KB"},
    {33, "SS1OUT_TIMEOUT_BWD_KB_STOP"},
    {34, "SS1OUT_TIMEOUT_CALLERID_BWD_A1"},
    {35, "SS1OUT_TIMEOUT_CALLERID_BWD_A1_STOP"},
    {36, "SS1OUT_UNDEFINED_CALLERID_BWD_A"},
    {37, "SS1OUT_UNDEFINED_BWD_A"},
    {38, "SS1OUT_UNDEFINED_BWD_KB"},
    {41, "ISDN_CALLOVER"},
    {42, "ISDN_WAIT_RELEASE"},
    {43, "ISDN_HANGING"},
    {44, "ISDN_RELEASING"},
    {45, "ISDN_UNALLOCATED_NUMBER"},
    {46, "ISDN_NETWORK_BUSY"},
    {47, "ISDN_CIRCUIT_NOT_AVAILABLE"},
    {48, "PEND_CalleeHangupOnWaitRemotePickUp"},
    {49, "ISUP_HardCircuitBlock"},
    {50, "ISUP_RemoteSuspend"},
    {51, "PEND_RcvHGBOrSGB"},
    {52, "ISDN_NO_ANSWER"},
    {53, "ISDN_CALL_REJ"},
    {54, "PEND_RemoteHangupOnRinging"},
    {55, "ISDN_NO_ROUTE"},
    {56, "ISDN_NO_ROUTE_TO_DEST"},
    {57, "EM_USER_BUSY"},
    {58, "EM_CH_ERROR"},
    {59, "EM_LOCAL_HANGUP"},
    {60, "EM_LOCAL_NOANSWER"},
    {61, "EM_REMOTE_HANGUP"},
    {62, "EM_REMOTE_NOANSWER"},
    {63, "PEND_RemoteHangupOnSuspend"},
    {64, "PEND_CalleeHangupOnSuspend"},
    {65, "ISDN_NORMAL_UNSPEC"},
    {69, "IP_REMOTE_CRASH"},
    {70, "IP_REMOTE_CLOSE"},
    {71, "IP_DIAL_TIMEOUT"},
    {72, "IP_REMOTE_REJECT"},
};

constexpr CodeName kFailureReasonNames[] = {
    {0, "ATDL_NULL"},
    {1, "ATDL_Cancel"},
    {2, "ATDL_WaitDialAnsTimeout"},
    {3, "ATDL_WaitRemotePickupTimeout"},
    {4, "ATDL_PcmSyncLos"},
    {10, "ATDL_Mtp3Unusable"},
    {11, "ATDL_RcvSSB"},
    {12, "ATDL_RcvSLB"},
    {13, "ATDL_RcvSTB"},
    {14, "ATDL_RcvUNN"},
    {15, "ATDL_RcvSEC"},
    {16, "ATDL_RcvCGC"},
    {17, "ATDL_RcvNNC"},
    {18, "ATDL_RcvCFL"},
    {19, "ATDL_RcvLOS"},
    {20, "ATDL_RcvSST"},
    {21, "ATDL_RcvACB"},
    {22, "ATDL_RcvDPN"},
    {23, "ATDL_RcvEUM"},
    {24, "ATDL_RcvADI"},
    {25, "ATDL_RcvBLO"},
    {26, "ATDL_DoubleOccupy"},
    {27, "ATDL_CircuitReset"},
    {28, "ATDL_BlockedByRemote"},
    {40, "ATDL_SS1WaitOccupyAckTimeout"},
    {41, "ATDL_SS1RcvCAS_HANGUP"},
    {42, "ATDL_SS1RcvA4"},
    {43, "ATDL_SS1RcvA5"},
    {44, "ATDL_SS1RcvUndefinedAx"},
    {45, "ATDL_SS1RcvUndefinedAxOnTxCallerId"},
    {46, "ATDL_SS1WaitAxTimeout"},
    {47, "ATDL_SS1WaitAxStopTimeout"},
    {48, "ATDL_SS1WaitAxTimeoutOnTxCallerId"},
    {49, "ATDL_SS1WaitAxStopTimeoutOnTxCallerId"},
    {50, "ATDL_SS1RcvKB2"},
    {51, "ATDL_SS1RcvKB3"},
    {52, "ATDL_SS1RcvKB4"},
    {53, "ATDL_SS1RcvKB5"},
    {54, "ATDL_SS1RcvUndefinedKB"},
    {55, "ATDL_SS1WaitKBTimeout"},
    {56, "ATDL_SS1WaitKBStopTimeout"},
};

template <size_t N>
const char* Find(const CodeName (&table)[N], uint32_t code) {
  for (const CodeName& entry : table) {
    if (entry.code == code) return entry.name;
  }
  return nullptr;
}

// The per-type set-ups of the call modules built here; the others are seams.
void InitChannelCallModule(ChannelRecord* ch, BoardRecord& board, uint32_t startUp) {
  switch (ch->ChType) {
    case ANALOG_CH:
      InitAnalogCh(ch);
      break;
    case STATION_CH:
    case STATION2_CH:
      InitStationCallControl(ch, startUp);
      break;
    case REC_CH:
      InitRecCh(ch, startUp);
      break;
    case SS1_CH:
      if (board.SpyFlag != 0) {
        InitSs1SpyCh(ch);
      } else {
        InitSs1Ch(ch, startUp);
      }
      break;
    case TUP_CH:
      // A channel without circuit keeps its own block and has no set-up.
      if (ch->CircuitIndex != kNoCircuit) TupInitChannelCallControl(ch, startUp);
      break;
    case ISDN_USER_CH:
      InitIsdnUserCh(ch, startUp);
      break;
    case ISDN_NET_CH:
      InitIsdnNetCh(ch, startUp);
      break;
    case RINGLINE_CH:
      InitStationCh(ch);
      break;
    case ISUP_CH:
      IsupInitCallControl(ch, startUp);
      break;
    case WQN_CH:
      InitWqnCh(ch, startUp);
      break;
    case EM_CH:
      InitEmCh(ch);
      break;
    case H323_CH:
      InitH323Ch(ch, startUp);
      break;
    case SIP_CH:
    case MEDIA_CH:
      InitSipCh(ch);
      break;
    case HOOKSWITCH_CH:
      InitHookSwitchCh(ch);
      break;
    default:
      break;
  }
}

// What every set-up leaves cleared, whatever the module.
void ClearCallBlock(CallDataBlock& b) {
  std::memset(b.DialString, 0, sizeof b.DialString);
  std::memset(b.RxPhoNum, 0, sizeof b.RxPhoNum);
  b.RxPhoNumLen = 0;
  std::memset(b.FirstPhoNum, 0, sizeof b.FirstPhoNum);
  b.FirstPhoNumLen = 0;
  std::memset(b.CallerName, 0, sizeof b.CallerName);
  b.CallerNameLen = 0;
  std::memset(b.CallerId, 0, sizeof b.CallerId);
  b.CallerIdLen = 0;
  b.CallerIdWord = 0;
  b.DtmfCallerIDInterTimeOut = uint32_t(DtmfCallerIDInterTimeOut);
  std::memset(b.RawCallerId, 0, sizeof b.RawCallerId);
  b.RawCallerIdLen = 0;
  b.AutoDialState = 0;
  SetStateTicks(b, 0);
  b.WaitAnswerTime = 0;
  b.OffHook = 0;
  b.AnsweredIncoming = 0;
  b.RemoteNameLen = 0;
  std::memset(b.RemoteName, 0, sizeof b.RemoteName);
  std::memset(b.IpCallAlias, 0, sizeof b.IpCallAlias);
  b.IpMediaCodec = 0xFFFFFFFFu;
  std::memset(b.IpCallData, 0xFF, sizeof b.IpCallData);
  b.LoopDropCounter = 0;
}

}  // namespace

char* ChStateName(uint32_t code, char* buf) {
  const char* name = Find(kChStateNames, code);
  plat::CopyText(buf, kCallNameSize, name != nullptr ? name : "???");
  return buf;
}

char* CallEventName(uint32_t code, char* buf) {
  const char* name = Find(kCallEventNames, code);
  if (name != nullptr) {
    plat::CopyText(buf, kCallNameSize, name);
  } else {
    plat::FormatText(buf, kCallNameSize, "?#%d", int(code));
  }
  return buf;
}

const char* AutoDialStateName(uint32_t code) { return code <= DIAL_INVALID_PHONUM ? kAutoDialStateNames[code] : "???"; }

const char* PendingReasonName(uint32_t code) {
  const char* name = Find(kPendingReasonNames, code);
  return name != nullptr ? name : "???";
}

const char* AutoDialFailureReasonName(uint32_t code) {
  const char* name = Find(kFailureReasonNames, code);
  return name != nullptr ? name : "???";
}

uint16_t ReadChState(const CallDataBlock& b) {
  return LoadShared(b.ChState);
}
uint32_t ReadStateTicks(const CallDataBlock& b) {
  return LoadShared(b.StateTicks);
}
void SetStateTicks(CallDataBlock& b, uint32_t ticks) {
  StoreShared<uint32_t>(b.StateTicks, ticks);
}
void CountStateTick(CallDataBlock& b) {
  std::atomic_ref<uint32_t>(b.StateTicks).fetch_add(1, std::memory_order_relaxed);
}

void SetChCallState(ChannelRecord* ch, uint32_t state) {
  CallDataBlock& b = *ch->CallData;
  const uint32_t old = ReadChState(b);
  if (old == state) return;
  SetStateTicks(b, 0);
  const uint16_t now = uint16_t(state);
  StoreShared<uint16_t>(b.ChState, now);
  if (EventOutputOn()) PostEvent(E_CHG_ChState, ch->AppCh, (old << 16) | now);
}

void SetAutoDialState(ChannelRecord* ch, uint16_t state) {
  CallDataBlock& b = *ch->CallData;
  if (LoadShared(b.AutoDialState) == state) return;
  StoreShared(b.AutoDialState, state);
  if (EventOutputOn()) PostEvent(E_PROC_AutoDial, ch->AppCh, state);
}

uint16_t GetAutoDialState(const ChannelRecord* ch) { return LoadShared(ch->CallData->AutoDialState); }

void InitCallControl(int32_t board) {
  const uint32_t startUp = board == -1 ? 1 : 0;
  for (int32_t b = 0; b < TotalBoards && b < kMaxBoards; ++b) {
    if (board != -1 && b != board) continue;
    BoardRecord& rec = BoardTable[b];
    if (rec.BoardState.load(std::memory_order_acquire) != BOARD_USABLE || rec.ChArray == nullptr) continue;
    for (uint32_t i = 0; i < rec.ChCount; ++i) {
      ChannelRecord* ch = &rec.ChArray[i];
      ch->CallData = &ch->OwnCallData;
      InitChannelCallModule(ch, rec, startUp);
      ClearCallBlock(*ch->CallData);
    }
  }
}

int32_t GetChState(const ChannelRecord* ch) {
  switch (ch->ChType) {
    case FAX_CH:
    case SOFTFAX_CH:
      return int32_t(ch->Fax.State);
    case ISUP_CH:
      return ch->CircuitIndex == kNoCircuit ? -1 : int32_t(ReadChState(*ch->CallData));
    case VIRTUAL_CH:
      return ch->BusLink.BoundVCh != -1 || ch->BusLink.SavedBusSlot != -1 ? 130 : 0;
    case SIP_CH:
    case MEDIA_CH:
      return SipGetChState(ch);
    default:
      return int32_t(ReadChState(*ch->CallData));
  }
}

}  // namespace vxq
