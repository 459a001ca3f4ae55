#include "legacy/legacy_ports.h"

#include <gtest/gtest.h>

#include <string>

#include "frame/api/last_error.h"
#include "platform/load_section.h"
#include "tests/support/shm_prefix.h"

namespace vxq {
namespace {

class LegacyPortsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vxqtest::BeginShmPrefix("ports");
    plat::CloseLoadSection();
  }
  void TearDown() override { vxqtest::EndShmPrefix(); }

  static std::string Text() {
    char text[kLastErrMsgSize];
    CopyLastErrMsg(text);
    return text;
  }
};

TEST_F(LegacyPortsTest, EachKindTakesItsOwnEightPortsOnly) {
  const uint32_t standard[] = {0x240, 0x248, 0x260, 0x268, 0x340, 0x348, 0x360, 0x368};
  const uint32_t user[] = {0x230, 0x238, 0x250, 0x258, 0x330, 0x338, 0x350, 0x358};
  for (uint32_t p : standard) {
    EXPECT_EQ(CheckPortAddress(LEGACY_STANDARD_BOARD, p), 1u) << std::hex << p;
  }
  for (uint32_t p : user) {
    EXPECT_EQ(CheckPortAddress(LEGACY_USER_BOARD, p), 1u) << std::hex << p;
  }
  EXPECT_EQ(SharedBadPortFlag(), 0u);
  // Port 0 names no board and is no fault.
  SetLastError(ERR_PARAM, "before");
  EXPECT_EQ(CheckPortAddress(LEGACY_STANDARD_BOARD, 0), 0u);
  EXPECT_EQ(CheckPortAddress(LEGACY_USER_BOARD, 0), 0u);
  EXPECT_EQ(SharedBadPortFlag(), 0u);
  EXPECT_EQ(Text(), "before");
}

TEST_F(LegacyPortsTest, AnyOtherPortSetsTheSharedFlagAndTheTextButNotTheCode) {
  struct Case {
    uint32_t kind, port;
    const char* text;
  } cases[] = {
      {LEGACY_STANDARD_BOARD, 0x230, "Invalid board IO port address! PortAddress=560"},  // the other kind's
      {LEGACY_USER_BOARD, 0x240, "Invalid board IO port address! PortAddress=576"},
      {LEGACY_STANDARD_BOARD, 0x241, "Invalid board IO port address! PortAddress=577"},
      {LEGACY_USER_BOARD, 0xFFFFFFFF, "Invalid board IO port address! PortAddress=4294967295"},
      {2, 0x240, "Invalid board IO port address! PortAddress=576"},  // no such kind
  };
  for (const Case& c : cases) {
    SetLastError(ERR_PARAM, "before");
    plat::SetLoadWord(plat::LoadWord::kBadPort, 0);
    EXPECT_EQ(CheckPortAddress(c.kind, c.port), 0u);
    EXPECT_EQ(Text(), c.text);
    EXPECT_EQ(GetLastErrCode(), ERR_PARAM);
    EXPECT_EQ(SharedBadPortFlag(), 1u);
  }
}

}  // namespace
}  // namespace vxq
