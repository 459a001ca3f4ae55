#include "e1/isdn/isdn_binding.h"

#include <dlfcn.h>

#include <cstdio>
#include <mutex>
#include <string>

#include "board/hw_binding.h"
#include "e1/isdn/isdn_link_layer.h"
#include "frame/api/last_error.h"
#include "frame/life/module_search.h"
#include "platform/debug_output.h"
#include "platform/format.h"

namespace vxq {

IsdnModuleBinding IsdnBindings[kIsdnSides];

namespace {

std::mutex g_fileMu;
std::string g_file = ISDN_MODULE_FILE;

// The slot names in slot order, for the binder and its texts.
const char* const kSlotNames[ISDN_MODULE_SLOTS] = {
#define ISDN_FN(slot, ret, name, params, args) #name,
#include "modules/contract/isdn_functions.def"
};

bool On(uint32_t side) { return side < uint32_t(kIsdnSides) && IsdnBindings[side].Handle != nullptr; }

// The side the functions without a side go to; -1 when neither has links.
int32_t SideWithLinks() {
  if (TotalUserLinker > 0) return 0;
  if (TotalNetLinker > 0) return 1;
  return -1;
}

}  // namespace

void SetIsdnModuleFile(const char* name) {
  std::lock_guard<std::mutex> lk(g_fileMu);
  g_file = name != nullptr ? name : ISDN_MODULE_FILE;
}

const char* IsdnModuleFile() {
  std::lock_guard<std::mutex> lk(g_fileMu);
  return g_file.c_str();
}

uint32_t LoadIsdnModule(char* errText, uint32_t side) {
  if (side >= uint32_t(kIsdnSides)) return 0;
  IsdnModuleBinding& b = IsdnBindings[side];
  const char* file = b.File;
  auto Text = [&](const char* fmt, auto... args) {
    if (errText != nullptr) plat::FormatText(errText, kLastErrMsgSize, fmt, args...);
  };
  void* handle = OpenDriverModule(file);
  if (handle == nullptr) {
    Text("Load Isdn dll Failed! %s", file);
    return 0;
  }
  auto version = reinterpret_cast<IsdnFn_DSS1GetVersion>(dlsym(handle, "DSS1GetVersion"));
  if (version == nullptr) {
    Text("Init error: \"DSS1GetVersion()\" not found! DLL=%s!, Please use this dll higher than Ver4.0", file);
    dlclose(handle);
    return 0;
  }
  uint32_t v[4] = {};
  version(&v[0], &v[1], &v[2], &v[3]);
  if (v[0] < ISDN_MIN_VERSION_MAJOR) {
    // A refusal that says why, and the module is not kept.
    Text("Init error: DLL=%s is Ver%u.%u, Please use this dll higher than Ver4.0", file, v[0], v[1]);
    dlclose(handle);
    return 0;
  }
  IsdnFunctionSlots fn{};
  void** slots = reinterpret_cast<void**>(&fn);
  for (int s = 0; s < ISDN_MODULE_SLOTS; ++s) {
    slots[s] = dlsym(handle, kSlotNames[s]);
    if (slots[s] == nullptr) {
      Text("Init error: \"%s()\" not found! DLL=%s!", kSlotNames[s], file);
      dlclose(handle);
      return 0;
    }
  }
  b.Fn = fn;
  b.Handle = handle;
  return 1;
}

void FreeIsdnModule(uint32_t side) {
  if (side >= uint32_t(kIsdnSides)) return;
  IsdnModuleBinding& b = IsdnBindings[side];
  if (b.Handle == nullptr) return;
  void* handle = b.Handle;
  b.Handle = nullptr;
  b.Fn = IsdnFunctionSlots{};
  dlclose(handle);
}

// ---- Wrappers with their own rules ----

void DSS1GetVersion(uint32_t side, uint32_t* major, uint32_t* minor, uint32_t* build, uint32_t* revision) {
  if (On(side)) IsdnBindings[side].Fn.DSS1GetVersion(major, minor, build, revision);
}

int32_t DSS1VarInit0(uint32_t side, const char* config, Dss1EventCallback callback, const uint32_t* cardTypes) {
  return On(side) ? IsdnBindings[side].Fn.DSS1VarInit0(config, callback, cardTypes) : 0;
}

void DSS1Close(uint32_t side) {
  if (On(side)) IsdnBindings[side].Fn.DSS1Close();
}

void DSS1MainLoop(uint32_t side) {
  if (On(side)) IsdnBindings[side].Fn.DSS1MainLoop();
}

int32_t DSS1GetMaxLinker(uint32_t side) { return On(side) ? IsdnBindings[side].Fn.DSS1GetMaxLinker() : -1; }

int32_t DSS1SearchNextIdleCallOutCircuit(uint32_t side, int32_t prevTs, int32_t* link, int32_t thisLinkOnly) {
  if (!On(side)) return -1;
  return IsdnBindings[side].Fn.DSS1SearchNextIdleCallOutCircuit(int32_t(side), prevTs, link, thisLinkOnly);
}

int32_t DSS1GetLastErrMsg(uint32_t side, char* text) {
  if (!On(side)) return -1;
  char own[ISDN_ERR_MSG_SIZE] = {};
  if (IsdnBindings[side].Fn.DSS1GetLastErrMsg(own) == 0) return -1;
  own[sizeof own - 1] = '\0';
  if (text != nullptr) plat::FormatText(text, kLastErrMsgSize, "%s", own);
  return 0;
}

int32_t DSS1SetMaxWaitAutoDialAnswerTimeEx(uint32_t side, int32_t link, int32_t ts, int32_t seconds) {
  if (side >= uint32_t(kIsdnSides)) {
    plat::OutputDebugStringA("ERROR! nUserOrNet Invalid.DSS1SetMaxWaitAutoDialAnswerTimeEx");
    return -1;
  }
  return On(side) ? IsdnBindings[side].Fn.DSS1SetMaxWaitAutoDialAnswerTimeEx(link, ts, seconds) : -1;
}

int32_t DSS1SetLogEnable(int32_t enable, int32_t mode) {
  const int32_t side = SideWithLinks();
  return side >= 0 && On(uint32_t(side)) ? IsdnBindings[side].Fn.DSS1SetLogEnable(enable, mode) : -1;
}

int32_t DSS1SetLogAttribute(int32_t hours, int32_t keep, int32_t total, const char* folder) {
  const int32_t side = SideWithLinks();
  return side >= 0 && On(uint32_t(side)) ? IsdnBindings[side].Fn.DSS1SetLogAttribute(hours, keep, total, folder) : -1;
}

void DSS1SetMaxWaitAutoDialAnswerTime(uint16_t seconds) {
  const int32_t side = SideWithLinks();
  if (side >= 0 && On(uint32_t(side))) IsdnBindings[side].Fn.DSS1SetMaxWaitAutoDialAnswerTime(seconds);
}

// ---- The plain wrappers: the side's slot, or -1 ----

int32_t DSS1SetMaxLinker(uint32_t side, int32_t links) { return On(side) ? IsdnBindings[side].Fn.DSS1SetMaxLinker(links) : -1; }
int32_t DSS1SetDialTimeOut(uint32_t side, int32_t link, int32_t ticks) { return On(side) ? IsdnBindings[side].Fn.DSS1SetDialTimeOut(link, ticks) : -1; }
int32_t DSS1GetDialTimeOut(uint32_t side, int32_t link) { return On(side) ? IsdnBindings[side].Fn.DSS1GetDialTimeOut(link) : -1; }
int32_t DSS1SetRestartTimeOut(uint32_t side, int32_t link, int32_t ticks) { return On(side) ? IsdnBindings[side].Fn.DSS1SetRestartTimeOut(link, ticks) : -1; }
int32_t DSS1GetRestartTimeOut(uint32_t side, int32_t link) { return On(side) ? IsdnBindings[side].Fn.DSS1GetRestartTimeOut(link) : -1; }
int32_t DSS1SetEstablishTimeOut(uint32_t side, int32_t link, int32_t ticks) { return On(side) ? IsdnBindings[side].Fn.DSS1SetEstablishTimeOut(link, ticks) : -1; }
int32_t DSS1SetCircuitAttribute(uint32_t side, int32_t link, int32_t ts, int32_t attribute) { return On(side) ? IsdnBindings[side].Fn.DSS1SetCircuitAttribute(link, ts, attribute) : -1; }
int32_t DSS1GetCircuitAttribute(uint32_t side, int32_t link, int32_t ts) { return On(side) ? IsdnBindings[side].Fn.DSS1GetCircuitAttribute(link, ts) : -1; }
int32_t DSS1SearchIdleCallOutCircuit(uint32_t side, int32_t link) { return On(side) ? IsdnBindings[side].Fn.DSS1SearchIdleCallOutCircuit(link) : -1; }
int32_t DSS1SetTxCallerId(uint32_t side, int32_t link, int32_t ts, const char* number) { return On(side) ? IsdnBindings[side].Fn.DSS1SetTxCallerId(link, ts, number) : -1; }
int32_t DSS1GetTxCallerId(uint32_t side, int32_t link, int32_t ts, char* buf) { return On(side) ? IsdnBindings[side].Fn.DSS1GetTxCallerId(link, ts, buf) : -1; }
int32_t DSS1SetTxSubAddress(uint32_t side, int32_t link, int32_t ts, const char* sub_address, uint8_t length) { return On(side) ? IsdnBindings[side].Fn.DSS1SetTxSubAddress(link, ts, sub_address, length) : -1; }
int32_t DSS1GetCircuitStateKeepTime(uint32_t side, int32_t link, int32_t ts) { return On(side) ? IsdnBindings[side].Fn.DSS1GetCircuitStateKeepTime(link, ts) : -1; }
int32_t DSS1GetPhoNumStr(uint32_t side, int32_t link, int32_t ts, char* buf) { return On(side) ? IsdnBindings[side].Fn.DSS1GetPhoNumStr(link, ts, buf) : -1; }
int32_t DSS1GetPhoNumLen(uint32_t side, int32_t link, int32_t ts) { return On(side) ? IsdnBindings[side].Fn.DSS1GetPhoNumLen(link, ts) : -1; }
int32_t DSS1GetSubAddress(uint32_t side, int32_t link, int32_t ts, char* buf) { return On(side) ? IsdnBindings[side].Fn.DSS1GetSubAddress(link, ts, buf) : -1; }
int32_t DSS1GetCallerSubAddress(uint32_t side, int32_t link, int32_t ts, char* buf) { return On(side) ? IsdnBindings[side].Fn.DSS1GetCallerSubAddress(link, ts, buf) : -1; }
int32_t DSS1GetCallerId(uint32_t side, int32_t link, int32_t ts, char* buf) { return On(side) ? IsdnBindings[side].Fn.DSS1GetCallerId(link, ts, buf) : -1; }
int32_t DSS1GetTxCallerSubAddress(uint32_t side, int32_t link, int32_t ts, char* buf) { return On(side) ? IsdnBindings[side].Fn.DSS1GetTxCallerSubAddress(link, ts, buf) : -1; }
int32_t DSS1GetDisplayMsg(uint32_t side, int32_t link, int32_t ts, char* buf) { return On(side) ? IsdnBindings[side].Fn.DSS1GetDisplayMsg(link, ts, buf) : -1; }
int32_t DSS1GetLinkerStatus(uint32_t side, int32_t link) { return On(side) ? IsdnBindings[side].Fn.DSS1GetLinkerStatus(link) : -1; }
int32_t DSS1GetRestartFailCic(uint32_t side, int32_t link, int32_t index) { return On(side) ? IsdnBindings[side].Fn.DSS1GetRestartFailCic(link, index) : -1; }
int32_t DSS1GetDiscReason(uint32_t side, int32_t link, int32_t ts, char* buf) { return On(side) ? IsdnBindings[side].Fn.DSS1GetDiscReason(link, ts, buf) : -1; }
int32_t DSS1AutoDial(uint32_t side, int32_t link, int32_t ts, const char* number, const char* sub_address, uint8_t sub_length) { return On(side) ? IsdnBindings[side].Fn.DSS1AutoDial(link, ts, number, sub_address, sub_length) : -1; }
int32_t DSS1ChkAutoDial(uint32_t side, int32_t link, int32_t ts) { return On(side) ? IsdnBindings[side].Fn.DSS1ChkAutoDial(link, ts) : -1; }
int32_t DSS1GetChStat(uint32_t side, int32_t link, int32_t ts) { return On(side) ? IsdnBindings[side].Fn.DSS1GetChStat(link, ts) : -1; }
int32_t DSS1Alerting(uint32_t side, int32_t link, int32_t ts) { return On(side) ? IsdnBindings[side].Fn.DSS1Alerting(link, ts) : -1; }
int32_t DSS1PickUp(uint32_t side, int32_t link, int32_t ts) { return On(side) ? IsdnBindings[side].Fn.DSS1PickUp(link, ts) : -1; }
int32_t DSS1HangUp(uint32_t side, int32_t link, int32_t ts, int32_t reason) { return On(side) ? IsdnBindings[side].Fn.DSS1HangUp(link, ts, reason) : -1; }
int32_t DSS1AppendPhoNum(uint32_t side, int32_t link, int32_t ts, const char* digits) { return On(side) ? IsdnBindings[side].Fn.DSS1AppendPhoNum(link, ts, digits) : -1; }
int32_t DSS1WriteLapdMsg(uint32_t side, int32_t link, uint16_t length, const uint8_t* frame) { return On(side) ? IsdnBindings[side].Fn.DSS1WriteLapdMsg(link, length, frame) : -1; }
int32_t DSS1ReadLapdMsg(uint32_t side, int32_t link, uint8_t* buf) { return On(side) ? IsdnBindings[side].Fn.DSS1ReadLapdMsg(link, buf) : -1; }
int32_t DSS1UpdateLapdStatus(uint32_t side, int32_t link, uint16_t word0, uint16_t word1, uint16_t word2) { return On(side) ? IsdnBindings[side].Fn.DSS1UpdateLapdStatus(link, word0, word1, word2) : -1; }
int32_t DSS1UpdateLapdCommand(uint32_t side, int32_t link, uint8_t* command) { return On(side) ? IsdnBindings[side].Fn.DSS1UpdateLapdCommand(link, command) : -1; }
int32_t DSS1GetReadLapdMsgLen(uint32_t side, int32_t link) { return On(side) ? IsdnBindings[side].Fn.DSS1GetReadLapdMsgLen(link) : -1; }
int32_t DSS1GetMsgInFree(uint32_t side, int32_t link) { return On(side) ? IsdnBindings[side].Fn.DSS1GetMsgInFree(link) : -1; }
int32_t DSS1GetFollowMeCallerId(uint32_t side, int32_t link, int32_t ts, char* buf) { return On(side) ? IsdnBindings[side].Fn.DSS1GetFollowMeCallerId(link, ts, buf) : -1; }
int32_t DSS1StartLinker(uint32_t side, int32_t link) { return On(side) ? IsdnBindings[side].Fn.DSS1StartLinker(link) : -1; }
int32_t DSS1StopLinker(uint32_t side, int32_t link) { return On(side) ? IsdnBindings[side].Fn.DSS1StopLinker(link) : -1; }
int32_t DSS1GetProgressMsg(uint32_t side, int32_t link, int32_t ts, char* buf) { return On(side) ? IsdnBindings[side].Fn.DSS1GetProgressMsg(link, ts, buf) : -1; }
int32_t Dss1GetAutoSendKBFlag(uint32_t side, int32_t link, int32_t ts) { return On(side) ? IsdnBindings[side].Fn.Dss1GetAutoSendKBFlag(link, ts) : -1; }
int32_t Dss1GetKB(uint32_t side, int32_t link, int32_t ts) { return On(side) ? IsdnBindings[side].Fn.Dss1GetKB(link, ts) : -1; }
int32_t Dss1SetKB(uint32_t side, int32_t link, int32_t ts, uint8_t kb) { return On(side) ? IsdnBindings[side].Fn.Dss1SetKB(link, ts, kb) : -1; }
int32_t Dss1EnableAutoSendKB(uint32_t side, int32_t link, int32_t ts, int32_t flag) { return On(side) ? IsdnBindings[side].Fn.Dss1EnableAutoSendKB(link, ts, flag) : -1; }
int32_t DSS1SetTxOriginalCallerID(uint32_t side, int32_t link, int32_t ts, const char* number) { return On(side) ? IsdnBindings[side].Fn.DSS1SetTxOriginalCallerID(link, ts, number) : -1; }
int32_t DSS1GetUserCallerId(uint32_t side, int32_t link, int32_t ts, char* buf) { return On(side) ? IsdnBindings[side].Fn.DSS1GetUserCallerId(link, ts, buf) : -1; }
int32_t Dss1SetCallerIdPresent(uint32_t side, int32_t link, int32_t ts, uint8_t presentation) { return On(side) ? IsdnBindings[side].Fn.Dss1SetCallerIdPresent(link, ts, presentation) : -1; }
int32_t DSS1SetNumType(uint32_t side, int32_t link, int32_t ts, int32_t number_class, int32_t type) { return On(side) ? IsdnBindings[side].Fn.DSS1SetNumType(link, ts, number_class, type) : -1; }
int32_t DSS1GetNumType(uint32_t side, int32_t link, int32_t ts, int32_t number_class, int32_t* type) { return On(side) ? IsdnBindings[side].Fn.DSS1GetNumType(link, ts, number_class, type) : -1; }
int32_t DSS1SetCharge(uint32_t side, int32_t link, int32_t ts, int32_t charge) { return On(side) ? IsdnBindings[side].Fn.DSS1SetCharge(link, ts, charge) : -1; }
int32_t DSS1GetUserInfo(uint32_t side, int32_t link, int32_t ts, char* buf) { return On(side) ? IsdnBindings[side].Fn.DSS1GetUserInfo(link, ts, buf) : -1; }
int32_t DSS1GetRedirReason(uint32_t side, int32_t link, int32_t ts) { return On(side) ? IsdnBindings[side].Fn.DSS1GetRedirReason(link, ts) : -1; }
int32_t DSS1GetRedirectNum(uint32_t side, int32_t link, int32_t ts, char* buf) { return On(side) ? IsdnBindings[side].Fn.DSS1GetRedirectNum(link, ts, buf) : -1; }

}  // namespace vxq
