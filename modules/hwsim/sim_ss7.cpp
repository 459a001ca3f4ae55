// The simulated E1 board's SS7 signalling links: the board's send credit per
// link, the acknowledgements of what the driver took, and messages 20..23
// towards the driver (include/vxq_j8/hwsim_ss7.h). The counters live in the board's
// value store under "Ss7.*" keys of the link, so they start again when the
// board opens.
#include <mutex>
#include <string>

#include "modules/hwsim/sim_model.h"
#include "modules/hwsim/sim_ss7.h"
#include "include/vxq_j8/hwsim_ss7.h"

#define SIM_API extern "C" __attribute__((visibility("default")))

namespace sim {

namespace {

constexpr uint8_t kMsgCredit = 20, kMsgRcv = 21, kMsgCho = 22, kMsgStatus = 23;
constexpr int32_t kMaxLinks = 32;
constexpr uint16_t kStatusBytes = 14;

int64_t Get(const Board& b, int32_t link, const char* key) { return ValueOr(b, link, std::string("Ss7.") + key, 0); }
void Add(Board& b, int32_t link, const char* key, int64_t n) {
  StoreValue(b, link, std::string("Ss7.") + key, Get(b, link, key) + n);
}

uint64_t InjectCounted(int32_t board, int32_t link, uint8_t type, const uint8_t* data, uint16_t length,
                       const char* counter) {
  if (link < 0 || link >= kMaxLinks || length > 512 || (length != 0 && data == nullptr)) return 0;
  std::lock_guard<std::mutex> lk(g_sim.mu);
  Board* b = BoardAt(board);
  if (b == nullptr) return 0;
  const uint64_t seq = EnqueueMsg(*b, type, static_cast<uint16_t>(link), data, length);
  if (seq != 0 && counter != nullptr) Add(*b, link, counter, 1);
  if (seq != 0 && type == kMsgCredit) Add(*b, link, "Credit", data[0]);
  return seq;
}

uint64_t InjectMsu(int32_t board, int32_t link, uint8_t type, const void* msu, uint16_t length, const char* counter) {
  if (length > 510 || (length != 0 && msu == nullptr)) return 0;
  uint8_t body[512] = {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)};
  for (uint16_t i = 0; i < length; ++i) body[2 + i] = static_cast<const uint8_t*>(msu)[i];
  return InjectCounted(board, link, type, body, static_cast<uint16_t>(length + 2), counter);
}

}  // namespace

void ApplySs7CommandEffect(Board& b, uint8_t cmd, uint16_t link, const uint8_t* data, uint16_t length) {
  if (link >= kMaxLinks) return;
  const int32_t l = link;
  switch (cmd) {
    case 30: {
      Add(b, l, "Sent", 1);
      const int64_t outstanding = Get(b, l, "Sent") - Get(b, l, "Credit") - SIM_SS7_BOARD_CREDIT;
      if (outstanding > 0) Add(b, l, "Overruns", 1);
      if (Get(b, l, "AutoCredit") != 0) {
        const uint8_t one = 1;
        if (EnqueueMsg(b, kMsgCredit, link, &one, 1) != 0) Add(b, l, "Credit", 1);
      }
      break;
    }
    case 31:
      Add(b, l, "Setup", 1);
      break;
    case 32:
    case 33:
    case 34:
      if (length >= 1) Add(b, l, cmd == 32 ? "RcvAcked" : cmd == 33 ? "ChoAcked" : "StatusAcked", data[0]);
      break;
    default:
      break;
  }
}

}  // namespace sim

using sim::g_sim;

SIM_API uint64_t SimSs7Credit(int32_t board, int32_t link, uint8_t count) {
  return sim::InjectCounted(board, link, sim::kMsgCredit, &count, 1, nullptr);
}

SIM_API uint64_t SimSs7RcvMsu(int32_t board, int32_t link, const void* msu, uint16_t length) {
  return sim::InjectMsu(board, link, sim::kMsgRcv, msu, length, "Rcv");
}

SIM_API uint64_t SimSs7ChoMsu(int32_t board, int32_t link, const void* msu, uint16_t length) {
  return sim::InjectMsu(board, link, sim::kMsgCho, msu, length, "Cho");
}

SIM_API uint64_t SimSs7Status(int32_t board, int32_t link, const void* status14) {
  return sim::InjectCounted(board, link, sim::kMsgStatus, static_cast<const uint8_t*>(status14), sim::kStatusBytes,
                            "Status");
}

SIM_API int32_t SimSs7AutoCredit(int32_t board, int32_t link, int32_t on) {
  if (link < 0 || link >= sim::kMaxLinks) return -1;
  std::lock_guard<std::mutex> lk(g_sim.mu);
  sim::Board* b = sim::BoardAt(board);
  if (b == nullptr) return -1;
  sim::StoreValue(*b, link, "Ss7.AutoCredit", on != 0 ? 1 : 0);
  return 0;
}

SIM_API int32_t SimSs7GetLink(int32_t board, int32_t link, SimSs7LinkState* out) {
  if (out == nullptr || link < 0 || link >= sim::kMaxLinks) return -1;
  std::lock_guard<std::mutex> lk(g_sim.mu);
  const sim::Board* b = sim::BoardAt(board);
  if (b == nullptr) return -1;
  auto v = [&](const char* key) { return static_cast<uint32_t>(sim::Get(*b, link, key)); };
  *out = SimSs7LinkState{v("Sent"), SIM_SS7_BOARD_CREDIT + v("Credit"), v("Overruns"), v("Setup"), v("Rcv"),
                         v("Cho"), v("Status"), v("RcvAcked"), v("ChoAcked"), v("StatusAcked")};
  return 0;
}
