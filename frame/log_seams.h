// What the log files need of subsystems that are not built yet: the ISDN
// module's own log, the monitoring log writers and the PCM links' status.
// Each answers as its subsystem would with nothing running; the subsystem's
// own files replace these when it arrives.
#pragma once

#include <cstdint>

#include "e1/isdn/isdn_link_layer.h"
#include "e1/pcm/pcm_link_table.h"

namespace vxq {

// CheckIsdnApiOpen and IsdnApiIsOpen: e1/isdn/isdn_link_layer.h.
// The ISDN module's log switch and settings (e1/isdn): the checks of the
// log exports, then the module's answer.
int32_t IsdnSetLogEnable(int32_t kind, int32_t logSwitch, int32_t createMode);
int32_t IsdnSetLogAttribute(int32_t kind, int32_t hours, int32_t keep, int32_t total, const char* folder);

// The monitored SS7 and ISDN log writers; with flush 1 only the rotation check.
int WriteSpySs7Log(int32_t pcm, const uint8_t* data, int32_t length, int32_t flush);
int WriteSpyIsdnLog(uint8_t value, const uint8_t* data, int32_t length, uint32_t info, int32_t flush);

// The status word of a PCM link: GetPcmLinkStatus of e1/pcm/pcm_link_table.h.

}  // namespace vxq
