// H.323 channels on a simulated IP board in H.323 mode, with our stand-in
// module as the far end: its controls, the driver started on four H.323
// channels, and the H.323 log file read back. The test runs in its own
// folder, where the log file is written.
#pragma once

#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "ip/h323/h323_module.h"
#include "modules/contract/h323_contract.h"
#include "tests/support/sim_driver_fixture.h"

namespace vxqtest {

// The stand-in's controls, from our own handle on the file the driver loads
// (so that results set before a start apply to it).
class H323StandIn {
 public:
  H323StandIn() : handle_(dlopen((std::string(VXQ_BIN_DIR) + "/" H323_MODULE_FILE).c_str(), RTLD_NOW)) {
    Reset = Fn<void (*)()>("H323StubReset");
    SetResult = Fn<void (*)(int32_t, int32_t)>("H323StubSetResult");
    SetLocalAddress = Fn<void (*)(const char*)>("H323StubSetLocalAddress");
    RequestsInto = Fn<uint32_t (*)(char*, uint32_t)>("H323StubRequests");
    SetDialScript =
        Fn<void (*)(const int32_t*, const uint32_t*, uint32_t, const H323EventBlock*)>("H323StubSetDialScript");
    QueueEvent = Fn<int32_t (*)(int32_t, const char*, const H323EventBlock*, uint32_t)>("H323StubQueueEvent");
    WaitIdle = Fn<int32_t (*)(uint32_t)>("H323StubWaitIdle");
    LastResult = Fn<int32_t (*)(H323EventBlock*)>("H323StubLastResult");
    LastTokenInto = Fn<void (*)(char*, uint32_t)>("H323StubLastToken");
    WriteLog = Fn<uint32_t (*)(const char*)>("H323StubWriteLog");
    FeedRx = Fn<void (*)(int32_t, const uint8_t*, uint32_t)>("H323StubFeedRx");
    Sent = Fn<uint32_t (*)(int32_t, uint8_t*, uint32_t)>("H323StubSent");
  }
  ~H323StandIn() {
    if (handle_ != nullptr) dlclose(handle_);
  }
  bool Ok() const { return handle_ != nullptr && Sent != nullptr; }

  std::string Requests() const {
    std::string text(RequestsInto(nullptr, 0) + 1, '\0');
    RequestsInto(text.data(), uint32_t(text.size()));
    text.resize(text.size() - 1);
    return text;
  }
  std::string LastToken() const {
    char token[H323_TOKEN_SIZE] = {};
    LastTokenInto(token, sizeof token);
    return token;
  }
  // The event delivered, and what the library answered.
  int32_t Send(int32_t event, const std::string& token, const H323EventBlock& block = H323EventBlock{}) {
    if (QueueEvent(event, token.c_str(), &block, 0) != 0 || WaitIdle(5000) != 1) return -100;
    return LastResult(nullptr);
  }

  void (*Reset)() = nullptr;
  void (*SetResult)(int32_t, int32_t) = nullptr;
  void (*SetLocalAddress)(const char*) = nullptr;
  uint32_t (*RequestsInto)(char*, uint32_t) = nullptr;
  void (*SetDialScript)(const int32_t*, const uint32_t*, uint32_t, const H323EventBlock*) = nullptr;
  int32_t (*QueueEvent)(int32_t, const char*, const H323EventBlock*, uint32_t) = nullptr;
  int32_t (*WaitIdle)(uint32_t) = nullptr;
  int32_t (*LastResult)(H323EventBlock*) = nullptr;
  void (*LastTokenInto)(char*, uint32_t) = nullptr;
  uint32_t (*WriteLog)(const char*) = nullptr;
  void (*FeedRx)(int32_t, const uint8_t*, uint32_t) = nullptr;
  uint32_t (*Sent)(int32_t, uint8_t*, uint32_t) = nullptr;

 private:
  template <class F>
  F Fn(const char* name) {
    return handle_ == nullptr ? nullptr : reinterpret_cast<F>(dlsym(handle_, name));
  }
  void* handle_;
};

inline std::string ReadWhole(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::string H323LogName(const std::tm& day) {
  return "Qorvex_H323_Log_" + std::to_string(day.tm_year + 1900) + "_" + std::to_string(day.tm_mon + 1) + "_" +
         std::to_string(day.tm_mday) + ".txt";
}

class H323Test : public SimDriverTest {
 protected:
  static constexpr int32_t kChannels = 4;

  H323Test() : SimDriverTest("h323") {}

  void SetUp() override {
    SimDriverTest::SetUp();
    ASSERT_TRUE(standIn_.Ok()) << dlerror();
    standIn_.Reset();
    char cwd[4096] = {};
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    cwd_ = cwd;
    ASSERT_EQ(chdir(dir_.Path().c_str()), 0);
    clock_ = vxq::H323LogClock;
  }
  void TearDown() override {
    SimDriverTest::TearDown();
    vxq::SetH323ModuleFile(nullptr);
    vxq::H323AddressCheck = vxq::H323CheckLocalAddress;
    vxq::H323NetCheckPeriodMs = 200000;
    vxq::H323LogClock = clock_;
    ASSERT_EQ(chdir(cwd_.c_str()), 0);
  }

  static SimConfig Config() {
    SimConfig c;
    c.boards = "[BoardId=0]\nBoardModel=VXQ-IP60\nProtocolType=0\n\n[AppChToBoardChTable]\nTotalAppCh=" +
                      std::to_string(kChannels) + "\nAppCh[0]=0,0.." + std::to_string(kChannels - 1) +
                      "\n\n[HwSimBoard=0]\nPreset=IpDsp\nChannels=" + std::to_string(kChannels) + "\nChType=15\n";
    return c;
  }
  void Start(int32_t tickMode = SIM_TICK_REALTIME) {
    StartDriver(Config(), tickMode);
    PollEvents();
  }
  std::string Log() const {
    std::tm today{};
    uint32_t ms = 0;
    vxq::H323LogClock(&today, &ms);
    return ReadWhole(dir_.Path() + "/" + H323LogName(today));
  }
  static int32_t State(int32_t ch) { return TqmGetChState(ch); }

  H323StandIn standIn_;
  std::string cwd_;
  void (*clock_)(std::tm*, uint32_t*) = nullptr;
};

}  // namespace vxqtest
