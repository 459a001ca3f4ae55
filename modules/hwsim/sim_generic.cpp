// The behaviour of every function without an implementation of its own: a
// Get (board) or (board, channel) answers from the value store, a Set
// (board, channel, value) keeps the value where its Get reads it, anything
// else (starts, stops, links, registrations) succeeds with 1.
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "modules/hwsim/sim_exports.h"
#include "modules/hwsim/sim_model.h"

namespace sim {
namespace {

enum class Kind { kGet, kSet, kAction };

struct FnInfo {
  Kind kind;
  std::string key;  // where a Get reads and a Set writes
};

// Set functions whose Get has another name.
struct Alias {
  const char* set;
  const char* get;
};
constexpr Alias kAliases[] = {
    {"HwSetRecAGC", "HwGetRecAGCSwitch"},
    {"HwSetMp3RecAGC", "HwGetMp3RecAGCSwitch"},
    {"HwSwitchAdaptiveFilter", "HwGetAdaptiveFilter"},
    {"HwSwitchAdaptiveFilterStudy", "HwGetAdaptiveFilterStudy"},
};

bool StartsWith(const char* s, const char* prefix) { return std::strncmp(s, prefix, std::strlen(prefix)) == 0; }

FnInfo Classify(int fn_id) {
  const char* name = FnName(fn_id);
  for (const Alias& a : kAliases) {
    if (std::strcmp(name, a.set) == 0) return {Kind::kSet, a.get};
  }
  if (StartsWith(name, "HwGet")) return {Kind::kGet, name};
  if (StartsWith(name, "HwSet")) return {Kind::kSet, std::string("HwGet") + (name + 5)};
  return {Kind::kAction, name};
}

const FnInfo& InfoOf(int fn_id) {
  static const std::vector<FnInfo> table = [] {
    std::vector<FnInfo> t;
    for (int i = 0; i < HW_FUNCTION_COUNT; ++i) t.push_back(Classify(i));
    return t;
  }();
  return table[static_cast<size_t>(fn_id)];
}

// Built when the module loads: a handler run at exit closes the driver before
// the objects built earlier than it go, and its threads read this one.
[[maybe_unused]] const bool kTableBuiltAtLoad = (InfoOf(0), true);

}  // namespace

int64_t GenericCall(int fn_id, uint32_t argc, const int64_t* values, bool all_integral) {
  if (fn_id < 0 || fn_id >= HW_FUNCTION_COUNT) return 0;
  const FnInfo& info = InfoOf(fn_id);
  if (info.kind == Kind::kAction || !all_integral || argc == 0) return 1;
  std::lock_guard<std::mutex> lk(g_sim.mu);
  Board* b = BoardAt(values[0]);
  if (b == nullptr) return 0;
  const int32_t ch = argc >= 2 ? static_cast<int32_t>(values[1]) : -1;
  if (info.kind == Kind::kGet) return ValueOr(*b, ch, info.key, 0);
  if (argc < 3) return 1;
  StoreValue(*b, ch, info.key, values[2]);
  return 1;
}

}  // namespace sim
