#include "modules/hwsim/sim_ip_paths.h"

#include <algorithm>
#include <mutex>

// bcg729's headers declare C functions without a C++ guard.
extern "C" {
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
}

#include <spandsp/telephony.h>
#include <spandsp/gsm0610.h>

#include "modules/common/g711.h"
#include "modules/hwsim/sim_exports.h"
#include "modules/hwsim/sim_model.h"

namespace sim {

struct G729State {
  bcg729EncoderChannelContextStruct* enc = nullptr;
  bcg729DecoderChannelContextStruct* dec = nullptr;
  // GSM 06.10 (the DSP sessions only), spandsp's, in the RTP packing.
  gsm0610_state_t* gsm_enc = nullptr;
  gsm0610_state_t* gsm_dec = nullptr;
  ~G729State() {
    if (enc != nullptr) closeBcg729EncoderChannel(enc);
    if (dec != nullptr) closeBcg729DecoderChannel(dec);
    if (gsm_enc != nullptr) gsm0610_free(gsm_enc);
    if (gsm_dec != nullptr) gsm0610_free(gsm_dec);
  }
};

namespace {

constexpr uint8_t kMsgRxDtmf = 4;  // a received digit, as the DTMF detector gives it
constexpr size_t kG729FrameSamples = 80;
constexpr size_t kG729FrameBytes = 10;
constexpr size_t kGsmFrameBytes = 33;  // 160 samples

bool PathCodec(int32_t codec) { return codec == 6 || codec == 7 || codec == 131; }

G729State& G729Of(IpPath& p) {
  if (!p.g729) p.g729 = std::make_shared<G729State>();
  return *p.g729;
}

// The callbacks of both kinds, as the library registered them.
std::mutex g_cbMu;
HwIpDataFun g_tx[2] = {};
HwIpDataFun g_rx[2] = {};
HwIpCloseAckFun g_close[2] = {};

HwIpDataFun TxFn(uint32_t kind) {
  std::lock_guard<std::mutex> lk(g_cbMu);
  return kind < 2 ? g_tx[kind] : nullptr;
}
HwIpDataFun RxFn(uint32_t kind) {
  std::lock_guard<std::mutex> lk(g_cbMu);
  return kind < 2 ? g_rx[kind] : nullptr;
}
HwIpCloseAckFun CloseFn(uint32_t kind) {
  std::lock_guard<std::mutex> lk(g_cbMu);
  return kind < 2 ? g_close[kind] : nullptr;
}

void Register(uint32_t owner, HwOpaqueFun callback, int which) {
  if (owner >= 2) return;
  std::lock_guard<std::mutex> lk(g_cbMu);
  if (which == 0) g_tx[owner] = reinterpret_cast<HwIpDataFun>(callback);
  if (which == 1) g_rx[owner] = reinterpret_cast<HwIpDataFun>(callback);
  if (which == 2) g_close[owner] = reinterpret_cast<HwIpCloseAckFun>(callback);
}

// H.323 channels use the paths of kind 1, every other channel kind 0.
uint32_t KindOf(const Board& b, uint16_t ch) {
  return ch < b.cfg.channels.size() && b.cfg.channels[ch].ch_type == 15 ? 1u : 0u;
}

template <class Fn>
int32_t OnPath(uint32_t board, int32_t ch, Fn fn) {
  std::lock_guard<std::mutex> lk(g_sim.mu);
  Board* b = BoardAt(board);
  if (b == nullptr || !b->open) return 0;
  ChannelState* c = StateOf(*b, ch);
  if (c == nullptr) return 0;
  return fn(*b, uint16_t(ch), c->media.ip);
}

}  // namespace

size_t IpFrameBytes(int32_t codec) {
  if (codec == 6 || codec == 7) return kIpFrameSamples;
  if (codec == 131) return 2 * kG729FrameBytes;
  if (codec == 49) return kGsmFrameBytes;
  return 0;
}

void IpEncode(IpPath& p, int32_t codec, const int16_t* in, size_t samples, std::vector<uint8_t>& out) {
  if (codec == 49) {
    G729State& g = G729Of(p);
    if (g.gsm_enc == nullptr) g.gsm_enc = gsm0610_init(nullptr, GSM0610_PACKING_VOIP);
    for (size_t at = 0; at + kIpFrameSamples <= samples && g.gsm_enc != nullptr; at += kIpFrameSamples) {
      uint8_t frame[kGsmFrameBytes] = {};
      const int n = gsm0610_encode(g.gsm_enc, frame, in + at, int(kIpFrameSamples));
      if (n > 0) out.insert(out.end(), frame, frame + n);
    }
    return;
  }
  if (codec == 131) {
    G729State& g = G729Of(p);
    if (g.enc == nullptr) g.enc = initBcg729EncoderChannel(0);
    for (size_t at = 0; at + kG729FrameSamples <= samples && g.enc != nullptr; at += kG729FrameSamples) {
      uint8_t frame[kG729FrameBytes] = {};
      uint8_t len = 0;
      bcg729Encoder(g.enc, in + at, frame, &len);
      out.insert(out.end(), frame, frame + len);
    }
    return;
  }
  for (size_t i = 0; i < samples; ++i) out.push_back(codec == 7 ? vxqmod::S16ToUlaw(in[i]) : vxqmod::S16ToAlaw(in[i]));
}

void IpDecode(IpPath& p, int32_t codec, const uint8_t* in, size_t n, std::vector<int16_t>& out) {
  if (codec == 49) {
    G729State& g = G729Of(p);
    if (g.gsm_dec == nullptr) g.gsm_dec = gsm0610_init(nullptr, GSM0610_PACKING_VOIP);
    for (size_t at = 0; at + kGsmFrameBytes <= n && g.gsm_dec != nullptr; at += kGsmFrameBytes) {
      int16_t frame[kIpFrameSamples] = {};
      const int got = gsm0610_decode(g.gsm_dec, frame, in + at, int(kGsmFrameBytes));
      if (got > 0) out.insert(out.end(), frame, frame + got);
    }
    return;
  }
  if (codec == 131) {
    G729State& g = G729Of(p);
    if (g.dec == nullptr) g.dec = initBcg729DecoderChannel();
    for (size_t at = 0; at + kG729FrameBytes <= n && g.dec != nullptr; at += kG729FrameBytes) {
      int16_t frame[kG729FrameSamples] = {};
      bcg729Decoder(g.dec, in + at, kG729FrameBytes, 0, 0, 0, frame);
      out.insert(out.end(), frame, frame + kG729FrameSamples);
    }
    return;
  }
  for (size_t i = 0; i < n; ++i) out.push_back(codec == 7 ? vxqmod::UlawToS16(in[i]) : vxqmod::AlawToS16(in[i]));
}

void IpTxTick(Board& b, uint16_t ch, MediaState& m, const std::vector<int16_t>& played) {
  IpPath& p = m.ip;
  if (!p.tx) return;
  p.tx_pending.insert(p.tx_pending.end(), played.begin(), played.end());
  while (p.tx_pending.size() >= kIpFrameSamples) {
    MediaCall c;
    c.kind = MediaCall::kIpTx;
    c.ch = ch;
    c.gen = p.gen;
    c.ip_fn = TxFn(p.kind);
    c.user = p.user;
    IpEncode(p, p.tx_codec, p.tx_pending.data(), kIpFrameSamples, c.data);
    p.tx_pending.erase(p.tx_pending.begin(), p.tx_pending.begin() + kIpFrameSamples);
    ++p.tx_frames;
    if (c.ip_fn != nullptr) b.media_calls.push_back(std::move(c));
  }
}

void IpRxTick(Board& b, uint16_t ch, MediaState& m, std::vector<int16_t>& line_in) {
  IpPath& p = m.ip;
  if (!p.rx) return;
  for (int16_t& s : line_in) {
    if (p.rx_samples.empty()) {
      s = 0;
      continue;
    }
    s = p.rx_samples.front();
    p.rx_samples.pop_front();
  }
  p.rx_clock += uint32_t(line_in.size());
  while (p.rx_clock >= kIpFrameSamples) {
    p.rx_clock -= kIpFrameSamples;
    MediaCall c;
    c.kind = MediaCall::kIpRx;
    c.ch = ch;
    c.gen = p.gen;
    c.ip_fn = RxFn(p.kind);
    c.user = p.user;
    c.data.assign(IpFrameBytes(p.rx_codec), 0);
    if (c.ip_fn != nullptr) b.media_calls.push_back(std::move(c));
  }
}

void ApplyIpPull(Board& b, MediaCall& c) {
  ChannelState* cs = StateOf(b, c.ch);
  if (cs == nullptr) return;
  IpPath& p = cs->media.ip;
  if (!p.rx || p.gen != c.gen) return;
  const size_t got = c.result > 0 ? std::min<size_t>(size_t(c.result), c.data.size()) : 0;
  std::vector<int16_t> samples;
  IpDecode(p, p.rx_codec, c.data.data(), got, samples);
  samples.resize(kIpFrameSamples, 0);  // what did not come is silence
  if (got < c.data.size()) ++p.rx_short;
  ++p.rx_frames;
  p.rx_samples.insert(p.rx_samples.end(), samples.begin(), samples.end());
  // Never more than a quarter second behind the line.
  while (p.rx_samples.size() > 8 * kIpFrameSamples) p.rx_samples.pop_front();
}

void CallIp(uint32_t board, MediaCall& c) {
  switch (c.kind) {
    case MediaCall::kIpTx:
      c.result = c.ip_fn(c.user, 0, c.data.data(), int32_t(c.data.size()));
      break;
    case MediaCall::kIpRx:
      c.result = c.ip_fn(c.user, 0, c.data.data(), int32_t(c.data.size()));
      break;
    case MediaCall::kIpCloseAck:
      c.result = c.ip_close(board, c.ch);
      break;
    default:
      break;
  }
}

namespace hand {

int32_t HwRegTxIPDataToRtp(uint32_t owner, HwOpaqueFun callback) {
  Register(owner, callback, 0);
  return 1;
}

int32_t HwRegRxIPDataFromRtp(uint32_t owner, HwOpaqueFun callback) {
  Register(owner, callback, 1);
  return 1;
}

int32_t HwRegCloseIPChanAck(uint32_t owner, HwOpaqueFun callback) {
  Register(owner, callback, 2);
  return 1;
}

int32_t HwStartTxIPDataToRtp(uint32_t board, int32_t ch, int32_t codec, int32_t user) {
  if (!PathCodec(codec)) return 0;
  return OnPath(board, ch, [&](Board& b, uint16_t c, IpPath& p) {
    if (!p.tx || p.tx_codec != codec) p.tx_pending.clear();
    p.tx = true;
    p.tx_codec = codec;
    p.user = user;
    p.kind = KindOf(b, c);
    return 1;
  });
}

int32_t HwStartRxIPDataFromRtp(uint32_t board, int32_t ch, int32_t codec, int32_t user) {
  if (!PathCodec(codec)) return 0;
  return OnPath(board, ch, [&](Board& b, uint16_t c, IpPath& p) {
    if (!p.rx || p.rx_codec != codec) p.rx_samples.clear();
    p.rx = true;
    p.rx_codec = codec;
    p.user = user;
    p.kind = KindOf(b, c);
    ++p.gen;
    return 1;
  });
}

int32_t HwCloseIPChan(uint32_t board, int32_t ch) {
  return OnPath(board, ch, [&](Board& b, uint16_t c, IpPath& p) {
    const uint32_t kind = p.kind;
    p.tx = p.rx = false;
    p.tx_pending.clear();
    p.rx_samples.clear();
    p.rx_clock = 0;
    ++p.gen;
    MediaCall ack;
    ack.kind = MediaCall::kIpCloseAck;
    ack.ch = c;
    ack.ip_close = CloseFn(kind);
    if (ack.ip_close != nullptr) b.media_calls.push_back(std::move(ack));
    return 1;
  });
}

int32_t HwOnRcvOutBandDtmf(uint32_t board, int32_t ch, uint8_t digit) {
  return OnPath(board, ch, [&](Board& b, uint16_t c, IpPath&) {
    EnqueueMsg(b, kMsgRxDtmf, c, &digit, 1);
    OnLineDigit(b, c, char(digit));
    return 1;
  });
}

}  // namespace hand
}  // namespace sim
