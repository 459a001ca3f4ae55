// The SS7 client's shared-memory form under the default object names (no
// per-test prefix), as an installed system meets it: the driver and ss7srv
// in two processes find each other, a server killed in the middle of a
// stream leaves a client that finds the next one, and nothing stays in
// /dev/shm. Holds the lock every worktree takes around the default names.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/ss7_fixture.h"

namespace {

constexpr int32_t kNumber = 4093;

class Ss7ShmDefaultNamesTest : public vxqtest::Ss7DriverTest {
 protected:
  Ss7ShmDefaultNamesTest() : Ss7DriverTest("ss7dn") {}

  void SetUp() override {
    lock_ = open("/tmp/vxq-default-names.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(lock_, 0);
    ASSERT_EQ(flock(lock_, LOCK_EX), 0);
    Ss7DriverTest::SetUp();
    unsetenv("VXQ_SHM_PREFIX");  // the transport's object under its own name
  }
  void TearDown() override {
    Ss7DriverTest::TearDown();
    if (lock_ >= 0) close(lock_);
  }
  static bool ObjectExists() { return std::filesystem::exists("/dev/shm/VxqSs7Link_" + std::to_string(kNumber)); }
  int lock_ = -1;
};

TEST_F(Ss7ShmDefaultNamesTest, TheClientFindsTheServerAgainAfterItWasKilledMidStream) {
  shmNumber_ = kNumber;
  ASSERT_TRUE(srv_.Start(kNumber)) << srv_.Error();
  ASSERT_TRUE(ObjectExists());
  ASSERT_TRUE(srv_.Ok("ignore 8 1"));
  const std::string n = std::to_string(kNumber);
  ASSERT_NO_FATAL_FAILURE(StartSs7(vxqtest::Ss7Section("127.0.0.1:5150-" + n, "AutoHandleTup=0\n", "127.0.0.1-" + n)));
  ASSERT_TRUE(vxqtest::Ss7ClientActive());
  ASSERT_TRUE(srv_.Ok("burst 3 1500 84030201060504410011"));
  srv_.Kill(SIGKILL);
  ASSERT_TRUE(vxqtest::Ss7WaitUntil([] { return vxq::Ss7Servers[0].State == vxq::S_DISCONNECTED; }));
  ASSERT_TRUE(srv2_.Start(kNumber)) << srv2_.Error();  // it clears what the killed one left
  ASSERT_TRUE(vxqtest::Ss7ClientActive());
  TqmCloseCti();
  srv2_.Stop();
  EXPECT_FALSE(ObjectExists());
}

}  // namespace
