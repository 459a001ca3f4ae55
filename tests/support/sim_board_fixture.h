// Board 0 of the simulated module opened on its own, without the driver:
// ticks only when a test queues them, every message the board delivers
// (tick messages left out) collected for the test.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "tests/support/hwsim_client.h"
#include "tests/support/media_tools.h"

namespace vxqtest {

struct SimMsg {
  uint8_t type;
  uint16_t channel;
  Bytes data;
};

inline std::mutex g_simMsgsMu;
inline std::vector<SimMsg> g_simMsgs;

inline int32_t CollectSimMsg(uint32_t, BoardMsg* msg) {
  if (msg->type != 0) {
    std::lock_guard<std::mutex> lk(g_simMsgsMu);
    g_simMsgs.push_back({msg->type, msg->channel, Bytes(msg->data, msg->data + msg->length)});
  }
  return msg->type == 0 ? 1 : 0;
}

inline std::vector<SimMsg> TakeSimMsgs() {
  std::lock_guard<std::mutex> lk(g_simMsgsMu);
  std::vector<SimMsg> out;
  out.swap(g_simMsgs);
  return out;
}

inline std::vector<uint8_t> TypesOf(const std::vector<SimMsg>& m) {
  std::vector<uint8_t> t;
  for (const SimMsg& x : m) t.push_back(x.type);
  return t;
}

class SimBoardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim_.Ok()) << sim_.Error();
    sim_.SimReset();
    TakeSimMsgs();
    ASSERT_EQ(0, sim_.SimSetTickMode(0, SIM_TICK_MANUAL));
    ASSERT_NE(0, sim_.hw.HwInitBoard(0, 8, 0, 1, nullptr));
    ASSERT_EQ(1, sim_.hw.HwRegisterFun(0, 0, &CollectSimMsg));
  }
  void TearDown() override { sim_.hw.HwCloseBoard(0); }

  // n ticks, then what they delivered.
  std::vector<SimMsg> Ticks(uint32_t n) {
    sim_.SimQueueTicks(0, n);
    sim_.hw.HwIsr(0);
    return TakeSimMsgs();
  }
  int32_t Send(uint8_t cmd, uint16_t ch, const Bytes& data = {}) {
    return sim_.hw.HwSendMsgToSys(cmd, 0, ch, uint16_t(data.size()), data.empty() ? nullptr : data.data(), nullptr);
  }

  HwSimClient sim_;
};

}  // namespace vxqtest
