// [SS1Config]: the settings of the SS1 (China No.1 / MFC-R2 / CAS) channels,
// the signal table of the R2 variant the configuration names, the outgoing
// caller ID of every PCM and the called-number length rules.
//
// Times are held in board ticks. Start-up reads the section in two steps:
// ReadSs1Config from the [SystemConfig] reader (before the PCM links are
// known), ReadSs1ChannelConfig once ReadPcmInfo has counted them.
#pragma once

#include <cstdint>

#include "e1/pcm/pcm_link_table.h"

namespace vxq {

struct ChannelRecord;

inline constexpr int kSs1SignalTableSize = 30;
inline constexpr int kR2Countries = 30;
inline constexpr int32_t kR2CountryCn = 7;  // "cn": the China No.1 form
inline constexpr int32_t kR2CountryUnknown = -1;
inline constexpr uint32_t kSs1TxCallerIdSize = 51;  // 50 characters and the zero
inline constexpr uint32_t kSs1RulePrefixMax = 16;
inline constexpr uint32_t kSs1DefaultRcvPhoNumLenMax = 40;

// Positions of Ss1SignalTable: 0..7 CAS values, 8..29 R2 signal numbers.
enum Ss1Signal : uint8_t {
  SS1_CAS_SEIZE = 1,
  SS1_CAS_CLEAR_FORWARD = 2,
  SS1_CAS_IDLE = 3,
  SS1_CAS_SEIZE_ACK = 4,
  SS1_CAS_ANSWER = 5,
  SS1_CAS_CLEAR_BACK = 6,
  SS1_CAS_BLOCK = 7,
  SS1_R2_END_OF_INFO = 8,
  SS1_R2_CALLER_ID_END = 9,
  SS1_R2_CALLER_ID_END2 = 10,
  SS1_R2_NEXT_DIGIT = 12,
  SS1_R2_REPEAT_LAST = 13,
  SS1_R2_ADDRESS_COMPLETE = 14,
  SS1_R2_CONGESTION = 15,
  SS1_R2_SEND_KA_CALLER_ID = 16,
  SS1_R2_REPEAT_LAST_BUT_ONE = 18,
  SS1_R2_REPEAT_LAST_BUT_TWO = 19,
  SS1_R2_RESTART = 20,
  SS1_R2_NEXT_CALLER_ID_DIGIT = 21,
  SS1_R2_UNALLOCATED = 22,
  SS1_KB_BUSY = 24,
  SS1_KB_CONGESTION = 25,
  SS1_KB_UNALLOCATED = 26,
  SS1_KB_FREE = 27,
  SS1_KB_FREE2 = 28,
};

struct Ss1ConfigRecord {
  uint8_t TxCasCd = 0x03;  // c and d bits of the CAS-only variants
  uint32_t MfcR2ToRxCallerIdBuf = 0;
  uint32_t MaxWaitMfcTime = 0;
  int32_t Country = kR2CountryCn;  // 1..30, or kR2CountryUnknown
  uint8_t MfcKD = 3;
  uint8_t MfcKA = 1;
  uint32_t MaxWaitOccupyAckTime = 0;
  uint32_t MaxWaitKBTime = 0;
  uint32_t MaxWaitKDTime = 0;
  uint32_t AutoSendKB = 1;
  uint8_t MfcKB = 1;
  uint32_t MaxWaitSetKBTime = 0;
  uint8_t PhoNumHoldup = 0;
  uint32_t A1ToA3pWaitTime = 0;
  uint32_t A3pTime = 0;
  uint32_t IsBlockSS1In = 0;
  uint32_t MfcLenCtrlPos = 1;
  uint32_t MfcLengthTable[10] = {8, 8, 8, 8, 8, 8, 8, 8, 8, 8};
  uint32_t CallerIdEnTable[10] = {};
  uint32_t ToRingingDelayTime = 0;
  uint32_t RepeatPhoNumOn1stR2bwdIsA5 = 1;
  uint32_t ProtocolType = 0;  // 0 standard, 1 and 3 line side, 2 ASB, 4 VPS
  uint32_t LSWaitPickup = 0;
  uint32_t Ss1SendIdleState = 0;
  uint32_t LSRingTimeout = 0;
  char TxCallerId[kSs1TxCallerIdSize] = {};
  uint8_t DefaultRcvPhoNumLen = 0;
  uint32_t DefaultRcvCallerID = 0;
  uint16_t MaxPhoNumRule = 0;
  uint32_t FlashTicks = 0;  // set by each flash request of the line-side variants
};

extern Ss1ConfigRecord Ss1Config;
extern uint8_t Ss1SignalTable[kSs1SignalTableSize];
// The outgoing caller ID of each local PCM (the default where the PCM names none).
extern char Ss1PcmTxCallerId[kMaxPcm][kSs1TxCallerIdSize];
// MaxWaitAutoDialAnswerTime in ticks, also set by TqmSetWaitAutoDialAnswerTime.
// 32 bits: 600 s is 75,000 ticks.
extern uint32_t Ss1DefaultWaitAnswerTicks;

struct Ss1NumRule {
  uint8_t MaxPhoNum = 0;
  uint8_t PrefixLen = 0;
  char Prefix[kSs1RulePrefixMax] = {};
  uint32_t CallerIdFlag = 0;
};
extern Ss1NumRule* Ss1NumRuleTable;

inline constexpr uint16_t kSs1RuleUndecided = 0xFFFE;
inline constexpr uint16_t kSs1RuleNoMatch = 0xFFFF;

// 1..30 for a code of the list (compared whole, case and all), else -1.
int32_t FindR2Country(const char* code);
// The country's code, "?" outside the list.
const char* R2CountryName(int32_t country);
// The default row with the country's changes.
void SetR2CountryVariant(uint8_t* table, int32_t country);

// 1, or 0 with LastErrCode 0 and the text in LastErrMsg.
bool ReadSs1Config(const char* file);
// TxCallerId, TxCallerId[n], the received-number length and the rules: 1, or
// 0 with the text (the rule table freed again).
uint32_t ReadSs1ChannelConfig(const char* file);
uint32_t FreeSs1NumRules();

// The rule the digits received so far match, or 0xFFFE while undecided,
// 0xFFFF when no rule can match.
uint16_t MatchSs1NumRule(const char* digits, uint32_t count);
// The same for the called number the channel has received.
uint16_t FindSs1NumRule(const ChannelRecord* ch);

}  // namespace vxq
