// [TUP]: the settings of TUP call control, the address-signal table that
// turns characters into 4-bit address codes and back, the number rules
// that say when an incoming called number is complete, and the calling
// number of each PCM. Read once per start by TupReadConfig; afterwards
// read-only (the answer wait also set by TqmSetWaitAutoDialAnswerTime).
#pragma once

#include <cstdint>

namespace vxq {

inline constexpr uint32_t kTupPrefixMax = 16;
inline constexpr uint32_t kTupCallerIdMax = 15;  // digits of a calling number to send
inline constexpr uint8_t kTupNoCode = 255;
inline constexpr uint8_t kTupEndOfPulsing = 15;

// One number rule: "prefix",length,requested[,hold[,drop]].
struct TupPhoNumRule {
  uint8_t NumberLength;  // an incoming number with the prefix is complete at this many digits
  uint8_t PrefixLength;  // 1..16
  char Prefix[kTupPrefixMax];
  uint32_t CallerIdRequested;  // 1: a call without calling number sends GRQ
  uint32_t HoldForApp;         // 1: the call goes to the application at once
  uint32_t DropSurplus;        // 1: digits beyond NumberLength are dropped
};

struct TupConfigRecord {
  // Seconds x 1000 / 8, kept whole: 600 s is 75000 ticks.
  uint32_t MaxWaitAutoDialAnswerTime;
  uint8_t DebugViewTupCallProc;
  uint16_t CalloutIAM_MsgPntr;  // 12 message-indicator bits of every IAM/IAI
  uint8_t CalloutIAM_CAT;
  uint8_t CallerAddrInd;
  char CalloutCallerId[16];
  uint8_t CallingIndicatorBit;  // 4 or 16: the first-indicator bit of an IAI with calling number
  uint8_t SetSTSignal;
  uint8_t SendGRMRange;
  uint32_t AutoSendACM;
  uint32_t IgnoreBlockInGra;
  uint32_t AutoSendGSM;
  uint8_t OriginalCalleeAddrInd;
  uint8_t DefaultACM;
  uint8_t ReqTypeIndicators;
  uint8_t DefaultRcvPhoNumLen;  // 0: number rules; 1..40: fixed length
  uint32_t RcvPhoNumCfgLen;
  uint32_t DefaultRcvCallerID;
  uint16_t MaxPhoNumRule;
  TupPhoNumRule* Rules;  // MaxPhoNumRule entries while rules are in use
  uint8_t LongestPrefix;
  uint32_t RingToPending;
  uint32_t HangupRingSendCBK;
  uint32_t ConnectReqMsg;  // 0 IAI when there is a number to carry, else IAM; 1 IAM; 2 IAI
};

extern TupConfigRecord TupConfig;
// Entry n is the character of address code n; 0 none, 15 for code 15.
extern char TupAddressSignal[16];
// The calling number of each local PCM's circuits (the default where its
// key is absent or "Unknown").
extern char TupPcmCallerId[256][51];

// Reads [TUP] of the file. 1, or 0 with the error heading and the key's
// line in LastErrMsg (code 0) and the rule list freed.
uint32_t TupReadConfig(const char* file);
// Frees the rule list.
void TupFreeNumRules();
// Back to the state before any read.
void TupClearConfig();

// The code whose table entry is the character; 255 for 0, 15 or none.
uint8_t TupDigitToCode(char c);
// The character of a received code; 0 when the code is dropped (entry 0 or 15).
char TupCodeToDigit(uint8_t code);

// The rule an incoming called number takes: its index; -2 while some rule
// may still match with more digits; -1 when none can.
int32_t TupMatchPhoNumRule(const char* digits, uint32_t count);

}  // namespace vxq
