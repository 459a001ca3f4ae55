// The class-1 fax modem (see sim_fax_modem.h and hwsim.h).
#include "modules/hwsim/sim_fax_modem.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <string>

extern "C" {
#include <spandsp/telephony.h>
#include <spandsp/complex.h>
#include <spandsp/logging.h>
#include <spandsp/async.h>
#include <spandsp/power_meter.h>
#include <spandsp/dds.h>
#include <spandsp/fsk.h>
#include <spandsp/hdlc.h>
#include <spandsp/v29tx.h>
#include <spandsp/v29rx.h>
#include <spandsp/v17tx.h>
#include <spandsp/v17rx.h>
#include <spandsp/v27ter_tx.h>
#include <spandsp/v27ter_rx.h>
}

#include "modules/contract/hw_contract.h"
#include "modules/hwsim/sim_model.h"

#define SIM_API extern "C" __attribute__((visibility("default")))

namespace sim {

namespace {

constexpr uint8_t kMsgModemState = 32;
constexpr uint8_t kDle = 0x10, kEtx = 0x03, kXon = 0x11, kXoff = 0x13;
constexpr uint8_t kFinalControl = 0x13;  // the control byte of a final frame, line order
constexpr size_t kCedSamples = 3 * 8000;
constexpr size_t kCedGapSamples = 600;  // 75 ms
constexpr size_t kCngOnSamples = 4000, kCngCycleSamples = 28000;
constexpr uint64_t kDialSamples = 30 * 8000;
constexpr int kPreambleFlags = 38;        // 1 s of flags at 300 bit/s
// Ticks of flags (after the closing flag is under way) before the carrier
// goes: a flag takes 27 ms at 300 bit/s.
constexpr uint32_t kFlagsAfterFinal = 10;
constexpr size_t kMaxQueuedFrames = 8;
constexpr size_t kMaxCommandLine = 80;
constexpr int64_t kDefaultXoffLevel = 3072, kDefaultXonLevel = 1024;
// A tick whose mean square stays below this (about -30 dBm0) is silence.
constexpr double kSilenceMeanSquare = 262000.0;
constexpr float kToneLevelDbm0 = -11.0f;

const char kOk[] = "\r\nOK\r\n";
const char kConnect[] = "\r\nCONNECT\r\n";
const char kError[] = "\r\nERROR\r\n";
const char kNoCarrier[] = "\r\nNO CARRIER\r\n";
const char kResetOk[] = "\r\nRESET OK\r\n";

enum class Tx { kNone, kCed, kCedGap, kCng, kSilence, kV21, kHs };
enum class Kind { kNone, kV27, kV29, kV17 };

struct RxFrame {
  std::vector<uint8_t> bytes;  // the frame with its two FCS bytes
  bool ok = false;
};

}  // namespace

struct FaxModem {
  Board* b = nullptr;  // valid during a call from the tick
  uint16_t ch = 0;
  bool at_text = false;
  int32_t state = SIM_FAXMODEM_ONHOOK;
  bool off_hook = false;
  std::string line;
  uint64_t state_samples = 0;
  // What goes out.
  Tx tx = Tx::kNone;
  uint64_t tx_left = 0;
  uint32_t tone_phase = 0;
  int32_t tone_rate = 0;
  float tone_scale = 0;
  hdlc_tx_state_t* hdlc_tx = nullptr;
  fsk_tx_state_t* v21_tx = nullptr;
  bool hdlc_idle = true;
  bool final_given = false;
  uint32_t closing_ticks = 0;  // after the final frame: ticks of flags left, then the carrier goes
  bool closing = false;
  // High speed out.
  Kind hs_tx_kind = Kind::kNone;
  int32_t hs_code = 0;
  v17_tx_state_t* v17tx = nullptr;
  v29_tx_state_t* v29tx = nullptr;
  v27ter_tx_state_t* v27tx = nullptr;
  uint8_t tx_byte = 0;
  int tx_bit = 8;
  bool tx_dle = false;
  bool tx_end = false;
  uint32_t tx_burst_bytes = 0;
  bool tx_burst_corrupt = false;
  std::set<int32_t> trained_long_tx, trained_long_rx;
  // V.21 in.
  hdlc_rx_state_t* hdlc_rx = nullptr;
  fsk_rx_state_t* v21_rx = nullptr;
  bool v21_carrier = false;
  bool v21_flags = false;
  bool v21_session = false;  // frames are kept for the driver from AT+FRH=3 or ATD until the carrier goes
  std::deque<RxFrame> frames;
  // High speed in.
  Kind hs_rx_kind = Kind::kNone;
  int32_t rx_code = 0;
  v17_rx_state_t* v17rx = nullptr;
  v29_rx_state_t* v29rx = nullptr;
  v27ter_rx_state_t* v27rx = nullptr;
  bool hs_carrier = false;
  uint8_t rx_acc = 0;
  int rx_bits = 0;
  uint32_t rx_burst_bytes = 0;
  bool rx_burst_corrupt = false;
  // Silence in.
  uint64_t silence_wanted = 0, silence_heard = 0;
  // Flow control and faults.
  bool xoff = false;
  SimFaxModemFaults faults{};
  uint32_t frames_since_fault = 0;
  uint32_t rx_bursts_done = 0, tx_bursts_done = 0;
  int32_t long_training = 0;
  SimFaxModemStatus counts{};

  ~FaxModem() {
    if (hdlc_tx != nullptr) hdlc_tx_free(hdlc_tx);
    if (v21_tx != nullptr) fsk_tx_free(v21_tx);
    if (hdlc_rx != nullptr) hdlc_rx_free(hdlc_rx);
    if (v21_rx != nullptr) fsk_rx_free(v21_rx);
    if (v17tx != nullptr) v17_tx_free(v17tx);
    if (v29tx != nullptr) v29_tx_free(v29tx);
    if (v27tx != nullptr) v27ter_tx_free(v27tx);
    if (v17rx != nullptr) v17_rx_free(v17rx);
    if (v29rx != nullptr) v29_rx_free(v29rx);
    if (v27rx != nullptr) v27ter_rx_free(v27rx);
  }
};

namespace {

FaxModem* ModemAt(Board& b, uint16_t ch) {
  ChannelState* c = StateOf(b, ch);
  if (c == nullptr) return nullptr;
  if (!c->fax_modem) {
    if (!HasFaxModem(b, ch)) return nullptr;
    c->fax_modem = std::make_shared<FaxModem>();
    c->fax_modem->at_text = b.cfg.channels[ch].ch_type == 5;
  }
  FaxModem* m = c->fax_modem.get();
  m->b = &b;
  m->ch = ch;
  return m;
}

SerialPort* PortOf(FaxModem& m) { return SerialOf(*m.b, m.ch); }

void EndV21Session(FaxModem& m);

void Reply(FaxModem& m, const char* text) {
  if (SerialPort* s = PortOf(m)) s->rx.Put(reinterpret_cast<const uint8_t*>(text), std::strlen(text));
}

void Connect(FaxModem& m) {
  if (m.faults.no_connect == 0) Reply(m, kConnect);
}

void SetState(FaxModem& m, int32_t state) {
  if (m.state == state) return;
  m.state = state;
  m.state_samples = 0;
  const uint8_t data[2] = {uint8_t(state), uint8_t(state >> 8)};
  EnqueueMsg(*m.b, kMsgModemState, m.ch, data, 2);
}

// The modem code of AT+FTM / AT+FRM: the modulation, its rate and whether
// the code asks for long training.
bool CodeOf(int32_t code, Kind* kind, int* rate, bool* long_train) {
  *long_train = true;
  switch (code) {
    case 24: *kind = Kind::kV27, *rate = 2400; return true;
    case 48: *kind = Kind::kV27, *rate = 4800; return true;
    case 72: *kind = Kind::kV29, *rate = 7200; return true;
    case 96: *kind = Kind::kV29, *rate = 9600; return true;
    case 73: *kind = Kind::kV17, *rate = 7200, *long_train = false; return true;
    case 74: *kind = Kind::kV17, *rate = 7200; return true;
    case 97: *kind = Kind::kV17, *rate = 9600, *long_train = false; return true;
    case 98: *kind = Kind::kV17, *rate = 9600; return true;
    case 12: *kind = Kind::kV17, *rate = 12000, *long_train = false; return true;
    case 13: *kind = Kind::kV17, *rate = 12000; return true;
    case 14: *kind = Kind::kV17, *rate = 14400, *long_train = false; return true;
    case 15: *kind = Kind::kV17, *rate = 14400; return true;
    default: return false;
  }
}

bool Corrupts(uint32_t index, uint32_t count, uint32_t first, uint32_t step) {
  if (count == 0 || index < first) return false;
  const uint32_t at = index - first;
  if (step == 0) return at == 0;
  return at % step == 0 && at / step < count;
}

// ---- V.21 transmit ----

void HdlcUnderflow(void* user) {
  FaxModem& m = *static_cast<FaxModem*>(user);
  m.hdlc_idle = true;
  if (m.final_given && !m.closing) {
    m.closing = true;
    m.closing_ticks = kFlagsAfterFinal;
  }
}

void StartV21Tx(FaxModem& m) {
  if (m.hdlc_tx == nullptr) m.hdlc_tx = hdlc_tx_init(nullptr, 0, 2, 0, HdlcUnderflow, &m);
  hdlc_tx_restart(m.hdlc_tx);
  hdlc_tx_flags(m.hdlc_tx, kPreambleFlags);
  if (m.v21_tx == nullptr) {
    m.v21_tx = fsk_tx_init(nullptr, &preset_fsk_specs[FSK_V21CH2], reinterpret_cast<get_bit_func_t>(hdlc_tx_get_bit),
                           m.hdlc_tx);
  } else {
    fsk_tx_restart(m.v21_tx, &preset_fsk_specs[FSK_V21CH2]);
  }
  m.hdlc_idle = true;
  m.final_given = false;
  m.closing = false;
  EndV21Session(m);
  m.tx = Tx::kV21;
  m.counts.modulation = 21;
  SetState(m, SIM_FAXMODEM_V21_TX);
  Connect(m);
}

// The next whole frame the driver wrote (DLE transparency undone), taken
// out of the ring; false while none is complete.
bool TakeFrame(SerialPort& s, std::vector<uint8_t>& frame) {
  frame.clear();
  bool dle = false;
  for (size_t i = 0; i < s.tx.bytes.size(); ++i) {
    const uint8_t c = s.tx.bytes[i];
    if (dle) {
      dle = false;
      if (c == kEtx) {
        s.tx.bytes.erase(s.tx.bytes.begin(), s.tx.bytes.begin() + static_cast<std::ptrdiff_t>(i + 1));
        return true;
      }
      if (c == kDle) frame.push_back(kDle);
      continue;  // DLE and any other byte: both dropped
    }
    if (c == kDle) {
      dle = true;
    } else {
      frame.push_back(c);
    }
  }
  return false;
}

void FeedV21Tx(FaxModem& m) {
  if (!m.hdlc_idle || m.final_given) return;
  SerialPort* s = PortOf(m);
  std::vector<uint8_t> frame;
  if (s == nullptr || !TakeFrame(*s, frame)) return;
  if (frame.empty()) {  // DLE ETX alone: no more frames, the carrier goes
    m.final_given = true;
    m.closing = true;
    m.closing_ticks = kFlagsAfterFinal;
    return;
  }
  const bool final = frame.size() > 1 && frame[1] == kFinalControl;
  m.hdlc_idle = false;
  hdlc_tx_frame(m.hdlc_tx, frame.data(), frame.size());
  ++m.counts.frames_sent;
  if (final) {
    m.final_given = true;
  } else {
    Connect(m);  // ready for the next frame
  }
}

// ---- high-speed transmit ----

// The next data byte of the driver's stream; -1 at its end. An empty ring
// sends zeros.
int NextTxByte(FaxModem& m) {
  if (m.tx_end) return -1;
  SerialPort* s = PortOf(m);
  for (;;) {
    if (s == nullptr || s->tx.bytes.empty()) {
      ++m.counts.underruns;
      return 0;
    }
    const uint8_t c = s->tx.bytes.front();
    s->tx.bytes.pop_front();
    if (m.tx_dle) {
      m.tx_dle = false;
      if (c == kEtx) {
        m.tx_end = true;
        return -1;
      }
      if (c != kDle) continue;
    } else if (c == kDle) {
      m.tx_dle = true;
      continue;
    }
    uint8_t v = c;
    if (m.tx_burst_corrupt &&
        Corrupts(m.tx_burst_bytes, m.faults.tx_corrupt_count, m.faults.tx_corrupt_first, m.faults.tx_corrupt_step)) {
      v ^= 0xff;
    }
    ++m.tx_burst_bytes;
    ++m.counts.hs_bytes_sent;
    return v;
  }
}

int HsGetBit(void* user) {
  FaxModem& m = *static_cast<FaxModem*>(user);
  if (m.tx_bit >= 8) {
    const int v = NextTxByte(m);
    if (v < 0) return SIG_STATUS_END_OF_DATA;
    m.tx_byte = uint8_t(v);
    m.tx_bit = 0;
  }
  return (m.tx_byte >> m.tx_bit++) & 1;
}

bool TrainsLong(std::set<int32_t>& trained, int rate, bool asks_long) {
  if (asks_long || trained.count(rate) == 0) {
    trained.insert(rate);
    return true;
  }
  return false;
}

void CountTraining(FaxModem& m, bool long_train) {
  m.counts.long_training = long_train ? 1 : 0;
  ++(long_train ? m.counts.long_trainings : m.counts.short_trainings);
}

void StartHsTx(FaxModem& m, int32_t code) {
  Kind kind;
  int rate;
  bool asks_long;
  CodeOf(code, &kind, &rate, &asks_long);
  const bool long_train = kind != Kind::kV17 || TrainsLong(m.trained_long_tx, rate, asks_long);
  switch (kind) {
    case Kind::kV17:
      if (m.v17tx == nullptr) m.v17tx = v17_tx_init(nullptr, rate, 0, HsGetBit, &m);
      v17_tx_restart(m.v17tx, rate, 0, long_train ? 0 : 1);
      break;
    case Kind::kV29:
      if (m.v29tx == nullptr) m.v29tx = v29_tx_init(nullptr, rate, 0, HsGetBit, &m);
      v29_tx_restart(m.v29tx, rate, 0);
      break;
    default:
      if (m.v27tx == nullptr) m.v27tx = v27ter_tx_init(nullptr, rate, 0, HsGetBit, &m);
      v27ter_tx_restart(m.v27tx, rate, 0);
      break;
  }
  CountTraining(m, long_train);
  m.hs_tx_kind = kind;
  m.hs_code = code;
  m.tx_bit = 8;
  m.tx_dle = false;
  m.tx_end = false;
  m.tx_burst_bytes = 0;
  m.tx_burst_corrupt = m.faults.tx_corrupt_count != 0 &&
                       (m.faults.tx_corrupt_bursts == 0 || m.tx_bursts_done < m.faults.tx_corrupt_bursts);
  if (m.tx_burst_corrupt) ++m.tx_bursts_done;
  EndV21Session(m);
  m.tx = Tx::kHs;
  m.counts.modulation = code;
  SetState(m, SIM_FAXMODEM_HS_TX);
  Connect(m);
  if (m.faults.xoff_held != 0 && !m.xoff) {
    if (SerialPort* s = PortOf(m)) s->rx.PutByte(kXoff);
    m.xoff = true;
  }
}

int HsTransmit(FaxModem& m, int16_t* out, int n) {
  switch (m.hs_tx_kind) {
    case Kind::kV17:
      return v17_tx(m.v17tx, out, n);
    case Kind::kV29:
      return v29_tx(m.v29tx, out, n);
    case Kind::kV27:
      return v27ter_tx(m.v27tx, out, n);
    default:
      return 0;
  }
}

// ---- V.21 receive ----

void V21Frame(void* user, const uint8_t* pkt, int len, int ok) {
  FaxModem& m = *static_cast<FaxModem*>(user);
  if (len < 0) {
    switch (len) {
      case SIG_STATUS_CARRIER_UP:
        m.v21_carrier = true;
        break;
      case SIG_STATUS_FRAMING_OK:
        m.v21_flags = true;
        break;
      case SIG_STATUS_CARRIER_DOWN:
        m.v21_carrier = false;
        m.v21_flags = false;
        if (m.state == SIM_FAXMODEM_COMMAND) m.v21_session = false;
        break;
      default:
        break;
    }
    return;
  }
  if (!m.v21_session || m.frames.size() >= kMaxQueuedFrames || pkt == nullptr) return;
  RxFrame f;
  f.bytes.assign(pkt, pkt + len + 2);
  f.ok = ok != 0;
  m.frames.push_back(std::move(f));
}

void EnsureV21Rx(FaxModem& m) {
  if (m.v21_rx != nullptr) return;
  m.hdlc_rx = hdlc_rx_init(nullptr, 0, 1, 5, V21Frame, &m);
  m.v21_rx = fsk_rx_init(nullptr, &preset_fsk_specs[FSK_V21CH2], FSK_FRAME_MODE_SYNC,
                         reinterpret_cast<put_bit_func_t>(hdlc_rx_put_bit), m.hdlc_rx);
}

// One queued frame to the driver: its bytes and FCS with DLE doubled, DLE
// ETX, and the verdict.
void DeliverFrame(FaxModem& m) {
  RxFrame f = std::move(m.frames.front());
  m.frames.pop_front();
  SerialPort* s = PortOf(m);
  if (s == nullptr) return;
  for (uint8_t c : f.bytes) {
    s->rx.PutByte(c);
    if (c == kDle) s->rx.PutByte(kDle);
  }
  s->rx.PutByte(kDle);
  s->rx.PutByte(kEtx);
  ++m.frames_since_fault;
  const bool forced = m.faults.error_frame != 0 && m.frames_since_fault == m.faults.error_frame;
  const bool good = f.ok && !forced;
  ++m.counts.frames_received;
  if (!good) ++m.counts.frames_bad;
  Reply(m, good ? kOk : kError);
  SetState(m, SIM_FAXMODEM_COMMAND);
}

// ---- high-speed receive ----

void StopHsRx(FaxModem& m) {
  m.hs_rx_kind = Kind::kNone;
  m.hs_carrier = false;
}

void EndHsBurst(FaxModem& m) {
  if (SerialPort* s = PortOf(m)) {
    s->rx.PutByte(kDle);
    s->rx.PutByte(kEtx);
  }
  Reply(m, kNoCarrier);
  StopHsRx(m);
  SetState(m, SIM_FAXMODEM_COMMAND);
}

void HsRxByte(FaxModem& m, uint8_t v) {
  if (m.rx_burst_corrupt &&
      Corrupts(m.rx_burst_bytes, m.faults.rx_corrupt_count, m.faults.rx_corrupt_first, m.faults.rx_corrupt_step)) {
    v ^= 0xff;
  }
  ++m.rx_burst_bytes;
  ++m.counts.hs_bytes_received;
  if (SerialPort* s = PortOf(m)) {
    s->rx.PutByte(v);
    if (v == kDle) s->rx.PutByte(kDle);
  }
  if (m.faults.carrier_lost_after != 0 && m.rx_burst_bytes >= m.faults.carrier_lost_after) EndHsBurst(m);
}

void HsPutBit(void* user, int bit) {
  FaxModem& m = *static_cast<FaxModem*>(user);
  if (m.hs_rx_kind == Kind::kNone) return;
  if (bit < 0) {
    switch (bit) {
      case SIG_STATUS_CARRIER_UP:
        m.hs_carrier = true;
        break;
      case SIG_STATUS_TRAINING_SUCCEEDED:
        if (m.state != SIM_FAXMODEM_HS_RX_WAIT) break;
        m.rx_acc = 0;
        m.rx_bits = 0;
        SetState(m, SIM_FAXMODEM_HS_RX);
        Connect(m);
        break;
      case SIG_STATUS_CARRIER_DOWN:
        m.hs_carrier = false;
        if (m.state == SIM_FAXMODEM_HS_RX) EndHsBurst(m);
        break;
      default:
        break;
    }
    return;
  }
  if (m.state != SIM_FAXMODEM_HS_RX) return;
  m.rx_acc = uint8_t(m.rx_acc | ((bit & 1) << m.rx_bits));
  if (++m.rx_bits == 8) {
    const uint8_t v = m.rx_acc;
    m.rx_acc = 0;
    m.rx_bits = 0;
    HsRxByte(m, v);
  }
}

void StartHsRx(FaxModem& m, int32_t code) {
  Kind kind;
  int rate;
  bool asks_long;
  CodeOf(code, &kind, &rate, &asks_long);
  const bool long_train = kind != Kind::kV17 || TrainsLong(m.trained_long_rx, rate, asks_long);
  switch (kind) {
    case Kind::kV17:
      if (m.v17rx == nullptr) m.v17rx = v17_rx_init(nullptr, rate, HsPutBit, &m);
      v17_rx_restart(m.v17rx, rate, long_train ? 0 : 1);
      break;
    case Kind::kV29:
      if (m.v29rx == nullptr) m.v29rx = v29_rx_init(nullptr, rate, HsPutBit, &m);
      v29_rx_restart(m.v29rx, rate, 0);
      break;
    default:
      if (m.v27rx == nullptr) m.v27rx = v27ter_rx_init(nullptr, rate, HsPutBit, &m);
      v27ter_rx_restart(m.v27rx, rate, 0);
      break;
  }
  CountTraining(m, long_train);
  m.hs_rx_kind = kind;
  m.rx_code = code;
  m.hs_carrier = false;
  m.rx_burst_bytes = 0;
  m.rx_burst_corrupt = m.faults.rx_corrupt_count != 0 &&
                       (m.faults.rx_corrupt_bursts == 0 || m.rx_bursts_done < m.faults.rx_corrupt_bursts);
  if (m.rx_burst_corrupt) ++m.rx_bursts_done;
  EndV21Session(m);
  m.v21_flags = false;
  m.counts.modulation = code;
  SetState(m, SIM_FAXMODEM_HS_RX_WAIT);
}

void FeedHsRx(FaxModem& m, const std::vector<int16_t>& in) {
  const int n = int(in.size());
  switch (m.hs_rx_kind) {
    case Kind::kV17:
      v17_rx(m.v17rx, in.data(), n);
      break;
    case Kind::kV29:
      v29_rx(m.v29rx, in.data(), n);
      break;
    case Kind::kV27:
      v27ter_rx(m.v27rx, in.data(), n);
      break;
    default:
      break;
  }
}

// ---- commands ----

// Frames of an earlier burst are not for the exchange a new command starts.
void EndV21Session(FaxModem& m) {
  m.v21_session = false;
  m.frames.clear();
}

void StopAll(FaxModem& m) {
  m.tx = Tx::kNone;
  m.hs_tx_kind = Kind::kNone;
  StopHsRx(m);
  EndV21Session(m);
  m.v21_flags = false;
  m.line.clear();
}

void StartTone(FaxModem& m, Tx kind, float freq, uint64_t samples) {
  m.tx = kind;
  m.tx_left = samples;
  m.tone_phase = 0;
  m.tone_rate = dds_phase_ratef(freq);
  m.tone_scale = dds_scaling_dbm0f(kToneLevelDbm0);
}

void Answer(FaxModem& m) {
  StopAll(m);
  m.off_hook = true;
  StartTone(m, Tx::kCed, 2100.0f, kCedSamples);
  SetState(m, SIM_FAXMODEM_ANSWERING);
}

void Dial(FaxModem& m) {
  StopAll(m);
  m.off_hook = true;
  StartTone(m, Tx::kCng, 1100.0f, kDialSamples);
  EnsureV21Rx(m);
  m.v21_session = true;
  m.counts.modulation = 21;
  SetState(m, SIM_FAXMODEM_DIALLING);
}

void HangUp(FaxModem& m) {
  StopAll(m);
  m.off_hook = false;
  m.trained_long_tx.clear();
  m.trained_long_rx.clear();
  SetState(m, SIM_FAXMODEM_ONHOOK);
}

void ReceiveFrames(FaxModem& m) {
  m.tx = Tx::kNone;
  EnsureV21Rx(m);
  m.v21_session = true;
  m.counts.modulation = 21;
  if (!m.frames.empty() || m.v21_flags) {
    SetState(m, SIM_FAXMODEM_V21_RX);
    Connect(m);
  } else {
    SetState(m, SIM_FAXMODEM_V21_RX_WAIT);
  }
}

// The number of "AT+FTM=n" and the like; -1 when there is none.
int32_t NumberAfter(const std::string& text, size_t at) {
  if (at >= text.size() || text.size() - at > 4) return -1;
  int32_t v = 0;
  for (size_t i = at; i < text.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return -1;
    v = v * 10 + (text[i] - '0');
  }
  return v;
}

enum class Cmd { kNone, kAnswer, kDial, kHangUp, kAt, kFth, kFrh, kFtm, kFrm, kFts, kFrs, kFrsStop, kBad };

Cmd ParseAt(const std::string& raw, int32_t* arg) {
  std::string s;
  for (char c : raw) s.push_back(char(std::toupper(static_cast<unsigned char>(c))));
  if (s.empty()) return Cmd::kNone;
  if (s.rfind("AT", 0) != 0) return Cmd::kBad;
  const std::string r = s.substr(2);
  if (r.empty()) return Cmd::kAt;
  if (r == "A") return Cmd::kAnswer;
  if (r[0] == 'D') return Cmd::kDial;
  if (r == "Z") return Cmd::kHangUp;
  if (r == "+FTH=3") return Cmd::kFth;
  if (r == "+FRH=3") return Cmd::kFrh;
  if (r == "+FRS=Z") return Cmd::kFrsStop;
  struct Num {
    const char* prefix;
    Cmd cmd;
  };
  static const Num kNums[] = {{"+FTM=", Cmd::kFtm}, {"+FRM=", Cmd::kFrm}, {"+FTS=", Cmd::kFts}, {"+FRS=", Cmd::kFrs}};
  for (const Num& n : kNums) {
    if (r.rfind(n.prefix, 0) != 0) continue;
    *arg = NumberAfter(r, std::strlen(n.prefix));
    return *arg < 0 ? Cmd::kBad : n.cmd;
  }
  return Cmd::kBad;
}

Cmd ParseLetter(char c, int32_t* arg) {
  switch (c) {
    case 'A': return Cmd::kAnswer;
    case 'B': return Cmd::kDial;
    case 'C': return Cmd::kFrh;
    case 'D': return Cmd::kFth;
    case 'M': *arg = 3; return Cmd::kFrs;
    case 'P': *arg = 16; return Cmd::kFts;
    case 'Z': return Cmd::kFrsStop;
    default: break;
  }
  static const char kRx[] = "EFGhgHfedcba";
  static const char kTx[] = "IJKXWLVUTSQR";
  static const int32_t kCodes[] = {24, 48, 72, 73, 74, 96, 97, 98, 12, 13, 14, 15};
  for (int i = 0; i < 12; ++i) {
    if (c == kRx[i]) return *arg = kCodes[i], Cmd::kFrm;
    if (c == kTx[i]) return *arg = kCodes[i], Cmd::kFtm;
  }
  return Cmd::kBad;
}

void Execute(FaxModem& m, Cmd cmd, int32_t arg) {
  Kind kind;
  int rate;
  bool asks_long;
  const bool line_cmd = cmd == Cmd::kFth || cmd == Cmd::kFrh || cmd == Cmd::kFtm || cmd == Cmd::kFrm ||
                        cmd == Cmd::kFts || cmd == Cmd::kFrs;
  if (line_cmd && !m.off_hook) cmd = Cmd::kBad;
  if ((cmd == Cmd::kFtm || cmd == Cmd::kFrm) && !CodeOf(arg, &kind, &rate, &asks_long)) cmd = Cmd::kBad;
  switch (cmd) {
    case Cmd::kNone:
      return;
    case Cmd::kAnswer:
      Answer(m);
      return;
    case Cmd::kDial:
      Dial(m);
      return;
    case Cmd::kHangUp:
      HangUp(m);
      Reply(m, kOk);
      return;
    case Cmd::kAt:
      Reply(m, kOk);
      return;
    case Cmd::kFth:
      StartV21Tx(m);
      return;
    case Cmd::kFrh:
      ReceiveFrames(m);
      return;
    case Cmd::kFtm:
      StartHsTx(m, arg);
      return;
    case Cmd::kFrm:
      StartHsRx(m, arg);
      return;
    case Cmd::kFts:
      EndV21Session(m);
      m.tx = Tx::kSilence;
      m.tx_left = uint64_t(arg) * 80;
      SetState(m, SIM_FAXMODEM_SILENCE_TX);
      return;
    case Cmd::kFrs:
      EndV21Session(m);
      m.silence_wanted = uint64_t(arg) * 80;
      m.silence_heard = 0;
      SetState(m, SIM_FAXMODEM_SILENCE_RX);
      return;
    case Cmd::kFrsStop:
      StopHsRx(m);
      EndV21Session(m);
      SetState(m, m.off_hook ? SIM_FAXMODEM_COMMAND : SIM_FAXMODEM_ONHOOK);
      Reply(m, kOk);
      return;
    case Cmd::kBad:
      Reply(m, kError);
      return;
  }
}

bool TakingCommands(const FaxModem& m) { return m.state == SIM_FAXMODEM_ONHOOK || m.state == SIM_FAXMODEM_COMMAND; }

// A wait for the far end that a command from the driver cancels.
bool Cancellable(const FaxModem& m) {
  switch (m.state) {
    case SIM_FAXMODEM_ANSWERING:
    case SIM_FAXMODEM_DIALLING:
    case SIM_FAXMODEM_V21_RX_WAIT:
    case SIM_FAXMODEM_V21_RX:
    case SIM_FAXMODEM_HS_RX_WAIT:
    case SIM_FAXMODEM_HS_RX:
    case SIM_FAXMODEM_SILENCE_RX:
      return true;
    default:
      return false;
  }
}

void TakeCommands(FaxModem& m, SerialPort& s) {
  if (Cancellable(m) && !s.tx.bytes.empty()) {
    m.tx = Tx::kNone;
    StopHsRx(m);
    SetState(m, m.off_hook ? SIM_FAXMODEM_COMMAND : SIM_FAXMODEM_ONHOOK);
  }
  const bool echo = m.at_text && ValueOr(*m.b, m.ch, "ModemEcho", 0) == 1;
  while (TakingCommands(m) && !s.tx.bytes.empty()) {
    const uint8_t c = s.tx.bytes.front();
    s.tx.bytes.pop_front();
    if (echo) s.rx.PutByte(c);
    int32_t arg = 0;
    if (m.at_text) {
      if (c == '\r') {
        const Cmd cmd = ParseAt(m.line, &arg);
        m.line.clear();
        Execute(m, cmd, arg);
      } else if (c >= 0x20 && m.line.size() < kMaxCommandLine) {
        m.line.push_back(char(c));
      }
    } else if (c >= 0x20) {
      const Cmd cmd = ParseLetter(char(c), &arg);
      Execute(m, cmd, arg);
    }
  }
}

void FlowControl(FaxModem& m, SerialPort& s) {
  if (m.state != SIM_FAXMODEM_HS_TX && m.state != SIM_FAXMODEM_V21_TX) return;
  if (m.faults.xoff_held != 0) return;
  const int64_t fill = int64_t(s.tx.bytes.size());
  if (!m.xoff && fill > ValueOr(*m.b, m.ch, "XoffLevel", kDefaultXoffLevel)) {
    s.rx.PutByte(kXoff);
    m.xoff = true;
  } else if (m.xoff && fill < ValueOr(*m.b, m.ch, "XonLevel", kDefaultXonLevel)) {
    s.rx.PutByte(kXon);
    m.xoff = false;
  }
}

double MeanSquare(const std::vector<int16_t>& in) {
  if (in.empty()) return 0;
  double sum = 0;
  for (int16_t v : in) sum += double(v) * v;
  return sum / double(in.size());
}

bool Listening(const FaxModem& m) {
  switch (m.state) {
    case SIM_FAXMODEM_COMMAND:
    case SIM_FAXMODEM_DIALLING:
    case SIM_FAXMODEM_V21_RX_WAIT:
    case SIM_FAXMODEM_V21_RX:
    case SIM_FAXMODEM_HS_RX_WAIT:
    case SIM_FAXMODEM_SILENCE_RX:
      return true;
    default:
      return false;
  }
}

void Receive(FaxModem& m, const std::vector<int16_t>& in) {
  if (!m.off_hook || in.empty()) return;
  if (Listening(m) && m.v21_rx != nullptr) fsk_rx(m.v21_rx, in.data(), int(in.size()));
  if (m.state == SIM_FAXMODEM_HS_RX_WAIT || m.state == SIM_FAXMODEM_HS_RX) FeedHsRx(m, in);
  switch (m.state) {
    case SIM_FAXMODEM_DIALLING:
      if (m.v21_flags) {
        m.tx = Tx::kNone;
        SetState(m, SIM_FAXMODEM_V21_RX);
        Connect(m);
      } else if (m.state_samples >= kDialSamples) {
        m.tx = Tx::kNone;
        SetState(m, SIM_FAXMODEM_COMMAND);
        Reply(m, kNoCarrier);
      }
      break;
    case SIM_FAXMODEM_V21_RX_WAIT:
      if (m.v21_flags || !m.frames.empty()) {
        SetState(m, SIM_FAXMODEM_V21_RX);
        Connect(m);
      }
      break;
    case SIM_FAXMODEM_HS_RX_WAIT:
      if (m.v21_flags) {  // the far end talks V.21 instead
        StopHsRx(m);
        SetState(m, SIM_FAXMODEM_COMMAND);
        Reply(m, kNoCarrier);
      }
      break;
    case SIM_FAXMODEM_SILENCE_RX:
      m.silence_heard = MeanSquare(in) < kSilenceMeanSquare ? m.silence_heard + in.size() : 0;
      if (m.silence_heard >= m.silence_wanted) {
        SetState(m, SIM_FAXMODEM_COMMAND);
        Reply(m, kOk);
      }
      break;
    default:
      break;
  }
  if (m.state == SIM_FAXMODEM_V21_RX) {
    if (!m.frames.empty()) {
      DeliverFrame(m);
    } else if (!m.v21_carrier && !m.v21_flags && m.state_samples > 0) {
      SetState(m, SIM_FAXMODEM_COMMAND);
      Reply(m, kNoCarrier);
    }
  }
}

// The tick's samples of what goes out, written over out (n samples).
void Transmit(FaxModem& m, int16_t* out, size_t n) {
  std::fill(out, out + n, int16_t(0));
  switch (m.tx) {
    case Tx::kCed:
    case Tx::kCng: {
      for (size_t i = 0; i < n && m.tx_left > 0; ++i, --m.tx_left) {
        const bool on = m.tx == Tx::kCed || (m.state_samples + i) % kCngCycleSamples < kCngOnSamples;
        const float v = ddsf(&m.tone_phase, m.tone_rate);
        if (on) out[i] = int16_t(std::lround(m.tone_scale * v));
      }
      if (m.tx_left == 0 && m.tx == Tx::kCed) {
        m.tx = Tx::kCedGap;
        m.tx_left = kCedGapSamples;
      }
      break;
    }
    case Tx::kCedGap:
      m.tx_left -= std::min<uint64_t>(m.tx_left, n);
      if (m.tx_left == 0) StartV21Tx(m);
      break;
    case Tx::kSilence:
      m.tx_left -= std::min<uint64_t>(m.tx_left, n);
      if (m.tx_left == 0) {
        m.tx = Tx::kNone;
        SetState(m, SIM_FAXMODEM_COMMAND);
        Reply(m, kOk);
      }
      break;
    case Tx::kV21:
      FeedV21Tx(m);
      fsk_tx(m.v21_tx, out, int(n));
      FeedV21Tx(m);
      if (m.closing && m.closing_ticks-- == 0) {
        m.tx = Tx::kNone;
        SetState(m, SIM_FAXMODEM_COMMAND);
        Reply(m, kOk);
      }
      break;
    case Tx::kHs: {
      const int got = HsTransmit(m, out, int(n));
      if (got < int(n)) {  // the carrier went after the data's end
        m.tx = Tx::kNone;
        m.hs_tx_kind = Kind::kNone;
        SetState(m, SIM_FAXMODEM_COMMAND);
        Reply(m, kOk);
      }
      break;
    }
    case Tx::kNone:
      break;
  }
}

}  // namespace

bool HasFaxModem(const Board& b, uint16_t ch) {
  if (ch >= b.cfg.channels.size()) return false;
  const int32_t type = b.cfg.channels[ch].ch_type;
  return type == 5 || type == 9;
}

void StepFaxModem(Board& b, uint16_t ch, const std::vector<int16_t>& line_in) {
  ChannelState* c = StateOf(b, ch);
  if (c == nullptr || (!c->fax_modem && !HasFaxModem(b, ch))) return;
  SerialPort* s = SerialOf(b, ch);
  if (s == nullptr || s->external) return;
  FaxModem* m = ModemAt(b, ch);
  if (m == nullptr) return;
  if (m->state == SIM_FAXMODEM_ONHOOK && s->tx.bytes.empty()) return;  // an idle modem costs nothing
  TakeCommands(*m, *s);
  Receive(*m, line_in);
  m->state_samples += line_in.size();
}

bool ModemTransmit(Board& b, uint16_t ch, std::vector<int16_t>& out, size_t n, bool generating) {
  ChannelState* c = StateOf(b, ch);
  if (c == nullptr || !c->fax_modem || c->fax_modem->tx == Tx::kNone) return generating;
  FaxModem* m = ModemAt(b, ch);
  SerialPort* s = SerialOf(b, ch);
  if (m == nullptr || s == nullptr || s->external) return generating;
  std::vector<int16_t> own(n, 0);
  Transmit(*m, own.data(), n);
  FlowControl(*m, *s);
  if (!generating) out.assign(n, 0);
  out.resize(n, 0);
  for (size_t i = 0; i < n; ++i) out[i] = int16_t(std::clamp(int32_t(out[i]) + own[i], -32768, 32767));
  return true;
}

void FaxModemResetCommand(Board& b, uint16_t ch, const uint8_t* data, uint16_t length) {
  if (data == nullptr || length < 4) return;
  const uint32_t word = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
  if (word != HW_FAX_MODEM_RESET_WORD) return;
  SerialPort* s = SerialOf(b, ch);
  FaxModem* m = ModemAt(b, ch);
  if (s == nullptr || m == nullptr || s->external) return;
  HangUp(*m);
  s->rx.bytes.clear();
  s->tx.bytes.clear();
  m->xoff = false;
  ++m->counts.resets;
  if (m->faults.no_reset_answer == 0) Reply(*m, kResetOk);
}

bool ModemOffHook(Board& b, uint16_t ch) {
  ChannelState* c = StateOf(b, ch);
  return c != nullptr && c->fax_modem && c->fax_modem->off_hook;
}

bool ModemCarrier(Board& b, uint16_t ch) {
  ChannelState* c = StateOf(b, ch);
  return c != nullptr && c->fax_modem && (c->fax_modem->v21_carrier || c->fax_modem->hs_carrier);
}

bool ModemXoff(Board& b, uint16_t ch) {
  ChannelState* c = StateOf(b, ch);
  return c != nullptr && c->fax_modem && c->fax_modem->xoff;
}

}  // namespace sim

// ---------------------------------------------------------------------------
// The Sim functions of the modem.

namespace {

template <class Fn>
int32_t OnModem(int32_t board, int32_t ch, Fn fn) {
  std::lock_guard<std::mutex> lk(sim::g_sim.mu);
  sim::Board* b = sim::BoardAt(board);
  if (b == nullptr || ch < 0 || ch > 0xffff) return -1;
  sim::FaxModem* m = sim::ModemAt(*b, uint16_t(ch));
  return fn(*b, m);
}

}  // namespace

SIM_API int32_t SimFaxModemFault(int32_t board, int32_t channel, const SimFaxModemFaults* faults) {
  return OnModem(board, channel, [&](sim::Board&, sim::FaxModem* m) {
    if (m == nullptr) return -1;
    const bool held = m->faults.xoff_held != 0;
    m->faults = faults != nullptr ? *faults : SimFaxModemFaults{};
    m->frames_since_fault = 0;
    m->rx_bursts_done = 0;
    m->tx_bursts_done = 0;
    if (held && m->faults.xoff_held == 0 && m->xoff) {
      if (sim::SerialPort* s = sim::PortOf(*m)) s->rx.PutByte(sim::kXon);
      m->xoff = false;
    }
    return 0;
  });
}

SIM_API int32_t SimGetFaxModemStatus(int32_t board, int32_t channel, SimFaxModemStatus* out) {
  if (out == nullptr) return -1;
  return OnModem(board, channel, [&](sim::Board& b, sim::FaxModem* m) {
    if (!sim::ChannelValid(b, channel)) return -1;
    *out = SimFaxModemStatus{};
    if (m == nullptr) return 0;
    *out = m->counts;
    out->present = 1;
    out->state = m->state;
    out->off_hook = m->off_hook ? 1 : 0;
    out->carrier = m->v21_carrier || m->hs_carrier ? 1 : 0;
    out->xoff = m->xoff ? 1 : 0;
    return 0;
  });
}
