// The H.323 module: bound by name, started with the configuration, stopped
// at close; the map from its call tokens to channels; the callbacks that
// connect its RTP functions and the boards' close acknowledgements.
#include "ip/h323/h323_module.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <type_traits>
#include <unordered_map>

#include "board/hw_wrappers.h"
#include "frame/api/last_error.h"
#include "frame/life/module_search.h"
#include "ip/ip_seams.h"
#include "platform/format.h"

namespace vxq {

H323Functions H323Module;
std::recursive_mutex H323EventLock;
std::recursive_mutex H323TokenMapLock;
std::recursive_mutex H323CallLock;
std::mutex H323LogLock;

namespace {

std::string g_file = H323_MODULE_FILE;
char g_loadedFile[260] = {};
void* g_handle = nullptr;
std::unordered_map<std::string, int32_t> g_tokens;  // token to application channel + 1

const char* StartErrorText(int32_t result) {
  switch (result) {
    case 3: return "H323 Localport config error : number is too big(should not > 0xfffd)!!\n";
    case 4: return "H323 RTPRange config error : format error!!\n";
    case 5: return "RH323 TPRange config error : start port shoult not >= end port!!\n";
    case 6: return "H323 RTPRange config error : start port number is too big(should not > 0xfffd)!!\n";
    case 7: return "H323 RTPRange config error : end port number is too big(should not > 0xfffd)!!\n";
    case 8: return "H323 SendDtmfType config error : value is out of range!!\n";
    case 9: return "H323 FastStart config error : value is out of range!!\n";
    case 10: return "H323 Tunnel config error : value is out of range!!\n";
    case 11: return "H323 JitterDelay config error : format error!!\n";
    case 12: return "H323 JitterDelay config error : max delay should not >= end delay!!\n";
    case 13: return "H323 EndpointType config error : value is out of range!!\n";
    case 14: return "H323 AudioCodecList config error : value is out of range!!\n";
    case 15: return "H323 LocalIP config error : LocalIP can't resolved!!\n";
    case 16: return "H323 start Listen error : LocalIP or Localport unusable!!\n";
    case 17:
      return "H323 gatekeeper error :can't discover a gk or gk is unusable or refused by gk,use \"ethereal\" for "
             "detial!\n";
    case 18: return "H323 LogLevel config error : value is out of range!!\n";
    default: return " Unkown H323 stack init error!!\n";
  }
}

template <class Fn>
bool Bind(Fn& slot, const char* name) {
  slot = reinterpret_cast<Fn>(dlsym(g_handle, name));
  if (slot != nullptr) return true;
  SetLastError(ERR_CONFIG, "Init error: \"%s()\" not found! DLL=%s!", name, g_loadedFile);
  return false;
}

bool BindH323Functions() {
  return Bind(H323Module.H323RegOnEvent, "H323RegOnEvent") && Bind(H323Module.OnAppEvent, "OnAppEvent") &&
         Bind(H323Module.H323_SendDataInRTP, "H323_SendDataInRTP") &&
         Bind(H323Module.H323_RcvDataFromRTP, "H323_RcvDataFromRTP");
}

// The kind-1 callbacks of every board: the module's RTP functions and the
// close acknowledgement. The board calls them as it calls every IP data
// callback (user, second value, buffer, length); the module takes the
// buffer and length before the second value.
int32_t H323SendDataInRtpCb(int32_t user, int32_t second, uint8_t* data, int32_t length) {
  H323RtpFunction fn = H323Module.H323_SendDataInRTP;
  return fn != nullptr ? fn(user, data, length, second) : 0;
}
int32_t H323RcvDataFromRtpCb(int32_t user, int32_t second, uint8_t* data, int32_t length) {
  H323RtpFunction fn = H323Module.H323_RcvDataFromRTP;
  return fn != nullptr ? fn(user, data, length, second) : 0;
}
static_assert(std::is_same_v<decltype(&H323SendDataInRtpCb), HwIpDataFun>, "an IP data callback");

void ClearCallTexts(CallDataBlock& b) {
  b.RemoteNameLen = 0;
  std::memset(b.RemoteName, 0, sizeof b.RemoteName);
  std::memset(b.IpCallAlias, 0, sizeof b.IpCallAlias);
  b.IpMediaCodec = 0xFFFFFFFFu;
  std::memset(b.IpCallData, 0xFF, sizeof b.IpCallData);
}

}  // namespace

int32_t H323OnCloseIPChanAck(uint32_t board, int32_t ch) {
  char boardText[16], chText[16];
  std::snprintf(boardText, sizeof boardText, "%u", board);
  std::snprintf(chText, sizeof chText, "%d", ch);
  return H323AppEvent(H323_OP_CLOSE_ACK, 0, reinterpret_cast<intptr_t>(boardText),
                      reinterpret_cast<intptr_t>(chText)) == -1
             ? -1
             : 0;
}

void SetH323ModuleFile(const char* file) { g_file = file != nullptr ? file : H323_MODULE_FILE; }

int32_t H323AppEvent(int32_t code, intptr_t p1, intptr_t p2, intptr_t p3) {
  OnAppEventFn fn = H323Module.OnAppEvent;
  return fn != nullptr ? fn(code, p1, p2, p3) : -1;
}

// The close stops the module but keeps it loaded; a new start loads it afresh.
uint32_t LoadH323Dll() {
  FreeH323Dll();
  plat::CopyText(g_loadedFile, sizeof g_loadedFile, g_file.c_str());
  g_handle = OpenDriverModule(g_loadedFile);
  if (g_handle == nullptr) {
    SetLastError(ERR_CONFIG, "Initialization failed while loading the H.323 module %s!", g_loadedFile);
    return 0;
  }
  if (!BindH323Functions()) {
    FreeH323Dll();
    return 0;
  }
  return 1;
}

uint32_t FreeH323Dll() {
  H323Module = H323Functions{};
  if (g_handle != nullptr) dlclose(g_handle);
  g_handle = nullptr;
  return 1;
}

uint32_t LoadH323Module(const char* file) {
  std::tm today{};
  uint32_t ms = 0;
  H323LogClock(&today, &ms);
  if (OpenH323Log(today) == 0) return 0;
  WriteH323Log(3, "===========================Start Load Qorvex H323 Module===========================\n");
  H323Module.H323RegOnEvent(H323CallbackOnEvent, WriteH323Log);
  const int32_t result = H323AppEvent(H323_OP_START, 0, reinterpret_cast<intptr_t>(file), 0);
  if (result != 0) {
    SetLastError(ERR_CONFIG, "%s", StartErrorText(result));
    CloseH323Log();
    return 0;
  }
  IpRegTxCallback(1, reinterpret_cast<HwOpaqueFun>(&H323SendDataInRtpCb));
  IpRegRxCallback(1, reinterpret_cast<HwOpaqueFun>(&H323RcvDataFromRtpCb));
  HwRegCloseIPChanAck(1, reinterpret_cast<HwOpaqueFun>(&H323OnCloseIPChanAck));
  H323AppEvent(H323_OP_AFTER_START, 0, 0, 0);
  if (StartH323NetCheck() == 0) {
    SetLastError(ERR_CONFIG, " Start H323 NetCheck module error!!\n");
    H323AppEvent(H323_OP_STOP, 0, 0, 0);
    CloseH323Log();
    return 0;
  }
  WriteH323Log(3, "===========================H323 Module Load Success!!===========================\n");
  return 1;
}

uint32_t UnloadH323Module() {
  StopH323NetCheck();
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The stack stops its event threads before it answers.
  H323AppEvent(H323_OP_STOP, 0, 0, 0);
  H323ClearTokenMap();
  WriteH323Log(3, "===========================unLoad Qorvex H323 Module===========================\n");
  CloseH323Log();
  return 1;
}

ChannelRecord* GetRelatedCh(const char* token) {
  if (token == nullptr) {
    WriteH323Log(2, "Error :: token is NULL in function \"GetRelatedCh\" !!\n");
    return nullptr;
  }
  std::lock_guard<std::recursive_mutex> guard(H323TokenMapLock);
  auto it = g_tokens.find(token);
  if (it == g_tokens.end()) return nullptr;
  return AppChannel(it->second - 1);
}

void H323SetToken(ChannelRecord* ch, const char* token) {
  std::lock_guard<std::recursive_mutex> guard(H323TokenMapLock);
  plat::CopyText(ch->Ip.H323Token, sizeof ch->Ip.H323Token, token);
  g_tokens[ch->Ip.H323Token] = ch->AppCh + 1;
}

uint32_t H323ClearToken(ChannelRecord* ch) {
  std::lock_guard<std::recursive_mutex> guard(H323TokenMapLock);
  if (ch->Ip.H323Token[0] == '\0') return 0;
  g_tokens.erase(ch->Ip.H323Token);
  std::memset(ch->Ip.H323Token, 0, sizeof ch->Ip.H323Token);
  ClearCallTexts(*ch->CallData);
  return 1;
}

bool H323CopyToken(ChannelRecord* ch, char* out) {
  std::lock_guard<std::recursive_mutex> guard(H323TokenMapLock);
  plat::CopyText(out, H323_TOKEN_SIZE, ch->Ip.H323Token);
  return out[0] != '\0';
}

bool H323HasToken(ChannelRecord* ch) {
  std::lock_guard<std::recursive_mutex> guard(H323TokenMapLock);
  return ch->Ip.H323Token[0] != '\0';
}

void H323ClearTokenMap() {
  std::lock_guard<std::recursive_mutex> guard(H323TokenMapLock);
  g_tokens.clear();
}

}  // namespace vxq
