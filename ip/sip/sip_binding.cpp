#include "ip/sip/sip_binding.h"

#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <iterator>
#include <string>
#include <vector>

#include "frame/api/last_error.h"
#include "frame/life/module_search.h"
#include "platform/format.h"

namespace vxq {

char SipStackModulePath[kSipStackModulePathSize];
void* SipStackModule = nullptr;
SipFunctionSlots SipStackSlots;

namespace {

std::mutex g_fileMu;
std::string g_file = SIP_MODULE_FILE;
// A stand-in table takes the module's place without a file.
bool g_installed = false;
int g_installedHandle;

const char* const kSlotNames[SIP_MODULE_SLOTS] = {
#define SIP_FN(slot, ret, name, params, args) #name,
#include "modules/contract/sip_functions.def"
};

void** Slots() { return reinterpret_cast<void**>(&SipStackSlots); }

// The look-up order: slot order, except that the body getter comes right
// after the header getter, the OPTIONS out of calls before the RTP family,
// the log before the DSP family, the DSP family in an order of its own and
// the subscription functions after it.
constexpr int kDspLoadSlot = 98;
constexpr int kDspFreeSlot = 99;
constexpr int kFirstQuietDsp = 2;  // from here the DSP look-ups fail without a text
constexpr int kDspOrder[] = {98, 99, 101, 100, 102, 103, 108, 104, 105, 109, 107, 106};

std::vector<int> LookupOrder() {
  std::vector<int> order;
  for (int s = 0; s <= 15; ++s) order.push_back(s);
  order.push_back(36);
  for (int s = 16; s <= 35; ++s) order.push_back(s);
  for (int s = 37; s <= 72; ++s) order.push_back(s);
  order.push_back(115);
  order.push_back(116);
  for (int s = 73; s <= 97; ++s) order.push_back(s);
  order.push_back(112);
  for (int s : kDspOrder) order.push_back(s);
  order.push_back(110);
  order.push_back(111);
  return order;
}

void Text(char* errText, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void Text(char* errText, const char* fmt, ...) {
  if (errText == nullptr) return;
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(errText, kLastErrMsgSize, fmt, ap);
  va_end(ap);
}

void Unload() {
  if (SipStackModule != nullptr && !g_installed) dlclose(SipStackModule);
  SipStackModule = nullptr;
  g_installed = false;
}

}  // namespace

void SetSipStackModuleFile(const char* name) {
  std::lock_guard<std::mutex> lk(g_fileMu);
  g_file = name != nullptr ? name : SIP_MODULE_FILE;
}

void InstallSipStackSlots(const SipFunctionSlots& slots) {
  SipStackSlots = slots;
  SipStackModule = &g_installedHandle;
  g_installed = true;
}

uint32_t BindSipStackDll(char* errText) {
  {
    std::lock_guard<std::mutex> lk(g_fileMu);
    plat::CopyText(SipStackModulePath, kSipStackModulePathSize, g_file.c_str());
  }
  if (g_installed) return 1;  // a test's stand-in is in the module's place
  void* handle = OpenDriverModule(SipStackModulePath);
  if (handle == nullptr) {
    Text(errText, "Load SipStack dll Failed! %s", SipStackModulePath);
    return 0;
  }
  SipStackModule = handle;
  g_installed = false;
  void** slots = Slots();
  for (int slot : LookupOrder()) {
    slots[slot] = dlsym(handle, kSlotNames[slot]);
    if (slots[slot] != nullptr) continue;
    int dspRank = -1;
    for (int i = 0; i < int(std::size(kDspOrder)); ++i) {
      if (kDspOrder[i] == slot) dspRank = i;
    }
    if (dspRank < 0 || dspRank < kFirstQuietDsp) {
      const char* file = (slot == kDspLoadSlot || slot == kDspFreeSlot) ? SIP_DSP_MODULE_FILE : SipStackModulePath;
      Text(errText, "Init error: \"%s()\" not found! DLL=%s!", kSlotNames[slot], file);
    }
    Unload();
    return 0;
  }
  if (SipStackSlots.R537_LoadR537DLL() == 0) {
    Text(errText, "Init error: LoadR537DLL failed!");
    SipStackSlots.R537_FreeR537DLL();
    Unload();
    return 0;
  }
  for (int slot : {113, 114}) {
    slots[slot] = dlsym(handle, kSlotNames[slot]);
    if (slots[slot] == nullptr) {
      Text(errText, "Init error: \"%s()\" not found! DLL=%s!", kSlotNames[slot], SipStackModulePath);
      Unload();
      return 0;
    }
  }
  return 1;
}

uint32_t LoadSipStack(char* errText) { return BindSipStackDll(errText); }

void UnloadSipStack() {
  if (SipStackModule == nullptr) return;
  if (SipStackSlots.R537_FreeR537DLL != nullptr) SipStackSlots.R537_FreeR537DLL();
  Unload();
}

void FreeSipStackDll() { Unload(); }

bool SipStackLoaded() { return SipStackModule != nullptr; }

void SipInitLinuxBoard(uint32_t board, const char* file) { R537_InitLinuxBoard(int32_t(board), file); }

char* SipStrCopyN(char* dst, const char* src, size_t count) {
  if (dst == nullptr || src == nullptr) return nullptr;
  std::memcpy(dst, src, count);
  dst[count] = '\0';
  return dst;
}

void SipLog(int32_t level, const char* fmt, ...) {
  if (SipStackModule == nullptr || SipStackSlots.SipLogEx == nullptr) return;
  char text[1024];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  SipStackSlots.SipLogEx(level, "%s", text);
}

#define SIP_FN_DIRECT(slot, ret, name, params, args)
#define SIP_FN(slot, ret, name, params, args) \
  ret name params { return SipStackSlots.name args; }
#include "modules/contract/sip_functions.def"

}  // namespace vxq
