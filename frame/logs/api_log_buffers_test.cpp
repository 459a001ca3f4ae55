// Per-thread API log buffers: first-use allocation, zero fill, freeing at
// thread end, and exports that keep working when memory runs short.
#include "frame/logs/api_log_buffers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "frame/api/api_open.h"
#include "platform/debug_output.h"
#include "vxq_j8/driver_api.h"

namespace vxq {
namespace {

std::atomic<int> g_allocs{0};
std::atomic<int> g_frees{0};
std::atomic<size_t> g_failSize{0};  // a block of this size is refused; 1 refuses all

void* CountingAlloc(size_t size) {
  size_t fail = g_failSize.load();
  if (fail == 1 || fail == size) return nullptr;
  ++g_allocs;
  return std::malloc(size);  // not zeroed: the buffers must zero it themselves
}

void CountingFree(void* block) {
  if (block != nullptr) ++g_frees;
  std::free(block);
}

class ApiLogBuffersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_allocs.store(0);
    g_frees.store(0);
    SetApiLogBlockAllocator(&CountingAlloc, &CountingFree);
  }
  void TearDown() override {
    SetApiLogBlockAllocator(nullptr, nullptr);
    g_failSize.store(0);
    TqmSetDV(0);
    SetApiEnabled(0);
  }
};

bool AllZero(const void* block, size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(block);
  for (size_t i = 0; i < size; ++i)
    if (bytes[i] != 0) return false;
  return true;
}

TEST_F(ApiLogBuffersTest, AllocatedZeroFilledOnFirstUseAndFreedAtThreadEnd) {
  std::thread worker([] {
    const ApiLogBuffers& before = PeekThreadApiLogBuffers();
    EXPECT_EQ(before.line, nullptr);
    EXPECT_EQ(before.result, nullptr);
    EXPECT_EQ(before.logCh, nullptr);
    ApiLogBuffers& buffers = ThreadApiLogBuffers();
    ASSERT_NE(buffers.line, nullptr);
    ASSERT_NE(buffers.result, nullptr);
    ASSERT_NE(buffers.logCh, nullptr);
    EXPECT_TRUE(AllZero(buffers.line, kApiLogLineSize));
    EXPECT_TRUE(AllZero(buffers.result, kApiResultTextSize));
    EXPECT_EQ(*buffers.logCh, 0);
    EXPECT_EQ(&ThreadApiLogBuffers(), &buffers);  // the same blocks on every use
  });
  worker.join();
  EXPECT_EQ(g_allocs.load(), 3);
  EXPECT_EQ(g_frees.load(), 3);
}

TEST_F(ApiLogBuffersTest, ExportOnAThreadFreesItsBuffersAtThreadEnd) {
  TqmSetDV(3);
  std::thread worker([] { EXPECT_EQ(TqmSetLogOutput(1, 2, 3, 4, 5, 6), -1); });
  worker.join();
  EXPECT_EQ(g_allocs.load(), 3);
  EXPECT_EQ(g_frees.load(), 3);
}

// With a block missing, exports give their results and skip their line.
TEST_F(ApiLogBuffersTest, MissingBlocksSkipTheLine) {
  plat::DebugCapture debug;
  TqmSetDV(1);
  for (size_t failing : {size_t{1}, kApiLogLineSize, kApiResultTextSize}) {
    g_failSize.store(failing);
    std::thread worker([] {
      EXPECT_EQ(TqmSetLogOutput(0, 0, 0, 0, 0, 0), -1);
      EXPECT_EQ(TqmGetLastErrCode(), 3);
      char text[300];
      EXPECT_EQ(TqmGetLastErrMsg(text), 0);
      EXPECT_STREQ(text, "Unsupport this fouction!");
      EXPECT_EQ(CheckApiOpen(), 0u);
      EXPECT_EQ(TqmGetLastErrCode(), 1);
      EXPECT_EQ(TqmSetApiLogRange(1, 2, -1, -1), 0);
    });
    worker.join();
    EXPECT_TRUE(debug.Lines().empty()) << "failing block " << failing;
  }
}

TEST_F(ApiLogBuffersTest, MissingBlockIsAllocatedByTheNextCall) {
  plat::DebugCapture debug;
  TqmSetDV(1);
  g_failSize.store(kApiLogLineSize);
  std::thread worker([] {
    TqmGetLastErrMsgA();
    SetLogLineCh(5);  // the channel word exists, only the line is missing
    EXPECT_EQ(LogLineCh(), 5);
    g_failSize.store(0);
    TqmGetLastErrMsgA();
  });
  worker.join();
  ASSERT_EQ(debug.Lines().size(), 1u);
  EXPECT_EQ(debug.Lines()[0], "<API> TqmGetLastErrMsgA(): return=OK");
  EXPECT_EQ(g_frees.load(), g_allocs.load());
}

TEST_F(ApiLogBuffersTest, FreedBuffersComeBackOnNextUse) {
  ThreadApiLogBuffers();
  FreeThreadApiLogBuffers();
  EXPECT_EQ(PeekThreadApiLogBuffers().line, nullptr);
  EXPECT_NE(ThreadApiLogBuffers().line, nullptr);
}

}  // namespace
}  // namespace vxq
