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


}  // namespace




void ResetRecoChannels() {}

RecoModuleFunctions RecoFunctions{};

uint32_t LoadRecoModule(char* errText) {
  if (errText != nullptr) plat::CopyText(errText, kLastErrMsgSize, "Speech-recognition module not loaded!");
  return 0;
}

uint32_t FreeRecoModule() { return 1; }
void ClearRecoFunctions() { RecoFunctions = RecoModuleFunctions{}; }



uint32_t CheckFskEchoCancelCap(const ChannelRecord* ch) {
  if (ch->FskEchoCancelCap != 0) return ch->FskEchoCancelCap;
  SetLastError(ERR_NOT_SUPPORTED, "Fsk echo cancell operation not supported!");
  if (ApiLogOn()) LogLineChReturnError();
  return 0;
}

}  // namespace vxq
