#include "modules/hwsim/sim_station.h"

#include <algorithm>
#include <mutex>
#include <cctype>
#include <sstream>

#include "modules/hwsim/sim_exports.h"
#include "modules/hwsim/sim_model.h"

namespace sim {

namespace {

bool StationType(const std::string& token, uint8_t* type) {
  if (token.size() != 1) return false;
  switch (token[0]) {
    case '.':
      *type = 46;
      return true;
    case '/':
      *type = 47;
      return true;
    case '0':
      *type = 48;
      return true;
    case '1':
      *type = 49;
      return true;
    default:
      return false;
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// "0b07" and "0b 07" alike: every two hex digits are a byte.
bool HexBytes(const std::string& token, std::vector<uint8_t>* bytes) {
  if (token.size() % 2 != 0) return false;
  for (size_t i = 0; i < token.size(); i += 2) {
    const int hi = HexDigit(token[i]), lo = HexDigit(token[i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes->push_back(static_cast<uint8_t>(hi << 4 | lo));
  }
  return true;
}

}  // namespace

bool ParseStationScript(const std::string& text, uint64_t start, std::deque<StationLine>* out) {
  std::vector<StationLine> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string tick, type, token;
    if (!(words >> tick)) continue;  // an empty line
    StationLine s;
    char* end = nullptr;
    const unsigned long long t = std::strtoull(tick.c_str(), &end, 10);
    if (end == tick.c_str() || *end != '\0' || !(words >> type) || !StationType(type, &s.type)) return false;
    s.due = start + t;
    while (words >> token) {
      if (!HexBytes(token, &s.bytes)) return false;
    }
    if (s.bytes.size() > HW_BOARD_MSG_DATA_MAX) return false;
    lines.push_back(std::move(s));
  }
  std::stable_sort(lines.begin(), lines.end(), [](const StationLine& a, const StationLine& b) { return a.due < b.due; });
  out->assign(lines.begin(), lines.end());
  return true;
}

void StepStation(Board& b, uint16_t ch) {
  ChannelState* c = StateOf(b, ch);
  if (c == nullptr) return;
  std::deque<StationLine>& script = c->station.script;
  while (!script.empty() && script.front().due <= b.ticks_produced) {
    const StationLine& s = script.front();
    EnqueueMsg(b, s.type, ch, s.bytes.data(), static_cast<uint16_t>(s.bytes.size()));
    RecordStationBytes(*c, s.bytes.data(), s.bytes.size());
    script.pop_front();
  }
}

void RecordStationBytes(ChannelState& c, const uint8_t* bytes, size_t n) {
  if (n == 0) return;
  if (c.station.raw_recording) c.station.raw.insert(c.station.raw.end(), bytes, bytes + n);
  if (c.station.bit_flow_recording) {
    const std::vector<uint8_t> frame = HdlcFrame(bytes, n);
    c.station.bit_flow.insert(c.station.bit_flow.end(), frame.begin(), frame.end());
  }
}

std::vector<uint8_t> HdlcFrame(const uint8_t* bytes, size_t n) {
  std::vector<uint8_t> out;
  uint32_t acc = 0, bits = 0;
  auto put = [&](uint32_t bit) {
    acc |= bit << bits;
    if (++bits == 8) {
      out.push_back(static_cast<uint8_t>(acc));
      acc = 0;
      bits = 0;
    }
  };
  auto flag = [&] {
    for (int i = 0; i < 8; ++i) put((0x7Eu >> i) & 1u);
  };
  flag();
  int ones = 0;
  for (size_t i = 0; i < n; ++i) {
    for (int b = 0; b < 8; ++b) {
      const uint32_t bit = (bytes[i] >> b) & 1u;
      put(bit);
      ones = bit != 0 ? ones + 1 : 0;
      if (ones == 5) {
        put(0);
        ones = 0;
      }
    }
  }
  flag();
  while (bits != 0) put(1);
  return out;
}

}  // namespace sim

// ---- raw-data and bit-flow recording of the tapped lines ----

namespace sim {
namespace {

using RecordedFn = void (*)(uint32_t board, int32_t ch, const uint8_t* bytes, uint32_t length);

int32_t SetRecording(uint32_t board, int32_t ch, bool StationState::*flag, bool on) {
  std::lock_guard<std::mutex> lk(g_sim.mu);
  Board* b = BoardAt(board);
  ChannelState* c = b != nullptr ? StateOf(*b, ch) : nullptr;
  if (c == nullptr) return 0;
  c->station.*flag = on;
  if (!on) (flag == &StationState::raw_recording ? c->station.raw : c->station.bit_flow).clear();
  return 1;
}

// Hands each channel's bytes since the last poll to the callback, without
// the simulator's lock.
int32_t HandOver(uint32_t board, HwOpaqueFun callback, std::vector<uint8_t> StationState::*bytes, bool advance) {
  std::vector<std::pair<int32_t, std::vector<uint8_t>>> out;
  {
    std::lock_guard<std::mutex> lk(g_sim.mu);
    Board* b = BoardAt(board);
    if (b == nullptr) return 0;
    if (advance) AdvanceRawDataBoard(*b);
    for (size_t i = 0; i < b->ch.size(); ++i) {
      std::vector<uint8_t>& pending = b->ch[i].station.*bytes;
      if (pending.empty()) continue;
      out.emplace_back(static_cast<int32_t>(i), std::move(pending));
      pending.clear();
    }
  }
  if (callback == nullptr) return 1;  // the bytes are gone, as on a board nobody reads
  auto fn = reinterpret_cast<RecordedFn>(callback);
  for (const auto& [ch, data] : out) fn(board, ch, data.data(), static_cast<uint32_t>(data.size()));
  return 1;
}

}  // namespace

namespace hand {

int32_t HwRecRawData(uint32_t board, int32_t ch) { return SetRecording(board, ch, &StationState::raw_recording, true); }
int32_t HwStopRecRawData(uint32_t board, int32_t ch) {
  return SetRecording(board, ch, &StationState::raw_recording, false);
}
int32_t HwStartRecBitFlow(uint32_t board, int32_t ch) {
  return SetRecording(board, ch, &StationState::bit_flow_recording, true);
}
int32_t HwStopRecBitFlow(uint32_t board, int32_t ch) {
  return SetRecording(board, ch, &StationState::bit_flow_recording, false);
}
int32_t HwOnRecRawData(uint32_t board, HwOpaqueFun callback) {
  return HandOver(board, callback, &StationState::raw, true);
}
int32_t HwOnRecBitFlow(uint32_t board, HwOpaqueFun callback) {
  return HandOver(board, callback, &StationState::bit_flow, false);
}

}  // namespace hand
}  // namespace sim
