// Loading the IP board's DSP: the firmware download at start-up through the
// hardware layer, and the replacement of its system image through the
// board's device. One procedure runs at a time: they share the receive queue.
#pragma once

#include <cstdint>

#include "platform/board_device.h"

namespace vxq {

// The firmware file, in the firmware folder (plat::GetFirmwareDir).
inline constexpr char kDspFirmwareFile[] = "vxqdsp.bin";
inline constexpr uint32_t kDspHelloLimitMs = 30000;
inline constexpr uint32_t kDspDownloadLimitMs = 40000;
inline constexpr uint32_t kDspUpdateLimitMs = 240000;
inline constexpr uint32_t kDspPathSize = 260;
inline constexpr int32_t kDspDeviceSlots = 20;

// 0 when the firmware was taken and the DSP started, else -1.
int32_t LoadDspFirmware(uint32_t board);
// 0 when the image was installed, else -1.
int32_t UpdateDspLinux(plat::DeviceHandle device, const char* imagePath);
// The body of TqmIpUpdateSystem.
int32_t IpUpdateSystem(const char* imagePath);
// Board models whose DSP takes a system image.
bool IsDspUpdateModel(uint32_t model);
// Never a 32-bit process on a 64-bit system here.
int32_t IsWow64();

}  // namespace vxq
