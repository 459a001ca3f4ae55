// What is left of the voice stand-ins: the FSK echo-cancel capability check.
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

uint32_t CheckFskEchoCancelCap(const ChannelRecord* ch) {
  if (ch->FskEchoCancelCap != 0) return ch->FskEchoCancelCap;
  SetLastError(ERR_NOT_SUPPORTED, "Fsk echo cancell operation not supported!");
  if (ApiLogOn()) LogLineChReturnError();
  return 0;
}

}  // namespace vxq
