// The lines a spy log wrote to the debugger output (switch 2), as
// "[id] text": the time stamp is cut out, and so is the line end.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/debug_output.h"

namespace vxq_test {

inline std::vector<std::string> SpyLogLines(const plat::DebugCapture& capture, const std::string& having = "") {
  std::vector<std::string> out;
  for (std::string line : capture.Lines()) {
    const size_t stamp = line.find("] [");
    const size_t end = stamp == std::string::npos ? std::string::npos : line.find("] ", stamp + 3);
    if (end != std::string::npos) line = line.substr(0, stamp + 2) + line.substr(end + 2);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    if (line.find(having) != std::string::npos) out.push_back(line);
  }
  return out;
}

// A message a spy log wrote as hex, "[id]  08 02 ...": the monitors log
// every message they are handed so.
struct SpyLoggedMessage {
  uint8_t Direction;
  std::vector<uint8_t> Bytes;
  bool operator==(const SpyLoggedMessage&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const SpyLoggedMessage& m) {
  os << "[" << int(m.Direction) << "]";
  for (uint8_t b : m.Bytes) os << ' ' << std::hex << int(b) << std::dec;
  return os;
}

// The hex lines of the capture in order; text lines are passed over.
inline std::vector<SpyLoggedMessage> SpyLogMessages(const plat::DebugCapture& capture) {
  std::vector<SpyLoggedMessage> out;
  for (const std::string& line : SpyLogLines(capture)) {
    const size_t close = line.find("] ");
    if (line.size() < 4 || line[0] != '[' || close == std::string::npos) continue;
    SpyLoggedMessage m{uint8_t(std::atoi(line.c_str() + 1)), {}};
    std::istringstream words(line.substr(close + 2));
    std::string w;
    bool hex = true;
    while (hex && words >> w) {
      char* end = nullptr;
      const unsigned long v = std::strtoul(w.c_str(), &end, 16);
      hex = w.size() == 2 && end == w.c_str() + 2;
      m.Bytes.push_back(uint8_t(v));
    }
    if (hex && !m.Bytes.empty()) out.push_back(std::move(m));
  }
  return out;
}

}  // namespace vxq_test
