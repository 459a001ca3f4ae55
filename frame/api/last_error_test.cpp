// The last error shared by every thread: cut to 299 characters and always
// terminated, whatever a reader catches of a concurrent update.
#include "frame/api/last_error.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "vxq_j8/driver_api.h"

namespace vxq {
namespace {

TEST(LastErrorTest, LongTextsAreCut) {
  std::string text(1000, 'q');
  SetLastError(ERR_FILE, "%s", text.c_str());
  EXPECT_EQ(std::string(LastErrMsgAddress()), text.substr(0, kLastErrMsgSize - 1));
  SetLastErrMsgText(text.c_str());
  EXPECT_EQ(strlen(LastErrMsgAddress()), kLastErrMsgSize - 1);
  SetLastErrMsgText(nullptr);
  EXPECT_STREQ(LastErrMsgAddress(), "");
}

TEST(LastErrorTest, ReadersAlwaysFindATerminatedText) {
  const std::string longText(kLastErrMsgSize - 1, 'L');
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; i < 200000 && !stop.load(); ++i) {
      if (i % 2 == 0)
        SetLastError(ERR_PARAM, "%s", longText.c_str());
      else
        SetLastErrMsgText("s");
    }
    stop.store(true);
  });
  int reads = 0;
  bool overrun = false;
  while (!stop.load() || reads < 1000) {
    char copy[kLastErrMsgSize + 16];
    std::memset(copy, '#', sizeof copy);
    TqmGetLastErrMsg(copy);
    size_t n = strnlen(copy, sizeof copy);
    if (n >= kLastErrMsgSize || copy[kLastErrMsgSize] != '#') overrun = true;
    // A reader of the address itself finds a zero within the 300 bytes.
    char* direct = const_cast<char*>(TqmGetLastErrMsgA());
    size_t len = 0;
    while (len < kLastErrMsgSize && std::atomic_ref<char>(direct[len]).load(std::memory_order_acquire) != '\0') ++len;
    if (len >= kLastErrMsgSize) overrun = true;
    // Every character a reader sees belongs to one of the two texts.
    for (size_t i = 0; i < n; ++i)
      if (copy[i] != 'L' && copy[i] != 's') overrun = true;
    ++reads;
  }
  writer.join();
  EXPECT_FALSE(overrun);
}

}  // namespace
}  // namespace vxq
