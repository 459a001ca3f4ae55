// ISUP's configuration and circuit tables: [ISUP] in IsupConfig, one
// IsupPcmRecord per ISUP PCM and one IsupCicRecord per circuit with the two
// lookup indexes, the circuit numbering with its CIC base from the server,
// the digit coding through the address-signal table, the start-up and close
// of the module, and the idle lists with their dual-seizure control from
// which outgoing calls take their circuit. Everything here is touched under
// Ss7Lock only.
#pragma once

#include <cstdint>

#include "e1/pcm/pcm_link_table.h"
#include "frame/events/app_events.h"
#include "frame/tables/channel_record.h"
#include "ss7/circuit_idle_list.h"

namespace vxq {

inline constexpr uint16_t kNoIsupPcm = 0xFFFF;
inline constexpr uint32_t kMaxIsupCircuits = kNoCircuitIndex;  // 4096 means none
inline constexpr uint8_t kBadDigit = 255;
inline constexpr uint8_t kStCode = 15;  // end of pulsing
inline constexpr uint32_t kMaxIsupPhoNum = 50;
inline constexpr uint32_t kIsupTxNumCodes = 51;  // 50 digits and ST
inline constexpr uint32_t kIsupTimers = 36;
inline constexpr uint32_t kIsupPresetEntries = 30;
inline constexpr uint32_t kIsupPresetData = 250;
inline constexpr uint32_t kIsupImageSize = 281;
inline constexpr uint32_t kIsupUsr2UsrMax = 131;
inline constexpr uint32_t kIsupLocationMax = 50;
inline constexpr uint32_t kIsupRulePrefixMax = 16;
inline constexpr uint32_t kIsupTmrPcms = 40;
inline constexpr uint16_t kNoNumberInd = 0xFFFF;

struct IsupPhoNumRule {
  uint8_t MaxPhoNum;  // an incoming number with this prefix is complete at this many digits
  uint8_t PrefixLen;
  char Prefix[kIsupRulePrefixMax];
  uint8_t Spare[2];
  uint32_t CallerIdExpected;  // 1: an IAM without calling number asks for it (INR)
  uint32_t HoldForApp;        // not 0: a matching call waits in S_CALL_PENDING for the application
};
static_assert(sizeof(IsupPhoNumRule) == 28);

struct IsupConfigRecord {
  uint32_t CircuitReset;       // 1: a PCM coming up resets its circuits with GRS
  uint8_t AddressSignal[16];   // digit character of each 4-bit address code, 0 none
  uint32_t MaxWaitAutoDialAnswerTime;  // ticks; kept in 32 bits so long waits do not wrap
  char CalloutCallerId[kMaxIsupPhoNum + 1];
  char PcmCalloutCallerId[kMaxPcm][kMaxIsupPhoNum + 1];
  uint8_t SetSTSignal;
  uint32_t bSubscriberSI;
  uint8_t SubscriberSI[20];  // the user service information sent in IAMs
  uint8_t OptionalFCI;
  uint32_t bOptionalFCI;
  uint32_t AutoSendACM;
  uint32_t AutoSendINF;
  uint8_t DefaultIAM_CAT;
  uint16_t DefaultIAM_ForwardCallInd;  // first octet in the low byte, as every u16 here
  uint16_t DefaultCauseInd;
  uint16_t DefaultBackwardCallInd;
  uint16_t DefaultIAM_CallerParam;
  uint16_t DefaultIAM_OriginalCalleeParam;
  uint16_t DefaultIAM_RedirectingNumber;
  uint8_t DefaultIAM_TransmissionMediumRequirment;
  uint8_t PcmTransmissionMediumRequirment[kIsupTmrPcms];
  uint16_t DefaultIAM_CalleeParam;
  uint8_t DefaultNatureOfConnectionInd;
  uint32_t DefaultHangupRELInd;
  uint8_t DefaultRcvPhoNumLen;  // 0: the number rules decide
  uint32_t DefaultRcvCallerID;
  IsupPhoNumRule* PhoNumRules;
  uint16_t PhoNumRuleCount;
  uint8_t DefaultCalledPickupMsg;  // 9 ANM or 7 CON
  uint32_t RingToPending;
  uint32_t SaveRGNTo1stPhoNumStr;
  uint8_t Usr2UsrInfo[kIsupUsr2UsrMax];
  uint32_t Usr2UsrInfoCount;
  uint8_t LocationNumber[kIsupLocationMax];
  uint32_t LocationNumberCount;
};

extern IsupConfigRecord IsupConfig;

struct IsupCicRecord;

struct IsupPcmRecord {
  uint8_t Pcm;
  uint16_t LastSyncLoss;  // 65535 at start, so the first tick reports
  uint16_t LocalMaintGroupState[16];
  uint32_t MaintRepeatTimer[16], HwRepeatTimer[16];
  uint8_t MaintRepeatOn[16], HwRepeatOn[16];
  uint32_t MaintOverallTimer[16], HwOverallTimer[16];
  uint8_t MaintOverallOn[16], HwOverallOn[16];
  uint16_t LocalHwGroupState[16];
  uint16_t GroupResetState[16];
  uint32_t T22[16];
  uint8_t T22On[16];
  uint32_t T23[16];
  uint8_t T23On[16];
  uint32_t RemotePcmBlockStatus[2];  // maintenance, hardware: 0 unblocked, 1 blocked, 2 blocking, 3 unblocking
  uint32_t AckAwaited[2];            // the two ranges of a group block or unblock
  IsupCicRecord* FirstCic;
  uint32_t CicCount;  // the PCM's circuits follow FirstCic in timeslot order
};

// A parameter preset for every IAM or ANM of a circuit.
struct IsupPresetParam {
  uint8_t Code;
  uint8_t Length;
  uint8_t Data[kIsupPresetData];
};
static_assert(sizeof(IsupPresetParam) == 252);

// ISUP's own part of a circuit's call block: the numbers and words to send.
struct IsupCallFields {
  uint8_t TxCallerId[(kIsupTxNumCodes + 1) / 2];  // packed BCD, first digit in the low nibble
  uint32_t TxCallerIdCount;                        // codes, ST included
  uint8_t TxRedirectingNum[(kMaxIsupPhoNum + 1) / 2];
  uint32_t TxRedirectingNumCount;
  uint32_t AutoSendInf;
  uint8_t TxOriginalCalledNum[(kMaxIsupPhoNum + 1) / 2];
  uint32_t TxOriginalCalledNumCount;  // cleared after each IAM
  uint8_t UserServiceInfo[20];
  uint32_t UserServiceInfoCount;
  uint8_t OptionalFci;
  uint32_t OptionalFciOn;
};

// Slots of the circuit-addressed event settings.
enum IsupEventSlot : uint8_t {
  ISUP_EV_RX_PHONUM = 0,  // E_CHG_CICRxPhoNumBuf
  ISUP_EV_STATE = 1,      // E_CHG_CICState
  ISUP_EV_AUTODIAL = 2,   // E_PROC_CICAutoDial
  ISUP_EV_USR = 3,        // E_RCV_Ss7IsupUtuinf
  ISUP_EV_CPG = 4,        // E_RCV_Ss7IsupCpg
  ISUP_EV_SLOTS = 5,
};

struct IsupCicRecord {
  ChannelRecord* Ch;  // null on a PCM without board
  uint8_t Pcm;
  uint8_t Ts;
  uint16_t Index;
  uint16_t Cic;
  uint32_t DualSeizureControl;  // CircuitControl
  uint8_t Direction;            // 0 none, 1 incoming, 2 outgoing
  uint16_t IdlePrev, IdleNext;
  uint8_t ReleasedByApp;
  uint32_t CallerIdExpected;
  uint16_t AcmBackwardCallInd;
  uint32_t Timer[kIsupTimers - 1];
  uint8_t TimerOn[kIsupTimers];
  uint16_t RemoteMaintBlock, LocalMaintBlock, LocalHwBlock, RemoteHwBlock, ResetState;
  uint8_t NatureOfConnectionInd;
  uint16_t ForwardCallInd;
  uint8_t CallingPartyCategory;
  uint16_t CalledNumberInd, OriginalCalledNumberInd, CallingNumberInd, RedirectingNumberInd, CauseInd;
  uint16_t AnmBackwardCallInd;  // ANM and CON
  uint8_t TransmissionMediumReq;
  uint16_t InrIndicators;
  uint8_t LastCpg[282];
  uint32_t LastCpgLength;
  uint32_t IamImagePending;  // the application's image goes out with the next IAM
  uint16_t IamImageLength;
  uint8_t IamImage[kIsupImageSize];  // also the last IAM received
  uint32_t AcmImagePending;
  uint16_t AcmImageLength;
  uint8_t AcmImage[kIsupImageSize];  // also the last ACM received
  uint16_t LastAnmRelLength;
  uint8_t LastAnmRel[282];
  uint16_t RxCalledNumberInd, RxCallingNumberInd;  // kNoNumberInd none
  CallDataBlock CallData;
  IsupCallFields Call;
  EventOutputSetting EventSettings[ISUP_EV_SLOTS];
  uint8_t AnmPresetCount;
  IsupPresetParam AnmPreset[kIsupPresetEntries];
  uint32_t DefaultHangupCause;
  uint32_t RedirectionPending;
  uint16_t RedirectionInfo, RedirectionNumberInd, RedirectionDigitCount;
  uint8_t RedirectionDigits[20];
  uint8_t IamPresetCount;
  IsupPresetParam IamPreset[kIsupPresetEntries];
  uint32_t RemoteBlockStatus;  // as E_CHG_RemoteChBlock reported it
  uint32_t WaitAnswerTicks;    // 0: the configured answer wait
};

// The tables.
extern IsupPcmRecord* IsupPcmList;
extern uint32_t IsupPcmCount;
extern uint16_t IsupPcmIndex[kMaxPcm];  // local PCM to its record, kNoIsupPcm none
extern IsupCicRecord* IsupCicList;      // CIC_INFO
extern uint32_t IsupCicTotal;
extern CircuitIdleLists IsupIdleLists;  // IsupCtrlIdleList and IsupOtherIdleList
extern uint32_t IsupOpsFlag;            // IsupOpsEnabled

// Life of the module.
uint32_t InitIsup(const char* file);
uint32_t FreeIsup();
uint32_t ReadIsupConfig(const char* file);
void FreeIsupConfig();
uint32_t BuildIsupPcmList();
uint32_t BuildIsupCicList();
void IsupResetCic(IsupCicRecord* cic);
void IsupInitCallControl(ChannelRecord* ch, uint32_t startUp);
uint32_t EnableIsupOps();
uint32_t DisableIsupOps();
uint32_t IsupOpsEnabled();

// Server message 63: u8 code, u8 DPC index, u16 local PCM, u16 CIC base.
void OnRcvIsupCicBase(uint8_t server, const uint8_t* msg, uint16_t length);

// Lookups; null or -1 when there is none.
IsupPcmRecord* IsupPcmOf(uint32_t pcm);
IsupCicRecord* IsupCicOf(uint32_t pcm, uint32_t ts);
uint32_t IsupCicCount();
IsupCicRecord* IsupCicAt(uint32_t index);
// The circuit of an ISUP channel, or null.
IsupCicRecord* IsupCicOfCh(const ChannelRecord* ch);
// The application channel of the circuit, -1 without channel.
int32_t IsupCicAppCh(const IsupCicRecord* cic);

// Digits: the 4-bit code of a character, kBadDigit for none (and for the
// characters 0 and 15); the character of a code, 0 for none.
uint8_t DigitToBcd(char c);
char BcdToDigit(uint8_t code);
// Packs up to maxCodes characters into BCD, first in the low nibble; the
// code count, or -1 at the first character without code (out untouched).
int32_t PackDigits(const char* text, uint32_t maxCodes, uint8_t* out);
// Stores the circuit's outgoing calling number (with ST when SetSTSignal):
// the code count, or -1 when the number is too long or has a character
// without code (the stored number unchanged).
int32_t IsupStoreTxCallerId(IsupCicRecord* cic, const char* number);

// Idle lists and dual seizure.
void IsupSetDualSeizureControl(IsupCicRecord* cic);
void IsupIdleListAdd(IsupCicRecord* cic);
void IsupIdleListRemove(IsupCicRecord* cic);
// The chosen circuit (given event 271) or -1. Modes: 0 any, 1 routed to DPC
// index value, 2 with a usable application channel, 3 both, 4 on local PCM
// value with a usable application channel.
int32_t IsupSearchIdleCallOutCh(uint32_t mode, uint32_t value);
// The application channel of a circuit index, -1 for none or a circuit without channel.
int32_t IsupCircuitAppCh(int32_t circuit);

// Names for logs.
const char* IsupMsgName(uint8_t type);
const char* IsupEventName(uint16_t event);

}  // namespace vxq
