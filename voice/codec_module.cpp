#include "voice/codec_module.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

#include "frame/api/last_error.h"
#include "frame/life/module_search.h"
#include "platform/format.h"

namespace vxq {

CodecModuleFunctions CodecFunctions{};
uint32_t CodecModuleReady;

namespace {

// Start, close and the configuration reader run on one thread; the lock
// keeps a test's file choice and a load from meeting.
std::mutex g_mu;
std::string g_file = CODEC_MODULE_FILE;
void* g_handle = nullptr;

}  // namespace

void SetCodecModuleFile(const char* name) {
  std::lock_guard<std::mutex> lk(g_mu);
  g_file = name != nullptr ? name : CODEC_MODULE_FILE;
}

const char* CodecModuleFile() {
  std::lock_guard<std::mutex> lk(g_mu);
  return g_file.c_str();
}

bool CodecModuleLoaded() {
  std::lock_guard<std::mutex> lk(g_mu);
  return g_handle != nullptr;
}

uint32_t LoadCodecModule(char* errText) {
  std::lock_guard<std::mutex> lk(g_mu);
  if (g_handle == nullptr) {
    g_handle = OpenDriverModule(g_file.c_str());
    if (g_handle == nullptr) {
      if (errText != nullptr) {
        plat::FormatText(errText, kLastErrMsgSize, "Initialization failed while loading %s!", g_file.c_str());
      }
      return 0;
    }
  }
  CodecModuleFunctions bound{};
#define VXQ_CODEC_BIND(name)                                                                                       \
  bound.name = reinterpret_cast<CodecFn_##name>(dlsym(g_handle, #name));                                           \
  if (bound.name == nullptr) {                                                                                     \
    if (errText != nullptr) {                                                                                      \
      plat::FormatText(errText, kLastErrMsgSize, "Init error: \"%s()\" not found! DLL=%s!", #name, g_file.c_str()); \
    }                                                                                                              \
    return 0;                                                                                                      \
  }
  CODEC_MODULE_FUNCTIONS(VXQ_CODEC_BIND)
#undef VXQ_CODEC_BIND
  CodecFunctions = bound;
  return 1;
}

uint32_t FreeCodecModule() {
  std::lock_guard<std::mutex> lk(g_mu);
  CodecFunctions = CodecModuleFunctions{};
  CodecModuleReady = 0;
  if (g_handle != nullptr) {
    dlclose(g_handle);
    g_handle = nullptr;
  }
  return 1;
}

int32_t StreamCvtInit(int32_t appChannels) {
  return CodecFunctions.StreamCvtInit != nullptr ? CodecFunctions.StreamCvtInit(appChannels) : 0;
}

void SetMP3CodecSpd(int32_t bitRateIndex) {
  if (CodecFunctions.SetMP3CodecSpd != nullptr) CodecFunctions.SetMP3CodecSpd(bitRateIndex);
}

void WorkEnd() {
  if (CodecFunctions.WorkEnd != nullptr) CodecFunctions.WorkEnd();
}

int32_t DeCompressBlock(int32_t appCh, const uint8_t* in, uint8_t* out, int32_t inLen, int32_t kind, int32_t first,
                        int32_t last) {
  if (CodecFunctions.DeCompressBlock == nullptr) return 0;
  return CodecFunctions.DeCompressBlock(appCh, in, out, inLen, kind, first, last);
}

int32_t CompressBlock(int32_t appCh, const uint8_t* in, uint8_t* out, int32_t encoderWord, int32_t* heldBack,
                      int32_t inLen, int32_t kind) {
  if (CodecFunctions.CompressBlock == nullptr) return 0;
  return CodecFunctions.CompressBlock(appCh, in, out, encoderWord, heldBack, inLen, kind, 0, 0);
}

}  // namespace vxq
