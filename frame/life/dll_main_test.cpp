// Library load and unload: the loading thread's buffers, and the real shared
// library loaded, used from a thread and unloaded again.
#include "frame/life/dll_main.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "frame/logs/api_log_buffers.h"

namespace vxq {
namespace {

TEST(DllMainTest, AttachGivesTheLoadingThreadItsBuffersAndDetachFreesThem) {
  std::thread loader([] {
    LibraryAttach();
    const ApiLogBuffers& buffers = PeekThreadApiLogBuffers();
    EXPECT_NE(buffers.line, nullptr);
    EXPECT_NE(buffers.result, nullptr);
    EXPECT_NE(buffers.logCh, nullptr);
    LibraryDetach();
    EXPECT_EQ(buffers.line, nullptr);
    EXPECT_EQ(buffers.result, nullptr);
    EXPECT_EQ(buffers.logCh, nullptr);
    // The slot comes back for the next use.
    EXPECT_NE(ThreadApiLogBuffers().line, nullptr);
  });
  loader.join();
}

TEST(DllMainTest, SharedLibraryLoadsServesAThreadAndUnloads) {
  void* library = dlopen(VXQ_BIN_DIR "/libvxq_j8.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto setDv = reinterpret_cast<int32_t (*)(int32_t)>(dlsym(library, "TqmSetDV"));
  auto setLogOutput = reinterpret_cast<int32_t (*)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t)>(
      dlsym(library, "TqmSetLogOutput"));
  auto lastErrCode = reinterpret_cast<int32_t (*)()>(dlsym(library, "TqmGetLastErrCode"));
  ASSERT_NE(setDv, nullptr);
  ASSERT_NE(setLogOutput, nullptr);
  ASSERT_NE(lastErrCode, nullptr);
  // Internal names stay inside the library.
  EXPECT_EQ(dlsym(library, "_ZN3vxq12CheckApiOpenEv"), nullptr);
  setDv(3);  // lines are formed, written nowhere
  std::thread worker([&] {
    EXPECT_EQ(setLogOutput(1, 2, 3, 4, 5, 6), -1);
    EXPECT_EQ(lastErrCode(), 3);
  });
  worker.join();  // its buffers are freed as it ends (the leak check sees it)
  EXPECT_EQ(setLogOutput(0, 0, 0, 0, 0, 0), -1);
  setDv(0);
  EXPECT_EQ(dlclose(library), 0);
}

// A thread that ran before the library was loaded never had its buffers set
// up at load; its first export gives them to it and logs as usual. The
// library's own debugger output goes to standard error.
TEST(DllMainTest, ThreadOlderThanTheLibraryLogsItsFirstExport) {
  std::mutex lock;
  std::condition_variable changed;
  int32_t (*setLogOutput)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) = nullptr;
  bool loaded = false;
  int32_t result = 0;
  std::thread older([&] {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [&] { return loaded; });
    if (setLogOutput != nullptr) result = setLogOutput(1, 2, 3, 4, 5, 6);
  });

  void* library = dlopen(VXQ_BIN_DIR "/libvxq_j8.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto setDv = reinterpret_cast<int32_t (*)(int32_t)>(dlsym(library, "TqmSetDV"));
  ASSERT_NE(setDv, nullptr);
  setDv(1);
  testing::internal::CaptureStderr();
  {
    std::lock_guard<std::mutex> hold(lock);
    setLogOutput = reinterpret_cast<decltype(setLogOutput)>(dlsym(library, "TqmSetLogOutput"));
    loaded = true;
  }
  changed.notify_all();
  older.join();
  const std::string out = testing::internal::GetCapturedStderr();
  setDv(0);
  EXPECT_EQ(dlclose(library), 0);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(out, "<API> TqmSetLogState(1, 2, 3, 4, 5, 6): return=ERROR: Unsupport this fouction!");
}

}  // namespace
}  // namespace vxq
