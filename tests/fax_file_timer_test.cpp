// The fax file timer on the simulated fax board: a stop while a page-file
// command is pending waits for it and then finishes the file on both
// channel types, and the real timer thread runs pending commands beside
// the board poll thread.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "fax/fax_engine.h"
#include "fax/fax_file_commands.h"
#include "fax/fax_record.h"
#include "fax/fax_recv_files.h"
#include "frame/tables/channel_record.h"
#include "platform/timer.h"
#include "tests/support/fax_fixture.h"
#include "tests/support/fax_page_tools.h"
#include "tests/support/media_tools.h"

namespace {

using vxqtest::U32At;

class FaxFileTimerTest : public vxqtest::FaxTest {
 protected:
  FaxFileTimerTest() : FaxTest("faxtimer") {}
};

// A raw G3 receive in phase B with a page being written: the stop comes
// while its end of page is pending. The reset waits (no timer pass, no
// end) until the timer has run the command, then closes the file with the
// length word the end of page wrote; nothing stays open.
TEST_F(FaxFileTimerTest, AStopWhileAPageEndIsPendingWaitsForIt) {
  ASSERT_NO_FATAL_FAILURE(StartFax());
  const int openBefore = vxqtest::OpenFileCount();
  const std::vector<uint8_t> data = {0x00, 0x80, 0xB2, 0x59, 0x01, 0x00, 0x80, 0x10, 0x10};
  for (int32_t ch : {1, 4}) {
    SCOPED_TRACE(ch);
    const std::string path = Path("in" + std::to_string(ch) + ".fax");
    ASSERT_EQ(TqmFaxStartReceive(ch, path.c_str()), 0);
    ASSERT_GE(UntilState(ch, 52, 400, 4), 0);
    vxq::ChannelRecord* r = Ch(ch);
    vxq::FaxRecord& f = r->Fax;
    ASSERT_EQ(f.FilePending, 0);  // the call is connected: the file is the commands'
    ASSERT_EQ(vxq::CreateFaxRecvFile(f), 1);
    ASSERT_EQ(vxq::FaxRecvFileCommand(r, 1), 1);
    ASSERT_EQ(vxq::WriteFaxRecvData(f, data.data(), uint32_t(data.size())), int32_t(data.size()));
    f.FaxFileCommand.store(5, std::memory_order_release);
    if (ch == 1) {
      ASSERT_EQ(TqmFaxStop(ch), 0);
    } else {
      f.AbortRequest = 1;  // the stop export takes soft-fax channels only
    }
    StepTicks(0, 3 * 40);
    EXPECT_EQ(TqmGetChState(ch), 60);
    EXPECT_GE(f.File, 0);
    vxq::FaxFileTimerProc(vxqtest::kFaxTestTimerId, 0);
    EXPECT_EQ(f.FaxFileCommand.load(), vxq::kFaxNoFileCommand);
    ASSERT_GE(UntilState(ch, 0, 120, 2), 0);
    EXPECT_EQ(f.File, -1);
    const std::vector<uint8_t> file = vxqtest::ReadBytes(path);
    ASSERT_EQ(file.size(), vxq::kG3HeaderSize + 4 + data.size());
    EXPECT_EQ(U32At(file, vxq::kG3HeaderSize), data.size());
    EXPECT_EQ(vxqtest::OpenFileCount(), openBefore);
  }
}

// The real timer (500 ms) beside real-time ticks: a send's read-page and
// a receive's end-of-page command handed over through FaxFileCommand are
// run on the timer's thread and answered with 11.
TEST_F(FaxFileTimerTest, TheRealTimerRunsPendingCommands) {
  vxq::CreateFaxFileTimer = plat::TimeSetEvent;
  ASSERT_NO_FATAL_FAILURE(StartDriver({.system = "", .boards = vxqtest::kFaxBoard}, SIM_TICK_REALTIME));
  const std::string path = Path("send.fax");
  std::vector<uint8_t> file(vxq::kG3HeaderSize, 0);
  file[0] = 'G';
  file[1] = '3';
  const std::vector<uint8_t> page = {0x00, 0x80, 0x10, 0x10, 0xB2, 0x59, 0x01};
  file.insert(file.end(), page.begin(), page.end());
  vxqtest::WriteBytes(path, file);

  auto handOver = [](vxq::FaxRecord& f, uint32_t command) {
    f.FaxFileCommand.store(command, std::memory_order_release);
    for (int i = 0; i < 500 && f.FaxFileCommand.load(std::memory_order_acquire) != vxq::kFaxNoFileCommand; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return f.FaxFileCommand.load(std::memory_order_acquire) == vxq::kFaxNoFileCommand;
  };
  vxq::FaxRecord& sender = Ch(2)->Fax;
  sender.IsSender = 1;
  sender.FileFormat = 0;
  sender.File = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(sender.File, 0);
  ::lseek(sender.File, vxq::kG3HeaderSize, SEEK_SET);
  sender.PageLength = int32_t(page.size());
  ASSERT_TRUE(handOver(sender, 4));
  ASSERT_NE(sender.Tiff.PageBuffer, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(sender.Tiff.PageBuffer, sender.Tiff.PageBuffer + sender.Tiff.PageLength), page);
  EXPECT_EQ(sender.FilePages, 1u);
  EXPECT_EQ(vxq::FaxSendFileCommand(Ch(2), 7), 1);
  EXPECT_EQ(sender.File, -1);

  vxq::FaxRecord& receiver = Ch(3)->Fax;
  receiver.IsSender = 0;
  receiver.FileFormat = 0;
  const std::string in = Path("recv.fax");
  std::snprintf(receiver.RecvFileName, sizeof receiver.RecvFileName, "%s", in.c_str());
  ASSERT_EQ(vxq::CreateFaxRecvFile(receiver), 1);
  ASSERT_EQ(vxq::FaxRecvFileCommand(Ch(3), 1), 1);
  ASSERT_EQ(vxq::WriteFaxRecvData(receiver, page.data(), uint32_t(page.size())), int32_t(page.size()));
  ASSERT_TRUE(handOver(receiver, 5));
  EXPECT_NE(receiver.PageCheck, 0u);
  EXPECT_EQ(vxq::FaxRecvFileCommand(Ch(3), 6), 1);
  const std::vector<uint8_t> stored = vxqtest::ReadBytes(in);
  ASSERT_EQ(stored.size(), vxq::kG3HeaderSize + 4 + page.size());
  EXPECT_EQ(U32At(stored, vxq::kG3HeaderSize), page.size());
}

}  // namespace
