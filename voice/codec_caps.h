// The board's own record codecs per record-capable channel.
#pragma once

#include <cstdint>

namespace vxq {

void InitRecCodecCaps();
void InitRecG729Cap();
void InitRecGsmCap();
void InitRecImaCap();
void InitRecOkiCap();

}  // namespace vxq
