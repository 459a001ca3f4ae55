// The ISDN module's binding: one record per side (0 user, 1 network), both
// naming the same module file, so the loader hands both the same instance;
// the 64 functions bound by name; and one wrapper per function taking the
// side first. A wrapper of a side other than 0 or 1, or of a side whose
// module is not loaded, returns -1 and calls nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "modules/contract/isdn_contract.h"

namespace vxq {

inline constexpr int32_t kIsdnSides = 2;
inline constexpr size_t kIsdnModuleFileSize = 260;

struct IsdnFunctionSlots {
#define ISDN_FN(slot, ret, name, params, args) IsdnFn_##name name;
#include "modules/contract/isdn_functions.def"
};
static_assert(sizeof(IsdnFunctionSlots) == ISDN_MODULE_SLOTS * sizeof(void*));

struct IsdnModuleBinding {
  char File[kIsdnModuleFileSize];
  void* Handle;  // null until loaded
  IsdnFunctionSlots Fn;
};

extern IsdnModuleBinding IsdnBindings[kIsdnSides];

// The file InitIsdn writes into both records: ISDN_MODULE_FILE unless a
// test names another (null restores it). A name without '/' is looked for
// beside the library.
void SetIsdnModuleFile(const char* name);
const char* IsdnModuleFile();

// Loads the side's module file and binds its 64 functions: 1, or 0 with the
// reason in errText (300 bytes) and nothing held. A side other than 0 or 1
// gives 0 at once.
uint32_t LoadIsdnModule(char* errText, uint32_t side);
// Releases the side's module when it holds one.
void FreeIsdnModule(uint32_t side);

// ---- Wrappers ----
// Nothing useful for another side (DSS1VarInit0 then gives 0).
void DSS1GetVersion(uint32_t side, uint32_t* major, uint32_t* minor, uint32_t* build, uint32_t* revision);
int32_t DSS1VarInit0(uint32_t side, const char* config, Dss1EventCallback callback, const uint32_t* cardTypes);
void DSS1Close(uint32_t side);
void DSS1MainLoop(uint32_t side);
int32_t DSS1GetMaxLinker(uint32_t side);
// The side goes to the module as its first argument too.
int32_t DSS1SearchNextIdleCallOutCircuit(uint32_t side, int32_t prevTs, int32_t* link, int32_t thisLinkOnly);
// The module's text into text (300 bytes): 0, or -1 when it has none.
int32_t DSS1GetLastErrMsg(uint32_t side, char* text);
// For another side a debugger line first.
int32_t DSS1SetMaxWaitAutoDialAnswerTimeEx(uint32_t side, int32_t link, int32_t ts, int32_t seconds);
// Without a side: the user side when it has links, else the network side
// when it has, else -1 (nothing for the last).
int32_t DSS1SetLogEnable(int32_t enable, int32_t mode);
int32_t DSS1SetLogAttribute(int32_t hours, int32_t keep, int32_t total, const char* folder);
void DSS1SetMaxWaitAutoDialAnswerTime(uint16_t seconds);
int32_t DSS1SetMaxLinker(uint32_t side, int32_t links);
int32_t DSS1SetDialTimeOut(uint32_t side, int32_t link, int32_t ticks);
int32_t DSS1GetDialTimeOut(uint32_t side, int32_t link);
int32_t DSS1SetRestartTimeOut(uint32_t side, int32_t link, int32_t ticks);
int32_t DSS1GetRestartTimeOut(uint32_t side, int32_t link);
int32_t DSS1SetEstablishTimeOut(uint32_t side, int32_t link, int32_t ticks);
int32_t DSS1SetCircuitAttribute(uint32_t side, int32_t link, int32_t ts, int32_t attribute);
int32_t DSS1GetCircuitAttribute(uint32_t side, int32_t link, int32_t ts);
int32_t DSS1SearchIdleCallOutCircuit(uint32_t side, int32_t link);
int32_t DSS1SetTxCallerId(uint32_t side, int32_t link, int32_t ts, const char* number);
int32_t DSS1GetTxCallerId(uint32_t side, int32_t link, int32_t ts, char* buf);
int32_t DSS1SetTxSubAddress(uint32_t side, int32_t link, int32_t ts, const char* sub_address, uint8_t length);
int32_t DSS1GetCircuitStateKeepTime(uint32_t side, int32_t link, int32_t ts);
int32_t DSS1GetPhoNumStr(uint32_t side, int32_t link, int32_t ts, char* buf);
int32_t DSS1GetPhoNumLen(uint32_t side, int32_t link, int32_t ts);
int32_t DSS1GetSubAddress(uint32_t side, int32_t link, int32_t ts, char* buf);
int32_t DSS1GetCallerSubAddress(uint32_t side, int32_t link, int32_t ts, char* buf);
int32_t DSS1GetCallerId(uint32_t side, int32_t link, int32_t ts, char* buf);
int32_t DSS1GetTxCallerSubAddress(uint32_t side, int32_t link, int32_t ts, char* buf);
int32_t DSS1GetDisplayMsg(uint32_t side, int32_t link, int32_t ts, char* buf);
int32_t DSS1GetLinkerStatus(uint32_t side, int32_t link);
int32_t DSS1GetRestartFailCic(uint32_t side, int32_t link, int32_t index);
int32_t DSS1GetDiscReason(uint32_t side, int32_t link, int32_t ts, char* buf);
int32_t DSS1AutoDial(uint32_t side, int32_t link, int32_t ts, const char* number, const char* sub_address, uint8_t sub_length);
int32_t DSS1ChkAutoDial(uint32_t side, int32_t link, int32_t ts);
int32_t DSS1GetChStat(uint32_t side, int32_t link, int32_t ts);
int32_t DSS1Alerting(uint32_t side, int32_t link, int32_t ts);
int32_t DSS1PickUp(uint32_t side, int32_t link, int32_t ts);
int32_t DSS1HangUp(uint32_t side, int32_t link, int32_t ts, int32_t reason);
int32_t DSS1AppendPhoNum(uint32_t side, int32_t link, int32_t ts, const char* digits);
int32_t DSS1WriteLapdMsg(uint32_t side, int32_t link, uint16_t length, const uint8_t* frame);
int32_t DSS1ReadLapdMsg(uint32_t side, int32_t link, uint8_t* buf);
int32_t DSS1UpdateLapdStatus(uint32_t side, int32_t link, uint16_t word0, uint16_t word1, uint16_t word2);
int32_t DSS1UpdateLapdCommand(uint32_t side, int32_t link, uint8_t* command);
int32_t DSS1GetReadLapdMsgLen(uint32_t side, int32_t link);
int32_t DSS1GetMsgInFree(uint32_t side, int32_t link);
int32_t DSS1GetFollowMeCallerId(uint32_t side, int32_t link, int32_t ts, char* buf);
int32_t DSS1StartLinker(uint32_t side, int32_t link);
int32_t DSS1StopLinker(uint32_t side, int32_t link);
int32_t DSS1GetProgressMsg(uint32_t side, int32_t link, int32_t ts, char* buf);
int32_t Dss1GetAutoSendKBFlag(uint32_t side, int32_t link, int32_t ts);
int32_t Dss1GetKB(uint32_t side, int32_t link, int32_t ts);
int32_t Dss1SetKB(uint32_t side, int32_t link, int32_t ts, uint8_t kb);
int32_t Dss1EnableAutoSendKB(uint32_t side, int32_t link, int32_t ts, int32_t flag);
int32_t DSS1SetTxOriginalCallerID(uint32_t side, int32_t link, int32_t ts, const char* number);
int32_t DSS1GetUserCallerId(uint32_t side, int32_t link, int32_t ts, char* buf);
int32_t Dss1SetCallerIdPresent(uint32_t side, int32_t link, int32_t ts, uint8_t presentation);
int32_t DSS1SetNumType(uint32_t side, int32_t link, int32_t ts, int32_t number_class, int32_t type);
int32_t DSS1GetNumType(uint32_t side, int32_t link, int32_t ts, int32_t number_class, int32_t* type);
int32_t DSS1SetCharge(uint32_t side, int32_t link, int32_t ts, int32_t charge);
int32_t DSS1GetUserInfo(uint32_t side, int32_t link, int32_t ts, char* buf);
int32_t DSS1GetRedirReason(uint32_t side, int32_t link, int32_t ts);
int32_t DSS1GetRedirectNum(uint32_t side, int32_t link, int32_t ts, char* buf);

}  // namespace vxq
