// Ctrl-C at each step of the demo: no call starts after the signal, what
// is up is hung up, the driver is closed and the demo exits with 130. The
// API log, written a line per call as the call ends, is the judge.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/helper_process.h"
#include "tests/support/ini_fixture.h"
#include "tests/support/shm_prefix.h"
#include "tests/support/sip_peers.h"

namespace {

namespace fs = std::filesystem;

// Exports that start something on a line; none may follow the signal.
const char* const kNewCalls[] = {"TqmPickup",         "TqmAutoDial",      "TqmStartRingWithCIDStr", "TqmSetRingPeriod",
                                 "TqmCreateConfGroup", "TqmJoinConfGroup", "TqmPlayFile",            "TqmRecToFile",
                                 "TqmSetWaitDtmf",     "TqmTalkWith",      "TqmSetEvent",
                                 "TqmFaxStartReceive", "TqmFaxStartSend",  "TqmTxDtmf"};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The API log so far (one file: the run is short).
std::string ApiLog(const std::string& dir) {
  std::string all;
  const fs::path folder = fs::path(dir) / "RiRuvLog" / "RiRuvApiLog";
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return all;
  for (const auto& e : fs::directory_iterator(folder)) all += ReadFile(e.path().string());
  return all;
}

// The bundled configuration with API logging into dir.
std::string DemoConfig(const vxqtest::TempDir& dir) {
  std::string text = ReadFile(std::string(VXQ_SOURCE_DIR) + "/config/ZkConfig.ini");
  auto set = [&](const std::string& key, const std::string& value) {
    const size_t at = text.find("\n" + key + "=");
    EXPECT_NE(at, std::string::npos) << key;
    if (at == std::string::npos) return;
    const size_t end = text.find('\n', at + 1);
    text.replace(at + 1, end - at - 1, key + "=" + value);
  };
  set("ApiLogEnable", "2");
  set("LogFilePath", dir.Path());
  const std::string file = dir.Write("ZkConfig.ini", text);
  EXPECT_TRUE(vxqtest::UseFreeSipPorts(file));
  return file;
}

struct DemoRun {
  std::string step;  // the demo's line at which Ctrl-C comes
  std::unique_ptr<vxqtest::TempDir> dir;
  std::string prefix;
  vxqtest::HelperProcess demo;
  size_t logAtSignal = 0;
  bool signalled = false;
  bool ended = false;  // before its step
};

TEST(DemoStopTest, CtrlCAtEachStepStartsNoNewCallAndExits130) {
  const std::vector<std::string> steps = {
      "Incoming call on channel 1",          "TqmPickup: the call is answered",
      "TqmPlayFile: the caller hears",       "TqmRecToFile: the caller is recorded",
      "the caller presses 1 2 3 #",          "TqmTalkWith(",
      "Outgoing call on channel 0",          "dial tone (heard by the tone analyser)",
      "Ringing the set on station channel",  "Conference of channels",
      "Fax from soft-fax channel",           "E_CHG_FaxPages 1 (page 1 sent)",
      "SIP call from channel",               "TqmTxDtmf 159#",
  };
  const char* saved = std::getenv("VXQ_SHM_PREFIX");
  const std::string savedPrefix = saved ? saved : "";
  // The demo runs in real time (its calls take about 25 s, the fax after
  // them some 20 s more) but needs little of the processor: all at once,
  // each with its own driver under its own names.
  constexpr size_t kAtOnce = 14;
  for (size_t first = 0; first < steps.size(); first += kAtOnce) {
    std::vector<DemoRun> runs;
    for (size_t i = first; i < steps.size() && i < first + kAtOnce; ++i) {
      DemoRun r;
      r.step = steps[i];
      r.dir = std::make_unique<vxqtest::TempDir>();
      const std::string cfg = DemoConfig(*r.dir);
      r.prefix = vxqtest::BeginShmPrefix("demostop");
      // In its own folder: the recording lands there.
      r.demo = vxqtest::StartProgram("sh", {"-c", "cd \"$1\" && exec \"$2\" \"$3\"", "sh", r.dir->Path(),
                                            std::string(VXQ_BIN_DIR) + "/vxqdemo", cfg});
      runs.push_back(std::move(r));
    }
    // Each demo's lines as they come, so that each signal follows its step.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(150);
    size_t waiting = runs.size();
    while (waiting > 0 && std::chrono::steady_clock::now() < end) {
      for (DemoRun& r : runs) {
        std::string line;
        if (r.signalled || r.ended || !r.demo.ReadLine(&line, 20)) {
          if (!r.signalled && !r.ended && r.demo.Wait(0)) {
            r.ended = true;
            --waiting;
          }
          continue;
        }
        if (line.find(r.step) == std::string::npos) continue;
        r.logAtSignal = ApiLog(r.dir->Path()).size();
        r.signalled = kill(r.demo.Pid(), SIGINT) == 0;
        --waiting;
      }
    }
    for (DemoRun& r : runs) {
      SCOPED_TRACE("Ctrl-C at \"" + r.step + "\"");
      EXPECT_TRUE(r.signalled) << "the step never came: " << vxqtest::Describe(r.demo.Result()) << r.demo.Result().out;
      // Its objects go whatever happened, a hanging demo's too.
      const bool ended = r.demo.Wait(60000);
      if (!ended) r.demo.Kill(SIGKILL);
      vxqtest::RemoveShmObjects(r.prefix);
      ASSERT_TRUE(ended) << "the stopped demo hangs";
      const vxqtest::HelperResult& res = r.demo.Result();
      if (!r.signalled) continue;
      EXPECT_EQ(res.exit_code, 130) << vxqtest::Describe(res) << res.out;
      EXPECT_NE(res.out.find("Stopping on signal 2"), std::string::npos) << res.out;
      EXPECT_NE(res.out.find("Driver closed."), std::string::npos) << res.out;
      // The step under way when the signal came may finish the calls it
      // had begun on its channel before the demo saw the signal (its lines
      // come first, on that channel). None after them starts anything.
      // A line without a channel (an event wait) neither names nor ends
      // the step: the signal may land in the wait before the step's call.
      const std::string tail = ApiLog(r.dir->Path()).substr(r.logAtSignal);
      std::istringstream lines(tail);
      std::string line;
      std::string stepChannel;
      bool inStep = true;
      while (std::getline(lines, line)) {
        const size_t api = line.find("<API> ");
        if (api == std::string::npos) continue;
        const size_t at = line.find(" ch=");
        const std::string channel = at != std::string::npos && at < api ? line.substr(at, 8) : std::string();
        if (!channel.empty()) {
          if (stepChannel.empty()) stepChannel = channel;
          inStep = inStep && channel == stepChannel;
        }
        if (inStep) continue;
        for (const char* call : kNewCalls) {
          EXPECT_EQ(line.find(std::string("<API> ") + call + "("), std::string::npos) << line << "\nin:\n" << tail;
        }
      }
      EXPECT_NE(tail.find("<API> TqmCloseCti("), std::string::npos) << tail;
    }
  }
  if (saved != nullptr) {
    setenv("VXQ_SHM_PREFIX", savedPrefix.c_str(), 1);
  } else {
    unsetenv("VXQ_SHM_PREFIX");
  }
}

}  // namespace
