// The SCCP and TCAP modules: found among the modules already loaded or
// loaded beside the library, bound by name; received SCCP MSUs to the SCCP
// module, and its outgoing MSUs, on every master tick, to their
// destinations' queues.
#include "ss7/sccp/sccp_access.h"

#include <dlfcn.h>

#include <cstring>
#include <string>

#include "frame/api/last_error.h"
#include "frame/life/driver_start.h"
#include "frame/life/module_search.h"
#include "platform/format.h"
#include "ss7/client/ss7_client.h"
#include "ss7/client/ss7_handler.h"

namespace vxq {

SccpFunctions SccpModule;
TcapFunctions TcapModule;

namespace {

std::string g_sccpFile = SCCP_MODULE_FILE;
std::string g_tcapFile = TCAP_MODULE_FILE;
void* g_sccpHandle = nullptr;
void* g_tcapHandle = nullptr;

constexpr uint32_t kSendBuffer = SCCP_SEND_BUFFER_SIZE;
constexpr uint32_t kHeader = SCCP_HEADER_SIZE;

// The base name of a file, which is what an already loaded module answers to.
std::string BaseName(const std::string& file) {
  const size_t slash = file.rfind('/');
  return slash == std::string::npos ? file : file.substr(slash + 1);
}

// The module already in the process, else loaded; null with the text set.
void* FindOrLoad(const std::string& file, char* errText) {
  void* handle = dlopen(BaseName(file).c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) handle = OpenDriverModule(file.c_str());
  if (handle == nullptr) plat::FormatText(errText, kLastErrMsgSize, "Initialization failed while loading %s!", file.c_str());
  return handle;
}

void* Missing(void*& handle, const char* name, const std::string& file, char* errText) {
  plat::FormatText(errText, kLastErrMsgSize, "Init error: \"%s()\" not found! DLL=%s!", name, file.c_str());
  dlclose(handle);
  handle = nullptr;
  return nullptr;
}

// The MSU of an outgoing message goes to the first destination with its DPC.
uint32_t DestinationOf(const uint8_t* msu, uint16_t length) {
  if (length < 4) return kMaxDpc;
  const uint32_t value = msu[1] | (uint32_t(msu[2]) << 8) | (uint32_t(msu[3]) << 16);
  for (uint32_t i = 0; i < DpcListCount && i < kMaxDpc; ++i) {
    if (DpcList[i].DpcValue == value) return DpcList[i].Q_C4TCreated != 0 ? i : kMaxDpc;
  }
  return kMaxDpc;
}

}  // namespace

void SetSccpModuleFiles(const char* sccp, const char* tcap) {
  g_sccpFile = sccp != nullptr ? sccp : SCCP_MODULE_FILE;
  g_tcapFile = tcap != nullptr ? tcap : TCAP_MODULE_FILE;
}

void WriteSccpMsgHeader(uint8_t* header, uint16_t length) {
  std::memset(header, 0, kHeader);
  header[0] = 0x01;
  header[1] = 0x8F;
  header[4] = 0x22;
  header[5] = 0x33;
  header[14] = uint8_t(length);
  header[15] = uint8_t(length >> 8);
}

uint32_t LoadSccpModule(char* errText) {
  g_sccpHandle = FindOrLoad(g_sccpFile, errText);
  if (g_sccpHandle == nullptr) return 0;
  SccpFunctions bound{};
#define VXQ_SCCP_BIND(name)                                                          \
  bound.name = reinterpret_cast<SccpFn_##name>(dlsym(g_sccpHandle, #name));         \
  if (bound.name == nullptr) return Missing(g_sccpHandle, #name, g_sccpFile, errText) != nullptr;
  SCCP_FUNCTIONS(VXQ_SCCP_BIND)
#undef VXQ_SCCP_BIND
  SccpModule = bound;
  return 1;
}

uint32_t LoadTcapModule(char* errText) {
  g_tcapHandle = FindOrLoad(g_tcapFile, errText);
  if (g_tcapHandle == nullptr) return 0;
  TcapFunctions bound{};
#define VXQ_TCAP_BIND(name)                                                          \
  bound.name = reinterpret_cast<TcapFn_##name>(dlsym(g_tcapHandle, #name));         \
  if (bound.name == nullptr) return Missing(g_tcapHandle, #name, g_tcapFile, errText) != nullptr;
  TCAP_FUNCTIONS(VXQ_TCAP_BIND)
#undef VXQ_TCAP_BIND
  TcapModule = bound;
  return 1;
}

void FreeSccpModule() {
  plat::CriticalSectionGuard guard(Ss7Lock);
  SccpModule = SccpFunctions{};
  if (g_sccpHandle != nullptr) dlclose(g_sccpHandle);
  g_sccpHandle = nullptr;
}

void FreeTcapModule() {
  TcapModule = TcapFunctions{};
  if (g_tcapHandle != nullptr) dlclose(g_tcapHandle);
  g_tcapHandle = nullptr;
}

void SccpReceiveMsu(uint16_t length, const uint8_t* msu) {
  if (SccpModule.SccpSaveReceivedMessage == nullptr || length > kMaxMsuLength + 1) return;
  uint8_t message[kHeader + kMaxMsuLength + 1];
  WriteSccpMsgHeader(message, length);
  std::memcpy(message + kHeader, msu, length);
  SccpModule.SccpSaveReceivedMessage(uint32_t(length) + kHeader, message);
  uint32_t got = 0;
  static uint8_t unused[SCCP_RECEIVE_BUFFER_SIZE];  // under Ss7Lock
  std::memset(unused, 0, sizeof unused);
  SccpModule.SccpGetReceivedMessage(&got, unused);
}

void SccpToMtpPump() {
  if (SccpModule.MtpGetSccpMessage == nullptr) return;
  for (;;) {
    uint8_t buffer[kSendBuffer] = {};
    uint32_t total = 0;
    if (SccpModule.MtpGetSccpMessage(&total, buffer) == 0) return;
    // A length the buffer cannot hold, or no MSU behind the header, is
    // the module's fault: the message goes and the rest wait a tick.
    if (total <= kHeader || total > kSendBuffer) {
      Ss7Trace(true, "<Ss7C@SccpToMtpPump> ERROR: SCCP message of %u bytes, dropped!", unsigned(total));
      return;
    }
    const auto length = uint16_t(total - kHeader);
    const uint8_t* msu = buffer + kHeader;
    const uint32_t index = DestinationOf(msu, length);
    if (index >= kMaxDpc) {
      Ss7Trace(true, "<Ss7C@SccpToMtpPump> ERROR: SCCP message to an unknown DPC, dropped!");
      return;
    }
    plat::CriticalSectionGuard guard(Ss7Lock);
    if (Ss7QueueMsu(length, msu, index) == 0) return;
  }
}

}  // namespace vxq
