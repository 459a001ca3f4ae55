// The IP board's kernel device, opened by name and driven by I/O control
// codes, and the folder its firmware files lie in.
//
// There is no kernel device here: a provider answers for the devices (the
// simulated boards in tests, an adapter where real boards exist). Without a
// provider, or when it has no device of that name, the open fails as it
// does for an empty slot.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat {

using DeviceHandle = int32_t;
inline constexpr DeviceHandle kInvalidDevice = -1;

struct BoardDeviceProvider {
  // A handle of 0 or more, or kInvalidDevice when no such device exists.
  DeviceHandle (*open)(void* context, const char* name);
  // True on success; *returned gets the output byte count.
  bool (*io_control)(void* context, DeviceHandle device, uint32_t code, const void* in, uint32_t in_size, void* out,
                     uint32_t out_size, uint32_t* returned);
  void (*close)(void* context, DeviceHandle device);
  void* context;
};

// From now on devices come from the provider (copied); null: no devices.
void SetBoardDeviceProvider(const BoardDeviceProvider* provider);

DeviceHandle OpenBoardDevice(const char* name);
// False for an invalid handle or when the device refuses the code.
bool BoardDeviceIoControl(DeviceHandle device, uint32_t code, const void* in, uint32_t in_size, void* out,
                          uint32_t out_size, uint32_t* returned);
void CloseBoardDevice(DeviceHandle device);

// The firmware folder: VXQ_FIRMWARE_DIR when set and not empty (a final '/'
// dropped), else "system32/drivers" under the Windows directory. False and
// buf empty when it does not fit.
bool GetFirmwareDir(char* buf, size_t size);

}  // namespace plat
