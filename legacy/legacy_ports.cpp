#include "legacy/legacy_ports.h"

#include "frame/api/last_error.h"
#include "platform/load_section.h"

namespace vxq {

uint32_t LegacyUserPorts[kLegacyPortsPerKind];

namespace {

constexpr uint32_t kPortSets[2][kLegacyPortsPerKind] = {
    {0x240, 0x248, 0x260, 0x268, 0x340, 0x348, 0x360, 0x368},
    {0x230, 0x238, 0x250, 0x258, 0x330, 0x338, 0x350, 0x358},
};

}  // namespace

uint32_t CheckPortAddress(uint32_t kind, uint32_t port) {
  if (port == 0) return 0;
  if (kind <= LEGACY_USER_BOARD) {
    for (uint32_t valid : kPortSets[kind]) {
      if (port == valid) return 1;
    }
  }
  plat::SetLoadWord(plat::LoadWord::kBadPort, 1);
  plat::KeepLoadSectionOpen();
  SetLastErrMsg("Invalid board IO port address! PortAddress=%ld", long(port));
  return 0;
}

uint32_t SharedUserBoardCount() { return plat::GetLoadWord(plat::LoadWord::kUserBoards); }

void SetSharedUserBoardCount(uint32_t count) {
  plat::SetLoadWord(plat::LoadWord::kUserBoards, count);
  plat::KeepLoadSectionOpen();
}

uint32_t SharedBadPortFlag() { return plat::GetLoadWord(plat::LoadWord::kBadPort); }

}  // namespace vxq
