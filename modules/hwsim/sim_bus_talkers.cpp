// Whose voice is on which bus slot: HwLinkToBus and HwSetLinkToBus put a
// channel's voice on a slot, HwUnLinkToBus takes it off. The conference
// mixers find a speaker's voice by its slot here (sim_conf.h).
#include <map>
#include <mutex>
#include <utility>

#include "modules/hwsim/sim_conf.h"
#include "modules/hwsim/sim_exports.h"
#include "modules/hwsim/sim_model.h"

namespace sim {
namespace {

constexpr int32_t kSlotsPerStream = 32;
constexpr int32_t kSlotCount = 4096;

std::map<int32_t, std::pair<int32_t, uint16_t>>& Talkers() {
  static std::map<int32_t, std::pair<int32_t, uint16_t>> t;
  return t;
}

int32_t SlotOf(int32_t stream, int32_t timeslot) {
  if (stream < 0 || timeslot < 0 || timeslot >= kSlotsPerStream) return -1;
  const int32_t slot = stream * kSlotsPerStream + timeslot;
  return slot < kSlotCount ? slot : -1;
}

int32_t PutOnSlot(uint32_t board, int32_t ch, int32_t stream, int32_t timeslot) {
  std::lock_guard<std::mutex> lk(g_sim.mu);
  Board* b = BoardAt(board);
  const int32_t slot = SlotOf(stream, timeslot);
  if (b == nullptr || !ChannelValid(*b, ch) || slot < 0) return 0;
  Talkers()[slot] = {static_cast<int32_t>(board), static_cast<uint16_t>(ch)};
  return 1;
}

}  // namespace

bool SlotTalker(int32_t slot, int32_t* board, uint16_t* ch) {
  const auto& t = Talkers();
  const auto it = t.find(slot);
  if (it == t.end()) return false;
  *board = it->second.first;
  *ch = it->second.second;
  return true;
}

void ResetBusTalkers(Board& b) {
  const int32_t board = static_cast<int32_t>(&b - g_sim.boards);
  auto& t = Talkers();
  for (auto it = t.begin(); it != t.end();) it = it->second.first == board ? t.erase(it) : std::next(it);
}

namespace hand {

int32_t HwLinkToBus(uint32_t board, int32_t ch, int32_t stream, int32_t timeslot) {
  return PutOnSlot(board, ch, stream, timeslot);
}

int32_t HwSetLinkToBus(uint32_t board, int32_t ch, int32_t stream, int32_t timeslot) {
  return PutOnSlot(board, ch, stream, timeslot);
}

int32_t HwUnLinkToBus(uint32_t board, int32_t ch, int32_t stream, int32_t timeslot) {
  std::lock_guard<std::mutex> lk(g_sim.mu);
  const int32_t slot = SlotOf(stream, timeslot);
  auto& t = Talkers();
  const auto it = t.find(slot);
  if (it != t.end() && it->second == std::make_pair(static_cast<int32_t>(board), static_cast<uint16_t>(ch))) t.erase(it);
  return 1;
}

}  // namespace hand
}  // namespace sim
