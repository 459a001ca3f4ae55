// The boards of the older interface by I/O port: the two port sets, the
// check that refuses any other port for good, and the user boards that one
// process names for every process sharing the load section.
//
// The user-board count and the bad-port flag are words of the shared load
// section (platform/load_section.h). Whoever reads and changes them in one
// step holds a plat::LoadSectionLock around both.
#pragma once

#include <cstdint>

namespace vxq {

enum LegacyBoardKind : uint32_t { LEGACY_STANDARD_BOARD = 0, LEGACY_USER_BOARD = 1 };

inline constexpr uint32_t kLegacyPortsPerKind = 8;

// 1 when the port belongs to the kind's set. Port 0 is quietly not valid;
// any other port sets the shared bad-port flag and the last error text
// "Invalid board IO port address! PortAddress=%ld" (the code stays).
uint32_t CheckPortAddress(uint32_t kind, uint32_t port);

// The user-board ports this process gave SetUserCard, in order; the shared
// count says how many boards there are. A process that never called
// SetUserCard has zeros here.
extern uint32_t LegacyUserPorts[kLegacyPortsPerKind];

uint32_t SharedUserBoardCount();
void SetSharedUserBoardCount(uint32_t count);
uint32_t SharedBadPortFlag();

}  // namespace vxq
