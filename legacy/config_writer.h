// The configuration the older interface's start writes before it starts the
// driver: "ZkConfig.ini" and "ZkIndex.ini" in the system configuration
// folder, where a start with empty file names reads them. What the files
// already hold is kept where the boards have not changed: the other
// [SystemConfig] keys while TotalBoards is set, and each [BoardId=n]
// section whose BoardModel still names the board's model.
#pragma once

#include <cstdint>

namespace vxq {

// The model written for each kind of board (legacy_ports.h).
inline constexpr char kLegacyStandardModel[] = "VXQ-A8";
inline constexpr char kLegacyUserModel[] = "VXQ-AS8";
inline constexpr uint32_t kLegacyChannelsPerBoard = 8;
// Board sections at and above the board count, up to this one, are removed.
inline constexpr uint32_t kLegacyLastBoardSection = 15;

struct LegacyBoard {
  uint32_t kind;  // LegacyBoardKind
  uint32_t port;
};

// Writes the configuration of the boards (count of them, at least one).
// workMode not 0: board 0 supplies the bus clock. 1, or 0 with the last
// error set when a file could not be written.
uint32_t WriteLegacyConfig(const LegacyBoard* boards, uint32_t count, uint32_t workMode, uint32_t irq);
// [System] MaxIndexSeg=2000 unless the index file sets a count; 1 or 0 as above.
uint32_t WriteLegacyIndexConfig();

}  // namespace vxq
