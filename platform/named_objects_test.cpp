#include "platform/named_objects.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/helper_process.h"

namespace {

using plat::OpenMode;
using plat::WaitResult;
using vxqtest::Describe;
using vxqtest::HelperResult;
using vxqtest::RunHelper;
using vxqtest::StartHelper;
using vxqtest::UniqueName;

constexpr uint32_t kLongWaitMs = 30000;

std::string Posix(const std::string& name) {
  char out[plat::kMaxObjectName];
  EXPECT_TRUE(plat::MapObjectName(name.c_str(), out, sizeof out)) << name;
  return out;
}

// The file behind a mapped name, e.g. ("evt.", "/X") -> /dev/shm/evt.X.
std::string ShmFile(const std::string& name, const char* tag = "") {
  return std::string("/dev/shm/") + tag + Posix(name).substr(1);
}

mode_t FileMode(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return static_cast<mode_t>(-1);
  return st.st_mode & 07777;
}

// Runs the helper and expects it to finish with exit code 0.
HelperResult ExpectHelper(const std::vector<std::string>& args) {
  HelperResult r = RunHelper(args);
  EXPECT_TRUE(r.started && !r.timed_out && r.term_signal == 0 && r.exit_code == 0) << Describe(r);
  return r;
}

// Every test leaves no objects behind, so that reruns start clean.
class NamedObjectsTest : public ::testing::Test {
 protected:
  void SetUp() override { unsetenv("VXQ_SHM_PREFIX"); }
  void TearDown() override {
    for (const std::string& n : names_) {
      plat::UnlinkSharedMemory(n.c_str());
      plat::UnlinkNamedEvent(n.c_str());
      plat::UnlinkNamedSemaphore(n.c_str());
    }
    unsetenv("VXQ_SHM_PREFIX");
  }
  std::string Name(const std::string& stem) {
    names_.push_back(UniqueName(stem));
    return names_.back();
  }
  std::vector<std::string> names_;
};

TEST(MapObjectNameTest, DropsGlobalPrefixAndReplacesSeparators) {
  unsetenv("VXQ_SHM_PREFIX");
  struct Case {
    const char* name;
    const char* posix;  // nullptr: refused
  } cases[] = {
      {"X", "/X"},
      {"Global\\X", "/X"},
      {"Global\\QorCtiCfg_090622", "/QorCtiCfg_090622"},
      {"a\\b/c", "/a_b_c"},
      {"Global\\a\\b", "/a_b"},
      {"Global\\Global\\X", "/Global_X"},  // only the first prefix is a namespace
      {"global\\X", "/global_X"},          // names and the prefix are case-sensitive
      {"/X", "/_X"},
      {"", nullptr},
      {"Global\\", nullptr},
  };
  for (const Case& c : cases) {
    char out[plat::kMaxObjectName];
    bool ok = plat::MapObjectName(c.name, out, sizeof out);
    if (c.posix == nullptr) {
      EXPECT_FALSE(ok) << c.name;
      EXPECT_EQ(errno, EINVAL) << c.name;
    } else {
      ASSERT_TRUE(ok) << c.name;
      EXPECT_STREQ(out, c.posix) << c.name;
    }
  }
  char out[plat::kMaxObjectName];
  EXPECT_FALSE(plat::MapObjectName(nullptr, out, sizeof out));
  std::string long_name(plat::kMaxObjectName, 'n');
  EXPECT_FALSE(plat::MapObjectName(long_name.c_str(), out, sizeof out));
  EXPECT_EQ(errno, ENAMETOOLONG);
  char small[5];  // "/abc" and its zero
  EXPECT_FALSE(plat::MapObjectName("abcd", small, sizeof small));
  ASSERT_TRUE(plat::MapObjectName("abc", small, sizeof small));
  EXPECT_STREQ(small, "/abc");
}

TEST(MapObjectNameTest, PrefixFromEnvironmentGoesInFront) {
  setenv("VXQ_SHM_PREFIX", "run7/", 1);
  char out[plat::kMaxObjectName];
  ASSERT_TRUE(plat::MapObjectName("Global\\X", out, sizeof out));
  EXPECT_STREQ(out, "/run7_X");
  unsetenv("VXQ_SHM_PREFIX");
}

TEST_F(NamedObjectsTest, BlockWrittenByOneProcessIsReadByTheOther) {
  std::string name = Name("shm");
  plat::SharedMemory shm;
  ASSERT_TRUE(plat::OpenSharedMemory(&shm, ("Global\\" + name).c_str(), 256, OpenMode::kOpenOrCreate));
  EXPECT_TRUE(shm.created);
  std::strcpy(static_cast<char*>(shm.data) + 16, "from the test");
  HelperResult r = ExpectHelper({"read-shm", name, "16", "64"});
  EXPECT_EQ(r.out, "from the test\n");

  ExpectHelper({"write-shm", "Global\\" + name, "100", "from the helper"});
  EXPECT_STREQ(static_cast<char*>(shm.data) + 100, "from the helper");  // same pages, seen at once
  plat::CloseSharedMemory(&shm);

  plat::SharedMemory again;
  ASSERT_TRUE(plat::OpenSharedMemory(&again, name.c_str(), 0, OpenMode::kOpenExisting));
  EXPECT_FALSE(again.created);
  EXPECT_EQ(again.size, 256u);
  EXPECT_STREQ(static_cast<char*>(again.data) + 100, "from the helper");
  plat::CloseSharedMemory(&again);
  plat::CloseSharedMemory(&again);  // repeating is harmless
}

TEST_F(NamedObjectsTest, PythonReadsWhatWasWrittenThroughDevShm) {
  std::string name = Name("py");
  plat::SharedMemory shm;
  ASSERT_TRUE(plat::OpenSharedMemory(&shm, ("Global\\" + name).c_str(), 64, OpenMode::kCreateNew));
  std::memcpy(shm.data, "independent\0", 12);
  const char* script =
      "import mmap,sys\n"
      "f=open(sys.argv[1],'rb')\n"
      "m=mmap.mmap(f.fileno(),0,access=mmap.ACCESS_READ)\n"
      "print(m[:m.find(b'\\0')].decode())\n";
  HelperResult r = vxqtest::RunProgram("python3", {"-c", script, ShmFile(name)});
  EXPECT_EQ(r.exit_code, 0) << Describe(r);
  EXPECT_EQ(r.out, "independent\n");
  plat::CloseSharedMemory(&shm);
}

TEST_F(NamedObjectsTest, GlobalAndPlainNameAreOneObjectInProcessToo) {
  std::string name = Name("alias");
  plat::SharedMemory a, b;
  ASSERT_TRUE(plat::OpenSharedMemory(&a, name.c_str(), 32, OpenMode::kOpenOrCreate));
  ASSERT_TRUE(plat::OpenSharedMemory(&b, ("Global\\" + name).c_str(), 32, OpenMode::kOpenOrCreate));
  EXPECT_TRUE(a.created);
  EXPECT_FALSE(b.created);
  static_cast<char*>(a.data)[5] = 'q';
  EXPECT_EQ(static_cast<char*>(b.data)[5], 'q');
  plat::CloseSharedMemory(&a);
  plat::CloseSharedMemory(&b);
}

TEST_F(NamedObjectsTest, OpenModesAndSizes) {
  std::string name = Name("modes");
  plat::SharedMemory shm;
  EXPECT_FALSE(plat::OpenSharedMemory(&shm, name.c_str(), 16, OpenMode::kOpenExisting));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(plat::OpenSharedMemory(&shm, name.c_str(), 0, OpenMode::kOpenOrCreate));  // no size to create
  EXPECT_EQ(errno, EINVAL);
  // A small block made elsewhere is grown to the view asked for: writing its
  // last byte must not fault.
  ExpectHelper({"write-shm", name, "0", "abc"});
  ASSERT_TRUE(plat::OpenSharedMemory(&shm, name.c_str(), 8192, OpenMode::kOpenOrCreate));
  EXPECT_FALSE(shm.created);
  EXPECT_STREQ(static_cast<char*>(shm.data), "abc");
  static_cast<char*>(shm.data)[8191] = 1;
  plat::SharedMemory dup;
  EXPECT_FALSE(plat::OpenSharedMemory(&dup, name.c_str(), 16, OpenMode::kCreateNew));
  EXPECT_EQ(errno, EEXIST);
  plat::CloseSharedMemory(&shm);
  EXPECT_TRUE(plat::UnlinkSharedMemory(("Global\\" + name).c_str()));
  EXPECT_FALSE(plat::OpenSharedMemory(&shm, name.c_str(), 16, OpenMode::kOpenExisting));
}

TEST_F(NamedObjectsTest, ObjectsAreCreatedOwnerOnlyUnlessAskedOtherwise) {
  std::string mine = Name("own"), helpers = Name("hown"), wide = Name("wide");
  plat::SharedMemory shm;
  ASSERT_TRUE(plat::OpenSharedMemory(&shm, mine.c_str(), 16, OpenMode::kCreateNew));
  plat::CloseSharedMemory(&shm);
  plat::NamedEvent ev;
  ASSERT_TRUE(plat::OpenNamedEvent(&ev, mine.c_str(), OpenMode::kCreateNew));
  plat::CloseNamedEvent(&ev);
  ExpectHelper({"write-shm", helpers, "0", "x", "--", "set-event", helpers, "--", "create-sem", helpers});
  // The mode is exact, whatever the umask.
  mode_t old_umask = umask(077);
  ASSERT_TRUE(plat::OpenSharedMemory(&shm, wide.c_str(), 16, OpenMode::kCreateNew, 0644));
  umask(old_umask);
  plat::CloseSharedMemory(&shm);

  EXPECT_EQ(FileMode(ShmFile(mine)), 0600u);
  EXPECT_EQ(FileMode(ShmFile(mine, "evt.")), 0600u);
  EXPECT_EQ(FileMode(ShmFile(helpers)), 0600u);
  EXPECT_EQ(FileMode(ShmFile(helpers, "evt.")), 0600u);
  EXPECT_EQ(FileMode(ShmFile(helpers, "sem.")), 0600u);
  EXPECT_EQ(FileMode(ShmFile(wide)), 0644u);
}

// A name goes with the last handle released, not before; a handle closed
// without release leaves it; a handle of a killed process counts no more.
TEST_F(NamedObjectsTest, LastReleasedHandleRemovesTheName) {
  std::string block = Name("last"), event = Name("lastev");
  plat::SharedMemory a, b;
  ASSERT_TRUE(plat::OpenSharedMemory(&a, block.c_str(), 64, OpenMode::kCreateNew, plat::kGroupAccess));
  ASSERT_TRUE(plat::OpenSharedMemory(&b, ("Global\\" + block).c_str(), 0, OpenMode::kOpenExisting));
  EXPECT_EQ(FileMode(ShmFile(block)), 0660u);
  plat::ReleaseSharedMemory(&a);
  EXPECT_EQ(FileMode(ShmFile(block)), 0660u) << "another handle is still open";
  plat::ReleaseSharedMemory(&b);
  EXPECT_EQ(FileMode(ShmFile(block)), static_cast<mode_t>(-1));
  plat::ReleaseSharedMemory(&b);  // repeated: nothing

  plat::NamedEvent e1, e2;
  ASSERT_TRUE(plat::OpenNamedEvent(&e1, event.c_str(), OpenMode::kCreateNew));
  ASSERT_TRUE(plat::OpenNamedEvent(&e2, event.c_str(), OpenMode::kOpenExisting));
  ASSERT_TRUE(plat::SetNamedEvent(&e1));
  plat::ReleaseNamedEvent(&e1);
  EXPECT_TRUE(plat::IsNamedEventSet(&e2));
  plat::CloseNamedEvent(&e2);  // a plain close keeps the object
  ASSERT_TRUE(plat::OpenNamedEvent(&e2, event.c_str(), OpenMode::kOpenExisting));
  EXPECT_TRUE(plat::IsNamedEventSet(&e2));
  plat::ReleaseNamedEvent(&e2);
  EXPECT_FALSE(plat::OpenNamedEvent(&e2, event.c_str(), OpenMode::kOpenExisting));
  EXPECT_EQ(errno, ENOENT);
}

// Opens racing with the last release never end up on a removed object:
// whoever holds a handle can be found by name.
TEST_F(NamedObjectsTest, OpensRacingWithTheLastReleaseMeetOnOneObject) {
  std::string name = Name("race");
  std::atomic<bool> stop{false};
  std::atomic<int> lost{0};
  auto churn = [&] {
    while (!stop.load()) {
      plat::SharedMemory mine;
      if (!plat::OpenSharedMemory(&mine, name.c_str(), 16, OpenMode::kOpenOrCreate)) continue;
      struct stat by_name, by_fd;
      if (stat(ShmFile(name).c_str(), &by_name) != 0 || fstat(mine.fd, &by_fd) != 0 || by_name.st_ino != by_fd.st_ino)
        lost.fetch_add(1);
      plat::ReleaseSharedMemory(&mine);
    }
  };
  std::thread t1(churn), t2(churn), t3(churn);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  stop.store(true);
  t1.join();
  t2.join();
  t3.join();
  EXPECT_EQ(lost.load(), 0);
  EXPECT_EQ(FileMode(ShmFile(name)), static_cast<mode_t>(-1));
}

TEST_F(NamedObjectsTest, EventSetInTheHelperWakesAWaiterHere) {
  std::string name = Name("ev");
  plat::NamedEvent ev;
  ASSERT_TRUE(plat::OpenNamedEvent(&ev, name.c_str(), OpenMode::kOpenOrCreate));
  EXPECT_TRUE(ev.created);
  EXPECT_FALSE(plat::IsNamedEventSet(&ev));
  vxqtest::HelperProcess h = StartHelper({"sleep", "50", "--", "set-event", "Global\\" + name});
  ASSERT_TRUE(h.Started());
  EXPECT_EQ(plat::WaitNamedEvent(&ev, kLongWaitMs), WaitResult::kSignaled);
  EXPECT_TRUE(h.Wait());
  EXPECT_EQ(h.Result().exit_code, 0);
  EXPECT_TRUE(plat::IsNamedEventSet(&ev));  // manual reset: stays set
  EXPECT_EQ(plat::WaitNamedEvent(&ev, 0), WaitResult::kSignaled);
  plat::CloseNamedEvent(&ev);
}

TEST_F(NamedObjectsTest, EventSetHereWakesTheHelperAndItsWaitTimesOut) {
  std::string name = Name("ev"), ready = Name("ready");
  plat::NamedEvent ev, started;
  ASSERT_TRUE(plat::OpenNamedEvent(&ev, ("Global\\" + name).c_str(), OpenMode::kCreateNew));
  ASSERT_TRUE(plat::OpenNamedEvent(&started, ready.c_str(), OpenMode::kCreateNew));
  // An unset event: the helper's wait ends by its time-out, exit 1.
  HelperResult r = RunHelper({"wait-event", name, "100"});
  EXPECT_EQ(r.exit_code, 1) << Describe(r);

  vxqtest::HelperProcess h = StartHelper({"set-event", ready, "--", "wait-event", name, "30000"});
  ASSERT_TRUE(h.Started());
  ASSERT_EQ(plat::WaitNamedEvent(&started, kLongWaitMs), WaitResult::kSignaled);
  ASSERT_TRUE(plat::SetNamedEvent(&ev));
  ASSERT_TRUE(h.Wait());
  EXPECT_EQ(h.Result().exit_code, 0) << Describe(h.Result());

  // Reset in the helper is seen here.
  ExpectHelper({"reset-event", name});
  EXPECT_FALSE(plat::IsNamedEventSet(&ev));
  plat::CloseNamedEvent(&ev);
  plat::CloseNamedEvent(&started);
}

TEST_F(NamedObjectsTest, AutoResetEventIsUsedUpByOneWait) {
  std::string name = Name("auto");
  plat::NamedEvent ev;
  ASSERT_TRUE(plat::OpenNamedEvent(&ev, name.c_str(), OpenMode::kCreateNew, plat::EventReset::kAuto));
  ExpectHelper({"set-event", name});  // opening does not change its kind
  EXPECT_EQ(plat::WaitNamedEvent(&ev, kLongWaitMs), WaitResult::kSignaled);
  EXPECT_EQ(plat::WaitNamedEvent(&ev, 0), WaitResult::kTimeout);
  ExpectHelper({"set-event", name});
  HelperResult r = RunHelper({"wait-event", name, "30000", "--", "wait-event", name, "50"});
  EXPECT_EQ(r.exit_code, 1) << Describe(r);  // first wait takes it, second times out
  EXPECT_FALSE(plat::IsNamedEventSet(&ev));

  plat::NamedEvent initially;
  std::string name2 = Name("init");
  ASSERT_TRUE(plat::OpenNamedEvent(&initially, name2.c_str(), OpenMode::kOpenOrCreate, plat::EventReset::kManual,
                                   /*initially_set=*/true));
  EXPECT_EQ(RunHelper({"wait-event", name2, "0"}).exit_code, 0);
  plat::CloseNamedEvent(&initially);
  plat::CloseNamedEvent(&ev);
}

TEST_F(NamedObjectsTest, WaiterKilledInsideTheWaitDoesNotSwallowTheWakeUp) {
  std::string name = Name("killed"), ready = Name("ready");
  plat::NamedEvent ev, started;
  ASSERT_TRUE(plat::OpenNamedEvent(&ev, name.c_str(), OpenMode::kCreateNew, plat::EventReset::kAuto));
  ASSERT_TRUE(plat::OpenNamedEvent(&started, ready.c_str(), OpenMode::kCreateNew, plat::EventReset::kAuto));
  for (int i = 0; i < 3; ++i) {
    vxqtest::HelperProcess h = StartHelper({"set-event", ready, "--", "wait-event", name, "30000"});
    ASSERT_EQ(plat::WaitNamedEvent(&started, kLongWaitMs), WaitResult::kSignaled);
    h.Kill(SIGKILL);
    EXPECT_EQ(h.Result().term_signal, SIGKILL);
  }
  vxqtest::HelperProcess setter = StartHelper({"sleep", "50", "--", "set-event", name});
  EXPECT_EQ(plat::WaitNamedEvent(&ev, kLongWaitMs), WaitResult::kSignaled);
  EXPECT_TRUE(setter.Wait());
  plat::CloseNamedEvent(&ev);
  plat::CloseNamedEvent(&started);
}

TEST_F(NamedObjectsTest, EventOpenModesAndBadHandles) {
  std::string name = Name("evmode");
  plat::NamedEvent ev;
  EXPECT_FALSE(plat::OpenNamedEvent(&ev, name.c_str(), OpenMode::kOpenExisting));
  EXPECT_EQ(errno, ENOENT);
  ASSERT_TRUE(plat::OpenNamedEvent(&ev, name.c_str(), OpenMode::kCreateNew));
  plat::NamedEvent dup;
  EXPECT_FALSE(plat::OpenNamedEvent(&dup, ("Global\\" + name).c_str(), OpenMode::kCreateNew));
  EXPECT_EQ(errno, EEXIST);
  ASSERT_TRUE(plat::OpenNamedEvent(&dup, ("Global\\" + name).c_str(), OpenMode::kOpenExisting));
  EXPECT_FALSE(dup.created);
  plat::CloseNamedEvent(&dup);
  plat::CloseNamedEvent(&ev);

  // A block of that name that is no event is not taken for one.
  std::string other = Name("notevent");
  plat::SharedMemory shm;
  std::string evt_name = "evt." + other;  // the event's own file name
  ASSERT_TRUE(plat::OpenSharedMemory(&shm, evt_name.c_str(), 7, OpenMode::kCreateNew));
  EXPECT_FALSE(plat::OpenNamedEvent(&ev, other.c_str(), OpenMode::kOpenOrCreate));
  plat::CloseSharedMemory(&shm);
  plat::UnlinkSharedMemory(evt_name.c_str());

  plat::NamedEvent closed;
  EXPECT_FALSE(plat::SetNamedEvent(&closed));
  EXPECT_FALSE(plat::ResetNamedEvent(&closed));
  EXPECT_EQ(plat::WaitNamedEvent(&closed, 0), WaitResult::kFailed);
  EXPECT_FALSE(plat::IsNamedEventSet(&closed));
}

TEST_F(NamedObjectsTest, SemaphoreProbeIsCaseSensitive) {
  // The probe's real name: a prefix of our own keeps it from other runs.
  setenv("VXQ_SHM_PREFIX", UniqueName("p").c_str(), 1);
  names_.push_back("SEM__J8__LOAD");
  names_.push_back("SEM__J8__Load");
  EXPECT_FALSE(plat::NamedSemaphoreExists("SEM__J8__LOAD"));
  ExpectHelper({"create-sem", "SEM__J8__LOAD"});
  EXPECT_TRUE(plat::NamedSemaphoreExists("SEM__J8__LOAD"));
  EXPECT_TRUE(plat::NamedSemaphoreExists("Global\\SEM__J8__LOAD"));
  EXPECT_FALSE(plat::NamedSemaphoreExists("SEM__J8__Load"));
  ExpectHelper({"unlink-sem", "SEM__J8__LOAD"});
  EXPECT_FALSE(plat::NamedSemaphoreExists("SEM__J8__LOAD"));
}

TEST_F(NamedObjectsTest, SemaphoreCountsAndOpenModes) {
  std::string name = Name("sem");
  plat::NamedSemaphore s;
  EXPECT_FALSE(plat::OpenNamedSemaphore(&s, name.c_str(), OpenMode::kOpenExisting));
  ASSERT_TRUE(plat::OpenNamedSemaphore(&s, name.c_str(), OpenMode::kCreateNew, 1));
  EXPECT_TRUE(s.created);
  plat::NamedSemaphore dup;
  EXPECT_FALSE(plat::OpenNamedSemaphore(&dup, name.c_str(), OpenMode::kCreateNew));
  EXPECT_EQ(errno, EEXIST);
  ASSERT_TRUE(plat::OpenNamedSemaphore(&dup, name.c_str(), OpenMode::kOpenOrCreate));
  EXPECT_FALSE(dup.created);
  EXPECT_EQ(plat::WaitNamedSemaphore(&dup, 0), WaitResult::kSignaled);
  EXPECT_EQ(plat::WaitNamedSemaphore(&s, 50), WaitResult::kTimeout);
  EXPECT_TRUE(plat::ReleaseNamedSemaphore(&s));
  EXPECT_TRUE(plat::ReleaseNamedSemaphore(&s));
  EXPECT_EQ(plat::WaitNamedSemaphore(&dup, kLongWaitMs), WaitResult::kSignaled);
  EXPECT_EQ(plat::WaitNamedSemaphore(&dup, plat::kInfinite), WaitResult::kSignaled);
  plat::CloseNamedSemaphore(&dup);
  plat::CloseNamedSemaphore(&s);
  EXPECT_EQ(plat::WaitNamedSemaphore(&s, 0), WaitResult::kFailed);
  EXPECT_FALSE(plat::ReleaseNamedSemaphore(&s));
}

}  // namespace

// A manual-reset event releases every waiter that was waiting when it was
// set, even when someone resets it before the waiter gets to run.
TEST_F(NamedObjectsTest, SetThenResetStillReleasesTheWaiters) {
  std::string name = Name("pulse");
  plat::NamedEvent setter;
  plat::NamedEvent waiter;
  ASSERT_TRUE(plat::OpenNamedEvent(&setter, name.c_str(), OpenMode::kCreateNew, plat::EventReset::kManual));
  ASSERT_TRUE(plat::OpenNamedEvent(&waiter, name.c_str(), OpenMode::kOpenExisting, plat::EventReset::kManual));
  std::atomic<bool> returned{false};
  WaitResult result = WaitResult::kFailed;
  std::thread t([&] {
    result = plat::WaitNamedEvent(&waiter, 20000);
    returned = true;
  });
  for (int i = 0; i < 2000 && !returned; ++i) {
    ASSERT_TRUE(plat::SetNamedEvent(&setter));
    ASSERT_TRUE(plat::ResetNamedEvent(&setter));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  t.join();
  EXPECT_EQ(result, WaitResult::kSignaled);
  EXPECT_FALSE(plat::IsNamedEventSet(&setter));
  plat::CloseNamedEvent(&waiter);
  plat::CloseNamedEvent(&setter);
}

// Waiters on several handles of one event, in this process: an auto-reset
// event lets one of them go per set, a manual-reset one all of them.
TEST_F(NamedObjectsTest, AutoResetReleasesOneWaiterPerSetAndManualResetAll) {
  constexpr int kWaiters = 4;
  for (plat::EventReset reset : {plat::EventReset::kAuto, plat::EventReset::kManual}) {
    const bool manual = reset == plat::EventReset::kManual;
    SCOPED_TRACE(manual ? "manual" : "auto");
    std::string name = Name(manual ? "manyman" : "manyauto");
    plat::NamedEvent setter;
    ASSERT_TRUE(plat::OpenNamedEvent(&setter, name.c_str(), OpenMode::kCreateNew, reset));
    plat::NamedEvent handles[kWaiters];
    std::atomic<int> released{0}, timed_out{0};
    std::vector<std::thread> waiters;
    for (plat::NamedEvent& h : handles) {
      ASSERT_TRUE(plat::OpenNamedEvent(&h, name.c_str(), OpenMode::kOpenExisting));
      waiters.emplace_back([&h, &released, &timed_out] {
        if (plat::WaitNamedEvent(&h, kLongWaitMs) == WaitResult::kSignaled) {
          ++released;
        } else {
          ++timed_out;
        }
      });
    }
    auto await_released = [&](int n) {
      for (int waited = 0; waited < int(kLongWaitMs) && released.load() < n; waited += 5) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      return released.load();
    };
    const int sets = manual ? 1 : kWaiters;
    for (int i = 0; i < sets; ++i) {
      ASSERT_TRUE(plat::SetNamedEvent(&setter));
      const int want = manual ? kWaiters : i + 1;
      ASSERT_EQ(await_released(want), want);
      // A second waiter let go by the same set would show up here.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      EXPECT_EQ(released.load(), want);
    }
    for (std::thread& t : waiters) t.join();
    EXPECT_EQ(timed_out.load(), 0);
    EXPECT_EQ(plat::IsNamedEventSet(&setter), manual);
    for (plat::NamedEvent& h : handles) plat::CloseNamedEvent(&h);
    plat::CloseNamedEvent(&setter);
  }
}

// The hot-plug pipe's semaphores: a waiter killed inside its wait takes
// no count with it, and later releases reach later waiters.
TEST_F(NamedObjectsTest, SemaphoreWaiterKilledInsideTheWaitTakesNothingWithIt) {
  std::string name = Name("semkill"), ready = Name("ready");
  plat::NamedSemaphore s;
  plat::NamedEvent started;
  ASSERT_TRUE(plat::OpenNamedSemaphore(&s, name.c_str(), OpenMode::kCreateNew, 0));
  ASSERT_TRUE(plat::OpenNamedEvent(&started, ready.c_str(), OpenMode::kCreateNew, plat::EventReset::kAuto));
  vxqtest::HelperProcess h = StartHelper({"set-event", ready, "--", "wait-sem", name, "60000"});
  ASSERT_EQ(plat::WaitNamedEvent(&started, kLongWaitMs), WaitResult::kSignaled);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  h.Kill(SIGKILL);
  for (int round = 0; round < 10; ++round) {
    vxqtest::HelperProcess w = StartHelper({"set-event", ready, "--", "wait-sem", name, "30000"});
    ASSERT_EQ(plat::WaitNamedEvent(&started, kLongWaitMs), WaitResult::kSignaled);
    ASSERT_TRUE(plat::ReleaseNamedSemaphore(&s));
    ASSERT_TRUE(w.Wait());
    ASSERT_EQ(w.Result().exit_code, 0) << Describe(w.Result());
  }
  EXPECT_EQ(plat::WaitNamedSemaphore(&s, 0), WaitResult::kTimeout);  // every count was taken once
  plat::CloseNamedSemaphore(&s);
  plat::CloseNamedEvent(&started);
}

// An event block of the earlier layout (a shared mutex and condition
// variable, wedged for good by a waiter that died inside) is set up afresh
// in place instead of refusing every later open.
TEST_F(NamedObjectsTest, AnEventOfTheEarlierLayoutIsSetUpAfresh) {
  std::string name = Name("oldlayout");
  const std::string file = "evt." + name;
  names_.push_back(file);
  plat::SharedMemory old;
  ASSERT_TRUE(plat::OpenSharedMemory(&old, file.c_str(), 104, OpenMode::kCreateNew));
  std::memset(old.data, 0xff, 104);
  const uint32_t old_magic = 0x45565851;
  std::memcpy(old.data, &old_magic, sizeof old_magic);
  plat::CloseSharedMemory(&old);

  plat::NamedEvent ev;
  ASSERT_TRUE(plat::OpenNamedEvent(&ev, name.c_str(), OpenMode::kOpenOrCreate, plat::EventReset::kManual));
  EXPECT_TRUE(ev.created);
  EXPECT_FALSE(plat::IsNamedEventSet(&ev));
  ExpectHelper({"set-event", name});
  EXPECT_EQ(plat::WaitNamedEvent(&ev, kLongWaitMs), WaitResult::kSignaled);
  plat::CloseNamedEvent(&ev);
}
