// What the board messages and the board tick hand to the call modules of
// the analog line kinds. The E&M, hook-switch, line-feature, station,
// ring-line and recording-line modules are built: their headers follow.
#pragma once

#include <cstdint>

#include "callctl/em_channel.h"
#include "callctl/hook_switch.h"
#include "callctl/line_features.h"
#include "callctl/recording_line.h"
#include "callctl/station.h"
#include "frame/channel_record.h"
