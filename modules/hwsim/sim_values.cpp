// The per-channel value store behind every Get: a value stored by a Set,
// a command or the test, else the configuration's, else the default below.
#include <cstring>

#include "modules/hwsim/sim_model.h"

namespace sim {
namespace {

struct Default {
  const char* key;
  int64_t value;
};

// What a fresh channel reports. Times are milliseconds.
constexpr Default kDefaults[] = {
    {"HwGetUserHookFilterTime", 64},
    {"HwGetDfltPlayCodec", 6},
    {"HwGetDfltRecCodec", 6},
    {"HwGetHSPF", 1},
    {"HwGetHSRF", 1},
    {"HwGetTxDtmfPara:on", 100},
    {"HwGetTxDtmfPara:off", 100},
    {"HwGetTxTonePara:f1", 450},
    {"HwGetTxTonePara:volume1", 0},
    {"HwGetTxTonePara:f2", 0},
    {"HwGetTxTonePara:volume2", -7},
    {"HwGetIsHangupDtrmVoltage", 10},
    {"HwGetBargeInSens", 10},
    {"HwGetIsBargeInDtrmTime", 40},
    {"HwGetPeakBW", 100},
    {"HwGetSpeakVolume", 4},
    {"HwGetMicGain", 0},
    {"HwGetAdaptiveFilter", 0},
};

}  // namespace

bool LookupValue(const Board& b, int32_t ch, const std::string& key, int64_t* value) {
  auto it = b.values.find({ch, key});
  if (it != b.values.end()) {
    *value = it->second;
    return true;
  }
  // A board-wide value stands for every channel that has none of its own.
  if (ch >= 0) {
    it = b.values.find({-1, key});
    if (it != b.values.end()) {
      *value = it->second;
      return true;
    }
  }
  for (const Default& d : kDefaults) {
    if (key == d.key) {
      *value = d.value;
      return true;
    }
  }
  return false;
}

int64_t ValueOr(const Board& b, int32_t ch, const std::string& key, int64_t def) {
  int64_t v = def;
  return LookupValue(b, ch, key, &v) ? v : def;
}

void StoreValue(Board& b, int32_t ch, const std::string& key, int64_t value) { b.values[{ch, key}] = value; }

void ResetValues(Board& b) {
  b.values = b.cfg.values;
  for (const auto& [key, value] : b.test_values) b.values[key] = value;
}

}  // namespace sim
