// File names of the hardware-layer modules and of the kernel driver. The
// model table picks a module per board; the binding loads it by this name,
// beside the library, or first in the simulator's folder when the
// configuration names one (the simulated module carries these names there).
#pragma once

namespace vxq {

// Common module of the boards on the PCI bus.
inline constexpr const char kHwModulePci[] = "libvxqhw_pci.so";
// Boards on the USB bus.
inline constexpr const char kHwModuleUsb[] = "libvxqhw_usb.so";
// The third per-bus module.
inline constexpr const char kHwModulePcie[] = "libvxqhw_pcie.so";
// Models with a module of their own: formatted with the model class
// (1, 2, 4, 8, 9, 10), e.g. "libvxqhw_c01.so".
inline constexpr const char kHwModuleOwnFormat[] = "libvxqhw_c%02d.so";

// The kernel driver named in load-error texts.
inline constexpr const char kKernelDriverName[] = "vxqboard.ko";

}  // namespace vxq
