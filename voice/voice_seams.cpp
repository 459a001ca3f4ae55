// Stand-ins until voice record and the voice index exist: the index holds
// no segment, the recogniser is absent, the record blocks are barely set up.
#include "voice/voice_seams.h"

#include <new>

#include "frame/api_log.h"
#include "frame/channel_record.h"
#include "frame/config_file.h"
#include "frame/last_error.h"
#include "frame/log_mode.h"
#include "frame/system_config.h"
#include "platform/format.h"
#include "platform/ini.h"

namespace vxq {

namespace {

constexpr size_t kPlayMemEntrySize = 12;
uint8_t* PlayMemList = nullptr;
uint32_t PlayMemListCount = 0;

}  // namespace

uint32_t LoadIndexConfig(const char* name) {
  if (name == nullptr) return 1;
  char path[kConfigPathSize];
  if (LocateConfigFile(name, "ZkIndex.ini", path) == 0) {
    SetLastError(ERR_CONFIG, "Index config-file not found! file name=%s", path);
    return 0;
  }
  const uint32_t segments = plat::GetPrivateProfileIntA("System", "MaxIndexSeg", 0, path);
  if (segments == 0) return 1;
  if (segments >= 65536) {
    SetLastError(ERR_CONFIG, "Error loading index config-file: MaxIndexSeg=%u out of range!", segments);
    return 0;
  }
  // Segments need the play engine, which is not there to load them.
  SetLastError(ERR_NOT_SUPPORTED, "Index operation is unavailable!");
  return 0;
}

uint32_t FreeIndexTables() { return 1; }


void ResetRecoChannels() {}

RecoModuleFunctions RecoFunctions{};

uint32_t LoadRecoModule(char* errText) {
  if (errText != nullptr) plat::CopyText(errText, kLastErrMsgSize, "Speech-recognition module not loaded!");
  return 0;
}

uint32_t FreeRecoModule() { return 1; }
void ClearRecoFunctions() { RecoFunctions = RecoModuleFunctions{}; }

uint32_t AllocPlayMemList() {
  PlayMemListCount = 0;
  if (MaxPlayMemList == 0) return 1;
  PlayMemList = new (std::nothrow) uint8_t[size_t(MaxPlayMemList) * kPlayMemEntrySize]();
  if (PlayMemList == nullptr) {
    SetLastError(ERR_MEMORY, "Init error: Allocating memory failed!");
    return 0;
  }
  return 1;
}

void FreePlayMemList() {
  PlayMemListCount = 0;
  delete[] PlayMemList;
  PlayMemList = nullptr;
}

bool PlayMemListAllocated() { return PlayMemList != nullptr; }

uint32_t CheckFskEchoCancelCap(const ChannelRecord* ch) {
  if (ch->FskEchoCancelCap != 0) return ch->FskEchoCancelCap;
  SetLastError(ERR_NOT_SUPPORTED, "Fsk echo cancell operation not supported!");
  if (ApiLogOn()) LogLineChReturnError();
  return 0;
}

}  // namespace vxq
