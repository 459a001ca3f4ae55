#include "tap/wqn_decoder_module.h"

#include <dlfcn.h>

#include <string>
#include <vector>

#include "frame/api/last_error.h"
#include "frame/config/debug_config.h"
#include "frame/config/system_config.h"
#include "frame/life/module_search.h"
#include "tap/module_station_state.h"
#include "tap/raw_record.h"
#include "tap/station_msg_route.h"
#include "vxq_j8/tap_api.h"

namespace vxq {

static_assert(sizeof(TqmWqnDecodedMsg) == sizeof(WqnDecodedMsg));
static_assert(offsetof(TqmWqnDecodedMsg, data_length) == offsetof(WqnDecodedMsg, data_length));

WqnModuleFunctions WqnModule;
WqnFn_WqnOutputLCD WqnOutputLCD = nullptr;

namespace {

std::string g_file = WQN_MODULE_FILE;
void* g_handle = nullptr;
// The record of each table entry: the module names a channel by the handle
// index + 1, never by an address.
std::vector<ChannelRecord*> g_channels;

std::string BaseName(const std::string& file) {
  const size_t slash = file.rfind('/');
  return slash == std::string::npos ? file : file.substr(slash + 1);
}

void Unbind() {
  WqnModule = WqnModuleFunctions{};
  WqnOutputLCD = nullptr;
  if (g_handle != nullptr) dlclose(g_handle);
  g_handle = nullptr;
  g_channels.clear();
}

}  // namespace

void SetWqnModuleFile(const char* file) { g_file = file != nullptr ? file : WQN_MODULE_FILE; }

uint32_t LoadWqnDecoder(const WqnDecodeChEntry* table, uint16_t count, ChannelRecord* const* channels) {
  Unbind();
  g_handle = OpenDriverModule(g_file.c_str());
  if (g_handle == nullptr) {
    SetLastErrMsg("Load %s failed", g_file.c_str());
    return 0;
  }
  WqnModuleFunctions bound;
#define VXQ_WQN_BIND(name)                                                                                 \
  bound.name = reinterpret_cast<WqnFn_##name>(dlsym(g_handle, #name));                                     \
  if (bound.name == nullptr) {                                                                             \
    SetLastErrMsg("Init error: \"%s()\" not found! DLL=%s", #name, BaseName(g_file).c_str());              \
    Unbind();                                                                                              \
    return 0;                                                                                              \
  }
  WQN_FUNCTIONS(VXQ_WQN_BIND)
#undef VXQ_WQN_BIND
  g_channels.assign(channels, channels + count);
  WqnModule = bound;
  if (bound.WqnStartup(table, count, WqnDecoderCallback) == 0) {
    char text[kLastErrMsgSize] = "";
    bound.WqnGetLastErrMsg(text);
    text[kLastErrMsgSize - 1] = '\0';
    SetLastErrMsgText(text);
    Unbind();
    return 0;
  }
  WqnOutputLCD = bound.WqnOutputLCD;
  return 1;
}

void UnloadWqnDecoder() {
  if (WqnModule.WqnShutdown != nullptr) WqnModule.WqnShutdown();
  Unbind();
}

int32_t WqnDecoderCallback(uint32_t handle, const WqnDecodedMsg* msg, const uint32_t* command, const uint16_t* value) {
  if (msg == nullptr || handle == 0 || handle > g_channels.size()) return 0;  // not a handle of ours
  ChannelRecord* ch = g_channels[handle - 1];
  {
    // The module may call back on a thread of its own.
    plat::CriticalSectionGuard hold(TapPairLockOf(ch));
    if (command != nullptr && value != nullptr && *command == 1) SetVoxChSelect(ch, *value);
    if (DEventUpdates == 0 && WqnFilterRepeatedMsg(ch, msg) != 0) return 0;
    HandleDecodedMsg(ch, msg);
  }
  if (OutputZADRawData == kZadRawDataOn) {
    if (const ZADRawDataCallback raw = WqnRawDataCallback.load(std::memory_order_acquire)) {
      raw(ch->AppCh, kRawKindDecoded, 0, 0, nullptr, reinterpret_cast<const TqmWqnDecodedMsg*>(msg));
    }
  }
  return 0;
}

}  // namespace vxq
