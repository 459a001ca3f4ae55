#include "tests/support/fax_modem_peer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <random>
#include <set>

extern "C" {
#include <spandsp.h>
}

namespace vxqtest {

namespace {

constexpr uint8_t kDle = 0x10, kEtx = 0x03;

enum class Out { kSilence, kV21, kHs };

}  // namespace

bool HsModemOf(int code, HsModem* out) {
  switch (code) {
    case 24: *out = {27, 2400, true}; return true;
    case 48: *out = {27, 4800, true}; return true;
    case 72: *out = {29, 7200, true}; return true;
    case 96: *out = {29, 9600, true}; return true;
    case 73: *out = {17, 7200, false}; return true;
    case 74: *out = {17, 7200, true}; return true;
    case 97: *out = {17, 9600, false}; return true;
    case 98: *out = {17, 9600, true}; return true;
    case 12: *out = {17, 12000, false}; return true;
    case 13: *out = {17, 12000, true}; return true;
    case 14: *out = {17, 14400, false}; return true;
    case 15: *out = {17, 14400, true}; return true;
    default: return false;
  }
}

struct FaxModemPeer::State {
  uint64_t samples = 0;
  // V.21 in.
  hdlc_rx_state_t* hdlc_rx = nullptr;
  fsk_rx_state_t* v21_rx = nullptr;
  std::vector<PeerFrame> frames;
  bool flags = false;
  // High speed in.
  HsModem rx_modem;
  v17_rx_state_t* v17rx = nullptr;
  v29_rx_state_t* v29rx = nullptr;
  v27ter_rx_state_t* v27rx = nullptr;
  std::set<int> rx_long;
  bool rx_trained = false, rx_expect_long = false;
  std::vector<uint8_t> rx_bytes;
  uint8_t acc = 0;
  int bits = 0;
  // Tones.
  modem_connect_tones_rx_state_t* ced = nullptr;
  modem_connect_tones_rx_state_t* cng = nullptr;
  int64_t ced_at = -1, cng_at = -1;
  // Out.
  Out out = Out::kSilence;
  hdlc_tx_state_t* hdlc_tx = nullptr;
  fsk_tx_state_t* v21_tx = nullptr;
  std::deque<std::vector<uint8_t>> tx_frames;
  int corrupt = -1, given = 0;
  bool v21_last_given = false, v21_done = false;
  uint64_t tail_samples = 0;
  uint64_t flag_samples_left = 0;
  bool flags_only = false;
  HsModem tx_modem;
  v17_tx_state_t* v17tx = nullptr;
  v29_tx_state_t* v29tx = nullptr;
  v27ter_tx_state_t* v27tx = nullptr;
  std::set<int> tx_long;
  std::vector<uint8_t> tx_data;
  size_t tx_pos = 0;
  int tx_bit = 0;
  bool hs_done = false;

  ~State() {
    if (hdlc_rx) hdlc_rx_free(hdlc_rx);
    if (v21_rx) fsk_rx_free(v21_rx);
    if (v17rx) v17_rx_free(v17rx);
    if (v29rx) v29_rx_free(v29rx);
    if (v27rx) v27ter_rx_free(v27rx);
    if (ced) modem_connect_tones_rx_free(ced);
    if (cng) modem_connect_tones_rx_free(cng);
    if (hdlc_tx) hdlc_tx_free(hdlc_tx);
    if (v21_tx) fsk_tx_free(v21_tx);
    if (v17tx) v17_tx_free(v17tx);
    if (v29tx) v29_tx_free(v29tx);
    if (v27tx) v27ter_tx_free(v27tx);
  }
};

namespace {

void OnFrame(void* user, const uint8_t* pkt, int len, int ok) {
  auto* s = static_cast<FaxModemPeer::State*>(user);
  if (len < 0) {
    if (len == SIG_STATUS_FRAMING_OK) s->flags = true;
    return;
  }
  if (len == 0) return;  // a carrier's end, no frame
  s->frames.push_back({std::vector<uint8_t>(pkt, pkt + len + 2), ok != 0});
}

void OnHsBit(void* user, int bit) {
  auto* s = static_cast<FaxModemPeer::State*>(user);
  if (bit < 0) {
    if (bit == SIG_STATUS_TRAINING_SUCCEEDED) {
      s->rx_trained = true;
      s->acc = 0;
      s->bits = 0;
    }
    if (bit == SIG_STATUS_CARRIER_DOWN) s->rx_trained = false;
    return;
  }
  if (!s->rx_trained) return;
  s->acc = uint8_t(s->acc | ((bit & 1) << s->bits));
  if (++s->bits == 8) {
    s->rx_bytes.push_back(s->acc);
    s->acc = 0;
    s->bits = 0;
  }
}

void OnCed(void* user, int tone, int, int) {
  auto* s = static_cast<FaxModemPeer::State*>(user);
  if (tone == MODEM_CONNECT_TONES_FAX_CED && s->ced_at < 0) s->ced_at = int64_t(s->samples);
}

void OnCng(void* user, int tone, int, int) {
  auto* s = static_cast<FaxModemPeer::State*>(user);
  if (tone == MODEM_CONNECT_TONES_FAX_CNG && s->cng_at < 0) s->cng_at = int64_t(s->samples);
}

void OnUnderflow(void* user) {
  auto* s = static_cast<FaxModemPeer::State*>(user);
  if (s->flags_only) return;
  if (s->tx_frames.empty()) {
    if (s->v21_last_given) s->v21_done = true;
    return;
  }
  std::vector<uint8_t> f = std::move(s->tx_frames.front());
  s->tx_frames.pop_front();
  hdlc_tx_frame(s->hdlc_tx, f.data(), f.size());
  if (s->given++ == s->corrupt) hdlc_tx_corrupt_frame(s->hdlc_tx);
  if (s->tx_frames.empty()) s->v21_last_given = true;
}

int HsTxBit(void* user) {
  auto* s = static_cast<FaxModemPeer::State*>(user);
  if (s->tx_pos >= s->tx_data.size()) return SIG_STATUS_END_OF_DATA;
  const int bit = (s->tx_data[s->tx_pos] >> s->tx_bit) & 1;
  if (++s->tx_bit == 8) {
    s->tx_bit = 0;
    ++s->tx_pos;
  }
  return bit;
}

bool TrainLong(std::set<int>& trained, const HsModem& m) {
  if (m.kind != 17) return true;
  if (m.asks_long || trained.count(m.rate) == 0) {
    trained.insert(m.rate);
    return true;
  }
  return false;
}

}  // namespace

FaxModemPeer::FaxModemPeer() : s_(new State) {}
FaxModemPeer::~FaxModemPeer() = default;

void FaxModemPeer::Tick(void* user, const int16_t* line_out, int16_t* line_in, uint32_t samples) {
  auto* p = static_cast<FaxModemPeer*>(user);
  std::lock_guard<std::mutex> lk(p->mu_);
  State& s = *p->s_;
  const int n = int(samples);
  if (s.v21_rx) fsk_rx(s.v21_rx, line_out, n);
  if (s.rx_modem.kind == 17 && s.v17rx) v17_rx(s.v17rx, line_out, n);
  if (s.rx_modem.kind == 29 && s.v29rx) v29_rx(s.v29rx, line_out, n);
  if (s.rx_modem.kind == 27 && s.v27rx) v27ter_rx(s.v27rx, line_out, n);
  if (s.ced) modem_connect_tones_rx(s.ced, line_out, n);
  if (s.cng) modem_connect_tones_rx(s.cng, line_out, n);
  std::fill(line_in, line_in + n, int16_t(0));
  switch (s.out) {
    case Out::kV21:
      if (s.flags_only) {
        if (s.flag_samples_left == 0) {
          s.out = Out::kSilence;
          break;
        }
        s.flag_samples_left -= std::min<uint64_t>(s.flag_samples_left, samples);
      }
      fsk_tx(s.v21_tx, line_in, n);
      // The last frame's closing flag is still on its way when the
      // transmitter asks for more: a few flags' time before the carrier goes.
      if (s.v21_done && s.tail_samples == 0) s.tail_samples = 800;
      if (s.tail_samples > 0 && (s.tail_samples -= std::min<uint64_t>(s.tail_samples, samples)) == 0) {
        s.out = Out::kSilence;
      }
      break;
    case Out::kHs: {
      int got = 0;
      if (s.tx_modem.kind == 17) got = v17_tx(s.v17tx, line_in, n);
      if (s.tx_modem.kind == 29) got = v29_tx(s.v29tx, line_in, n);
      if (s.tx_modem.kind == 27) got = v27ter_tx(s.v27tx, line_in, n);
      if (got < n) {
        std::fill(line_in + got, line_in + n, int16_t(0));
        s.out = Out::kSilence;
        s.hs_done = true;
      }
      break;
    }
    case Out::kSilence:
      break;
  }
  s.samples += samples;
}

void FaxModemPeer::ListenV21() {
  std::lock_guard<std::mutex> lk(mu_);
  if (s_->v21_rx) return;
  s_->hdlc_rx = hdlc_rx_init(nullptr, 0, 1, 5, OnFrame, s_.get());
  s_->v21_rx = fsk_rx_init(nullptr, &preset_fsk_specs[FSK_V21CH2], FSK_FRAME_MODE_SYNC,
                           reinterpret_cast<put_bit_func_t>(hdlc_rx_put_bit), s_->hdlc_rx);
}

void FaxModemPeer::ListenHs(int code) {
  std::lock_guard<std::mutex> lk(mu_);
  State& s = *s_;
  HsModem m;
  if (!HsModemOf(code, &m)) return;
  const bool long_train = TrainLong(s.rx_long, m);
  s.rx_modem = m;
  s.rx_trained = false;
  s.rx_expect_long = long_train;
  s.rx_bytes.clear();
  if (m.kind == 17) {
    if (!s.v17rx) s.v17rx = v17_rx_init(nullptr, m.rate, OnHsBit, &s);
    v17_rx_restart(s.v17rx, m.rate, long_train ? 0 : 1);
  } else if (m.kind == 29) {
    if (!s.v29rx) s.v29rx = v29_rx_init(nullptr, m.rate, OnHsBit, &s);
    v29_rx_restart(s.v29rx, m.rate, 0);
  } else {
    if (!s.v27rx) s.v27rx = v27ter_rx_init(nullptr, m.rate, OnHsBit, &s);
    v27ter_rx_restart(s.v27rx, m.rate, 0);
  }
}

void FaxModemPeer::ListenTones() {
  std::lock_guard<std::mutex> lk(mu_);
  if (!s_->ced) s_->ced = modem_connect_tones_rx_init(nullptr, MODEM_CONNECT_TONES_FAX_CED, OnCed, s_.get());
  if (!s_->cng) s_->cng = modem_connect_tones_rx_init(nullptr, MODEM_CONNECT_TONES_FAX_CNG, OnCng, s_.get());
}

void FaxModemPeer::SendV21(const std::vector<std::vector<uint8_t>>& frames, int corrupt) {
  std::lock_guard<std::mutex> lk(mu_);
  State& s = *s_;
  if (!s.hdlc_tx) s.hdlc_tx = hdlc_tx_init(nullptr, 0, 2, 0, OnUnderflow, &s);
  hdlc_tx_restart(s.hdlc_tx);
  if (!s.v21_tx) {
    s.v21_tx = fsk_tx_init(nullptr, &preset_fsk_specs[FSK_V21CH2],
                           reinterpret_cast<get_bit_func_t>(hdlc_tx_get_bit), s.hdlc_tx);
  } else {
    fsk_tx_restart(s.v21_tx, &preset_fsk_specs[FSK_V21CH2]);
  }
  s.tx_frames.assign(frames.begin(), frames.end());
  s.corrupt = corrupt;
  s.given = 0;
  s.v21_last_given = false;
  s.v21_done = false;
  s.tail_samples = 0;
  s.flags_only = false;
  hdlc_tx_flags(s.hdlc_tx, 38);
  s.out = Out::kV21;
}

void FaxModemPeer::SendV21Flags(double seconds) {
  std::lock_guard<std::mutex> lk(mu_);
  State& s = *s_;
  if (!s.hdlc_tx) s.hdlc_tx = hdlc_tx_init(nullptr, 0, 2, 0, OnUnderflow, &s);
  hdlc_tx_restart(s.hdlc_tx);
  if (!s.v21_tx) {
    s.v21_tx = fsk_tx_init(nullptr, &preset_fsk_specs[FSK_V21CH2],
                           reinterpret_cast<get_bit_func_t>(hdlc_tx_get_bit), s.hdlc_tx);
  }
  s.tx_frames.clear();
  s.flags_only = true;
  s.v21_done = false;
  s.flag_samples_left = uint64_t(seconds * 8000);
  s.out = Out::kV21;
}

void FaxModemPeer::SendHs(int code, const std::vector<uint8_t>& data) {
  std::lock_guard<std::mutex> lk(mu_);
  State& s = *s_;
  HsModem m;
  if (!HsModemOf(code, &m)) return;
  const bool long_train = TrainLong(s.tx_long, m);
  s.tx_modem = m;
  s.tx_data = data;
  s.tx_pos = 0;
  s.tx_bit = 0;
  s.hs_done = false;
  if (m.kind == 17) {
    if (!s.v17tx) s.v17tx = v17_tx_init(nullptr, m.rate, 0, HsTxBit, &s);
    v17_tx_restart(s.v17tx, m.rate, 0, long_train ? 0 : 1);
  } else if (m.kind == 29) {
    if (!s.v29tx) s.v29tx = v29_tx_init(nullptr, m.rate, 0, HsTxBit, &s);
    v29_tx_restart(s.v29tx, m.rate, 0);
  } else {
    if (!s.v27tx) s.v27tx = v27ter_tx_init(nullptr, m.rate, 0, HsTxBit, &s);
    v27ter_tx_restart(s.v27tx, m.rate, 0);
  }
  s.out = Out::kHs;
}

void FaxModemPeer::SendSilence() {
  std::lock_guard<std::mutex> lk(mu_);
  s_->out = Out::kSilence;
}

std::vector<PeerFrame> FaxModemPeer::Frames() {
  return Locked([](State& s) { return s.frames; });
}
bool FaxModemPeer::V21FlagsHeard() {
  return Locked([](State& s) { return s.flags; });
}
std::vector<uint8_t> FaxModemPeer::HsBytes() {
  return Locked([](State& s) { return s.rx_bytes; });
}
bool FaxModemPeer::HsTrained() {
  return Locked([](State& s) { return s.rx_trained || !s.rx_bytes.empty(); });
}
bool FaxModemPeer::HsTrainedLong() {
  return Locked([](State& s) { return s.rx_expect_long; });
}
int64_t FaxModemPeer::CedAt() {
  return Locked([](State& s) { return s.ced_at; });
}
int64_t FaxModemPeer::CngAt() {
  return Locked([](State& s) { return s.cng_at; });
}
uint64_t FaxModemPeer::Samples() {
  return Locked([](State& s) { return s.samples; });
}
bool FaxModemPeer::Sending() {
  return Locked([](State& s) { return s.out != Out::kSilence; });
}

std::vector<uint8_t> SeededBytes(uint32_t seed, size_t n) {
  std::mt19937 gen(seed);
  std::vector<uint8_t> out(n);
  for (uint8_t& v : out) v = uint8_t(gen());
  return out;
}

std::vector<uint8_t> DleDouble(const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out;
  for (uint8_t v : data) {
    out.push_back(v);
    if (v == kDle) out.push_back(kDle);
  }
  return out;
}

std::vector<uint8_t> DleUndo(const std::vector<uint8_t>& data, bool* ended) {
  std::vector<uint8_t> out;
  if (ended != nullptr) *ended = false;
  for (size_t i = 0; i < data.size(); ++i) {
    if (data[i] != kDle || i + 1 >= data.size()) {
      out.push_back(data[i]);
      continue;
    }
    const uint8_t next = data[++i];
    if (next == kEtx) {
      if (ended != nullptr) *ended = true;
      break;
    }
    if (next == kDle) out.push_back(kDle);
  }
  return out;
}

std::string Printable(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c >= 0x20 && c < 0x7f) {
      out.push_back(char(c));
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out;
}

}  // namespace vxqtest
