// What start-up and the close need of board hot-plug and of the IP board's
// DSP link, which are not built yet: no hot-plug server is started and no
// firmware can be loaded. Board access's own files replace these.
#pragma once

#include <cstdint>

namespace vxq {

uint32_t InitSCMServer();
void CloseSCMServer();
// One step of the board's hot-plug machine; the board poll thread calls it
// for every configured board in every cycle.
void SCMOnTimer(uint32_t board);
// Negative: there is no DSP link to load firmware through.
int32_t LoadDspFirmware(uint32_t board);
// The firmware file named in the failure text of a load.
inline constexpr char kDspFirmwareFile[] = "vxqdsp.bin";

}  // namespace vxq
