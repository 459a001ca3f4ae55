// The serial rings and the line functions (see sim_serial.h), and the Sim
// functions through which a test plays the modem itself.
#include "modules/hwsim/sim_serial.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>

#include "include/vxq_j8/hwsim.h"
#include "modules/hwsim/sim_exports.h"
#include "modules/hwsim/sim_fax_modem.h"
#include "modules/hwsim/sim_model.h"

#define SIM_API extern "C" __attribute__((visibility("default")))

namespace sim {

namespace {

constexpr size_t kDefaultRingSize = 4096;
// Line and modem status bits of HwGetLSR and HwGetMSR.
constexpr uint8_t kLsrDataReady = 0x01, kLsrTxRoom = 0x20, kLsrTxEmpty = 0x40;
constexpr uint8_t kMsrCts = 0x10, kMsrDsr = 0x20, kMsrCarrier = 0x80;

size_t RingSize(const Board& b, uint16_t ch, const char* key) {
  const int64_t v = ValueOr(b, ch, key, int64_t(kDefaultRingSize));
  return v > 0 && v <= (int64_t(1) << 24) ? size_t(v) : kDefaultRingSize;
}

// The length argument as the driver gave it: a negative number is refused.
bool BadLength(uint32_t length) { return length > uint32_t(std::numeric_limits<int32_t>::max()); }

template <class R, class Fn>
R OnSerial(uint32_t board, int32_t ch, R none, Fn fn) {
  std::lock_guard<std::mutex> lk(g_sim.mu);
  Board* b = BoardAt(board);
  if (b == nullptr || ch < 0 || ch > 0xffff) return none;
  SerialPort* s = SerialOf(*b, uint16_t(ch));
  if (s == nullptr) return none;
  return fn(*b, *s);
}

template <class Fn>
int32_t OnLine(uint32_t board, int32_t ch, Fn fn) {
  std::lock_guard<std::mutex> lk(g_sim.mu);
  Board* b = BoardAt(board);
  if (b == nullptr || StateOf(*b, ch) == nullptr) return 0;
  return fn(*b, uint16_t(ch));
}

int32_t Write(uint32_t board, int32_t ch, const uint8_t* data, size_t n) {
  return OnSerial<int32_t>(board, ch, 0, [&](Board&, SerialPort& s) { return int32_t(s.tx.Put(data, n)); });
}

}  // namespace

size_t ByteRing::Put(const uint8_t* data, size_t n) {
  const size_t take = std::min(n, Free());
  bytes.insert(bytes.end(), data, data + take);
  return take;
}

size_t ByteRing::Take(uint8_t* out, size_t n) {
  const size_t take = std::min(n, bytes.size());
  std::copy_n(bytes.begin(), take, out);
  bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
  return take;
}

SerialPort* SerialOf(Board& b, uint16_t ch) {
  ChannelState* c = StateOf(b, ch);
  if (c == nullptr || !HasCap(b, ch, HWCAP_RX_TX_BUF)) return nullptr;
  SerialPort& s = c->serial;
  if (!s.sized) {
    s.sized = true;
    s.rx.capacity = RingSize(b, ch, "SerialRxSize");
    s.tx.capacity = RingSize(b, ch, "SerialTxSize");
  }
  return &s;
}

namespace hand {

int32_t HwReadRxBuf(uint32_t board, int32_t ch, void* buffer, uint32_t length) {
  if (buffer == nullptr || BadLength(length)) return -1;
  return OnSerial<int32_t>(board, ch, 0, [&](Board&, SerialPort& s) {
    return int32_t(s.rx.Take(static_cast<uint8_t*>(buffer), length));
  });
}

int32_t HwGetRxBufLen(uint32_t board, int32_t ch) {
  return OnSerial<int32_t>(board, ch, 0, [&](Board&, SerialPort& s) { return int32_t(s.rx.bytes.size()); });
}

int32_t HwClearRxBuf(uint32_t board, int32_t ch) {
  return OnSerial<int32_t>(board, ch, 0, [&](Board&, SerialPort& s) {
    s.rx.bytes.clear();
    return 1;
  });
}

int32_t HwWriteTxBuf(uint32_t board, int32_t ch, const void* data, uint32_t length) {
  if (data == nullptr || BadLength(length)) return -1;
  return Write(board, ch, static_cast<const uint8_t*>(data), length);
}

int32_t HwWriteTxBuf_S(uint32_t board, int32_t ch, const char* text) {
  if (text == nullptr) return -1;
  return Write(board, ch, reinterpret_cast<const uint8_t*>(text), std::strlen(text));
}

int32_t HwWriteTxBuf_C(uint32_t board, int32_t ch, uint8_t c) { return Write(board, ch, &c, 1); }

int32_t HwGetTxBufRemain(uint32_t board, int32_t ch) {
  return OnSerial<int32_t>(board, ch, 0, [&](Board&, SerialPort& s) { return int32_t(s.tx.Free()); });
}

int32_t HwGetTxBufLen(uint32_t board, int32_t ch) {
  return OnSerial<int32_t>(board, ch, 0, [&](Board&, SerialPort& s) { return int32_t(s.tx.bytes.size()); });
}

int32_t HwClearTxBuf(uint32_t board, int32_t ch) {
  return OnSerial<int32_t>(board, ch, 0, [&](Board&, SerialPort& s) {
    s.tx.bytes.clear();
    return 1;
  });
}

int32_t HwEnableCh(uint32_t board, int32_t ch) {
  return OnLine(board, ch, [&](Board& b, uint16_t c) {
    b.ch[c].serial.enabled = true;
    return 1;
  });
}

int32_t HwDisableCh(uint32_t board, int32_t ch) {
  return OnLine(board, ch, [&](Board& b, uint16_t c) {
    b.ch[c].serial.enabled = false;
    return 1;
  });
}

// The channel's rings start empty again; the reset is over at once.
int32_t HwResetCh(uint32_t board, int32_t ch) {
  return OnLine(board, ch, [&](Board& b, uint16_t c) {
    SerialPort& s = b.ch[c].serial;
    s.rx.bytes.clear();
    s.tx.bytes.clear();
    ++s.resets;
    return 1;
  });
}

int32_t HwCheckResetCh(uint32_t board, int32_t ch) {
  return OnLine(board, ch, [&](Board&, uint16_t) { return 1; });
}

int32_t HwGetRTS(uint32_t board, int32_t ch) {
  return OnLine(board, ch, [&](Board& b, uint16_t c) { return b.ch[c].serial.enabled ? 1 : 0; });
}

int32_t HwGetCTS(uint32_t board, int32_t ch) {
  return OnLine(board, ch, [&](Board& b, uint16_t c) { return b.ch[c].serial.enabled && !ModemXoff(b, c) ? 1 : 0; });
}

int32_t HwGetOH(uint32_t board, int32_t ch) {
  return OnLine(board, ch, [&](Board& b, uint16_t c) { return ModemOffHook(b, c) ? 1 : 0; });
}

int32_t HwDetectCarry(uint32_t board, int32_t ch) {
  return OnLine(board, ch, [&](Board& b, uint16_t c) { return ModemCarrier(b, c) ? 1 : 0; });
}

int32_t HwGetLSR(uint32_t board, int32_t ch, uint8_t* value) {
  return OnLine(board, ch, [&](Board& b, uint16_t c) {
    uint8_t v = 0;
    if (SerialPort* s = SerialOf(b, c)) {
      if (!s->rx.bytes.empty()) v |= kLsrDataReady;
      if (s->tx.Free() > 0) v |= kLsrTxRoom;
      if (s->tx.bytes.empty()) v |= kLsrTxEmpty;
    }
    if (value != nullptr) *value = v;
    return 1;
  });
}

int32_t HwGetMSR(uint32_t board, int32_t ch, uint8_t* value) {
  return OnLine(board, ch, [&](Board& b, uint16_t c) {
    uint8_t v = kMsrDsr;
    if (!ModemXoff(b, c)) v |= kMsrCts;
    if (ModemCarrier(b, c)) v |= kMsrCarrier;
    if (value != nullptr) *value = v;
    return 1;
  });
}

}  // namespace hand
}  // namespace sim

// ---------------------------------------------------------------------------
// The test playing the modem.

namespace {

template <class R, class Fn>
R OnPort(int32_t board, int32_t ch, R def, Fn fn) {
  std::lock_guard<std::mutex> lk(sim::g_sim.mu);
  sim::Board* b = sim::BoardAt(board);
  if (b == nullptr || ch < 0 || ch > 0xffff) return def;
  sim::SerialPort* s = sim::SerialOf(*b, uint16_t(ch));
  return s == nullptr ? def : fn(*s);
}

}  // namespace

SIM_API int32_t SimSerialSetExternal(int32_t board, int32_t channel, int32_t on) {
  return OnPort<int32_t>(board, channel, -1, [&](sim::SerialPort& s) {
    s.external = on != 0;
    return 0;
  });
}

SIM_API uint32_t SimSerialTake(int32_t board, int32_t channel, void* out, uint32_t size) {
  if (out == nullptr) return 0;
  return OnPort<uint32_t>(board, channel, 0, [&](sim::SerialPort& s) {
    return s.external ? uint32_t(s.tx.Take(static_cast<uint8_t*>(out), size)) : 0u;
  });
}

SIM_API uint32_t SimSerialPut(int32_t board, int32_t channel, const void* data, uint32_t length) {
  if (data == nullptr) return 0;
  return OnPort<uint32_t>(board, channel, 0, [&](sim::SerialPort& s) {
    return uint32_t(s.rx.Put(static_cast<const uint8_t*>(data), length));
  });
}
