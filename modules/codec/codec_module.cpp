// The codec-conversion module: GSM 6.10 (WAV49 blocks) over libgsm, MP3
// encoding over libmp3lame and decoding over libmpg123, G.729A decoding
// over bcg729; the board side is always 8-kHz µ-law. Each application
// channel has coders of its own, made when the channel first needs them
// and kept until WorkEnd or the next StreamCvtInit; a channel's calls take
// its lock, so channels convert on their threads side by side.
//
// A failure-path variant is built from this file with CODEC_OMIT_<name>=1
// (the name is compiled but not exported) or CODEC_NO_MP3=1 (the MP3
// engines report themselves missing).
// bcg729's header declares no C linkage of its own.
extern "C" {
#include <bcg729/decoder.h>
}
#include <gsm.h>
#include <lame/lame.h>
#include <mpg123.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "modules/common/g711.h"
#include "modules/contract/codec_contract.h"

#define CODEC_PLACEHOLDER_1 0,
#define CODEC_SECOND(ignored, value, ...) value
#define CODEC_IS_SET(macro) CODEC_IS_SET_(macro)
#define CODEC_IS_SET_(value) CODEC_IS_SET__(CODEC_PLACEHOLDER_##value)
#define CODEC_IS_SET__(arg_or_junk) CODEC_SECOND(arg_or_junk 1, 0, 0)
#define CODEC_VIS(omitted) CODEC_VIS_(omitted)
#define CODEC_VIS_(omitted) CODEC_VIS_##omitted
#define CODEC_VIS_0 __attribute__((visibility("default")))
#define CODEC_VIS_1 __attribute__((visibility("hidden")))
#define CODEC_EXPORT(name) extern "C" CODEC_VIS(CODEC_IS_SET(CODEC_OMIT_##name))

namespace {

constexpr int kGsmBlock = 65;      // two WAV49 frames
constexpr uint8_t kUlawSilence = 0xFF;
constexpr int kGsmSamples = 320;   // per block
constexpr int kG729Frame = 10;
constexpr int kG729Samples = 80;
constexpr int kMp3FrameSamples = 576;  // MPEG-2.5 layer III, one granule
constexpr int kMp3Kbps[4] = {8, 8, 16, 32};

#if defined(CODEC_NO_MP3) && CODEC_NO_MP3
constexpr bool kMp3Built = false;
#else
constexpr bool kMp3Built = true;
#endif

struct GsmDeleter {
  void operator()(gsm g) const { gsm_destroy(g); }
};
using GsmPtr = std::unique_ptr<std::remove_pointer_t<gsm>, GsmDeleter>;

struct LameDeleter {
  void operator()(lame_global_flags* l) const { lame_close(l); }
};
using LamePtr = std::unique_ptr<lame_global_flags, LameDeleter>;

struct Mpg123Deleter {
  void operator()(mpg123_handle* h) const { mpg123_delete(h); }
};
using Mpg123Ptr = std::unique_ptr<mpg123_handle, Mpg123Deleter>;

struct G729Deleter {
  void operator()(bcg729DecoderChannelContextStruct* d) const { closeBcg729DecoderChannel(d); }
};
using G729Ptr = std::unique_ptr<bcg729DecoderChannelContextStruct, G729Deleter>;

struct ChannelCoders {
  std::mutex mu;
  GsmPtr gsm_enc, gsm_dec;
  std::vector<uint8_t> gsm_enc_carry;  // µ-law samples short of a block
  std::vector<uint8_t> gsm_dec_carry;  // bytes short of a block
  LamePtr lame;
  uint64_t lame_in = 0;        // samples given to this stream
  int64_t lame_held = 0;       // samples it held after the last call
  Mpg123Ptr mp3_dec;
  G729Ptr g729;
  std::vector<uint8_t> g729_carry;
};

// Calls share the table; StreamCvtInit and WorkEnd replace it alone.
std::shared_mutex g_table_mu;
std::vector<std::unique_ptr<ChannelCoders>> g_channels;
int g_rate_index = 1;

GsmPtr NewGsm() {
  GsmPtr g(gsm_create());
  if (g) {
    int one = 1;
    gsm_option(g.get(), GSM_OPT_WAV49, &one);
  }
  return g;
}

LamePtr NewLame(int rate_index) {
  LamePtr l(lame_init());
  if (!l) return l;
  lame_set_in_samplerate(l.get(), 8000);
  lame_set_out_samplerate(l.get(), 8000);
  lame_set_num_channels(l.get(), 1);
  lame_set_mode(l.get(), MONO);
  lame_set_brate(l.get(), kMp3Kbps[rate_index]);
  lame_set_VBR(l.get(), vbr_off);
  // Frames carry a CRC and the copyright bit: the header the recording
  // engine looks for is FF E2 xx C8.
  lame_set_error_protection(l.get(), 1);
  lame_set_copyright(l.get(), 1);
  lame_set_original(l.get(), 0);
  lame_set_bWriteVbrTag(l.get(), 0);
  if (lame_init_params(l.get()) < 0) l.reset();
  return l;
}

Mpg123Ptr NewMp3Decoder() {
  static const int initialised = mpg123_init();
  if (initialised != MPG123_OK) return nullptr;
  int err = MPG123_OK;
  Mpg123Ptr h(mpg123_new(nullptr, &err));
  if (!h) return h;
  mpg123_param(h.get(), MPG123_FLAGS, MPG123_FORCE_MONO | MPG123_QUIET, 0.0);
  mpg123_param(h.get(), MPG123_FORCE_RATE, 8000, 0.0);
  mpg123_format_none(h.get());
  if (mpg123_format(h.get(), 8000, MPG123_MONO, MPG123_ENC_SIGNED_16) != MPG123_OK ||
      mpg123_open_feed(h.get()) != MPG123_OK) {
    h.reset();
  }
  return h;
}

// The channel's coders, or null for a channel outside the table.
ChannelCoders* ChannelAt(int32_t ch) {
  if (ch < 0 || static_cast<size_t>(ch) >= g_channels.size()) return nullptr;
  return g_channels[static_cast<size_t>(ch)].get();
}

// Appends in to the channel's carry and hands each whole frame of the carry
// to fn (frame pointer); what is short of a frame stays for the next call.
template <class Fn>
void WholeFrames(std::vector<uint8_t>& carry, const std::vector<uint8_t>& in, size_t frame, Fn fn) {
  carry.insert(carry.end(), in.begin(), in.end());
  size_t pos = 0;
  for (; pos + frame <= carry.size(); pos += frame) fn(carry.data() + pos);
  carry.erase(carry.begin(), carry.begin() + static_cast<std::ptrdiff_t>(pos));
}

// ---------------------------------------------------------------------------
// Decoding: every kind ends as µ-law in out.

int32_t DecodeGsm(ChannelCoders& c, const std::vector<uint8_t>& in, uint8_t* out, bool first) {
  if (first) {
    c.gsm_dec.reset();
    c.gsm_dec_carry.clear();
  }
  if (!c.gsm_dec) c.gsm_dec = NewGsm();
  if (!c.gsm_dec) return 0;
  int32_t n = 0;
  WholeFrames(c.gsm_dec_carry, in, kGsmBlock, [&](uint8_t* block) {
    gsm_signal pcm[kGsmSamples];
    if (gsm_decode(c.gsm_dec.get(), block, pcm) < 0 || gsm_decode(c.gsm_dec.get(), block + 33, pcm + 160) < 0) {
      std::memset(pcm, 0, sizeof pcm);
    }
    for (int i = 0; i < kGsmSamples; ++i) out[n++] = vxqmod::S16ToUlaw(pcm[i]);
  });
  return n;
}

int32_t DecodeG729(ChannelCoders& c, const std::vector<uint8_t>& in, uint8_t* out, bool first) {
  if (first) {
    c.g729.reset();
    c.g729_carry.clear();
  }
  if (!c.g729) c.g729.reset(initBcg729DecoderChannel());
  if (!c.g729) return 0;
  int32_t n = 0;
  WholeFrames(c.g729_carry, in, kG729Frame, [&](uint8_t* frame) {
    int16_t pcm[kG729Samples];
    bcg729Decoder(c.g729.get(), frame, kG729Frame, 0, 0, 0, pcm);
    for (int i = 0; i < kG729Samples; ++i) out[n++] = vxqmod::S16ToUlaw(pcm[i]);
  });
  return n;
}

int32_t DecodeMp3(ChannelCoders& c, const std::vector<uint8_t>& in, uint8_t* out, bool first) {
  if (first || !c.mp3_dec) c.mp3_dec = NewMp3Decoder();
  if (!c.mp3_dec) return 0;
  if (!in.empty() && mpg123_feed(c.mp3_dec.get(), in.data(), in.size()) != MPG123_OK) return 0;
  int32_t n = 0;
  int16_t pcm[1152];
  for (;;) {
    size_t done = 0;
    const int r = mpg123_read(c.mp3_dec.get(), reinterpret_cast<unsigned char*>(pcm), sizeof pcm, &done);
    for (size_t i = 0; i < done / 2; ++i) out[n++] = vxqmod::S16ToUlaw(pcm[i]);
    if (r == MPG123_NEW_FORMAT || (r == MPG123_OK && done > 0)) continue;
    break;  // MPG123_NEED_MORE, MPG123_DONE or an error: what came out stands
  }
  return n;
}

// ---------------------------------------------------------------------------
// Encoding from µ-law.

int32_t EncodeGsm(ChannelCoders& c, const std::vector<uint8_t>& in, uint8_t* out, int32_t word) {
  if ((word & CODEC_NEW_STREAM) != 0) {
    c.gsm_enc.reset();
    c.gsm_enc_carry.clear();
  }
  if (!c.gsm_enc) c.gsm_enc = NewGsm();
  if (!c.gsm_enc) return 0;
  int32_t n = 0;
  auto encode = [&](uint8_t* ulaw) {
    gsm_signal pcm[kGsmSamples];
    for (int i = 0; i < kGsmSamples; ++i) pcm[i] = vxqmod::UlawToS16(ulaw[i]);
    gsm_encode(c.gsm_enc.get(), pcm, out + n);
    gsm_encode(c.gsm_enc.get(), pcm + 160, out + n + 32);
    n += kGsmBlock;
  };
  WholeFrames(c.gsm_enc_carry, in, kGsmSamples, encode);
  if ((word & CODEC_FLUSH) != 0) {
    // The tail short of a block goes out padded with silence; the next
    // recording starts from nothing.
    if (!c.gsm_enc_carry.empty()) {
      c.gsm_enc_carry.resize(kGsmSamples, kUlawSilence);
      encode(c.gsm_enc_carry.data());
    }
    c.gsm_enc.reset();
    c.gsm_enc_carry.clear();
  }
  return n;
}

int32_t EncodeMp3(ChannelCoders& c, const std::vector<uint8_t>& in, uint8_t* out, int32_t word, int32_t* held_back) {
  if ((word & CODEC_NEW_STREAM) != 0 || !c.lame) {
    c.lame = NewLame(g_rate_index);
    c.lame_in = 0;
    c.lame_held = 0;
  }
  if (!c.lame) return 0;
  std::vector<short> pcm(in.size());
  for (size_t i = 0; i < in.size(); ++i) pcm[i] = vxqmod::UlawToS16(in[i]);
  std::vector<unsigned char> mp3(in.size() * 5 / 4 + 7200);
  int w = 0;
  if (!pcm.empty()) {
    w = lame_encode_buffer(c.lame.get(), pcm.data(), nullptr, static_cast<int>(pcm.size()), mp3.data(),
                           static_cast<int>(mp3.size()));
  }
  if (w < 0) w = 0;
  c.lame_in += in.size();
  int64_t held = 0;
  if ((word & CODEC_FLUSH) != 0) {
    const int f = lame_encode_flush(c.lame.get(), mp3.data() + w, static_cast<int>(mp3.size()) - w);
    if (f > 0) w += f;
    c.lame.reset();  // the next block starts a new stream
  } else {
    // Input that no frame given out yet stands for: whole granules out,
    // less the encoder's delay at the head of the stream.
    const int64_t represented = static_cast<int64_t>(lame_get_frameNum(c.lame.get())) * kMp3FrameSamples -
                                lame_get_encoder_delay(c.lame.get());
    held = static_cast<int64_t>(c.lame_in) - (represented > 0 ? represented : 0);
    if (held < 0) held = 0;
  }
  if (held_back != nullptr) *held_back = static_cast<int32_t>(held - c.lame_held);
  c.lame_held = held;
  std::memcpy(out, mp3.data(), static_cast<size_t>(w));
  return w;
}

int32_t ProbeMask() {
  int32_t mask = 0;
  if (NewGsm()) mask |= CODEC_MASK_GSM_RECORD | CODEC_MASK_GSM_PLAY;
  if (kMp3Built && NewLame(g_rate_index)) mask |= CODEC_MASK_MP3_RECORD;
  if (kMp3Built && NewMp3Decoder()) mask |= CODEC_MASK_MP3_PLAY;
  G729Ptr g(initBcg729DecoderChannel());
  if (g) mask |= CODEC_MASK_G729_PLAY;
  return mask;
}

// Checks the buffers, finds the channel and runs fn with its lock held on a
// copy of the input (the caller may convert in place); 0 when refused.
template <class Fn>
int32_t OnChannel(int32_t ch, const uint8_t* in, const uint8_t* out, int32_t in_len, Fn fn) {
  if (out == nullptr || in_len < 0 || (in_len > 0 && in == nullptr)) return 0;
  std::shared_lock<std::shared_mutex> table(g_table_mu);
  ChannelCoders* c = ChannelAt(ch);
  if (c == nullptr) return 0;
  std::lock_guard<std::mutex> lk(c->mu);
  return fn(*c, std::vector<uint8_t>(in, in + in_len));
}

}  // namespace

CODEC_EXPORT(DeCompressBlock)
int32_t DeCompressBlock(int32_t ch, const uint8_t* in, uint8_t* out, int32_t in_len, int32_t kind,
                        int32_t first_block, int32_t last_block) {
  (void)last_block;  // the decoders give out every whole frame they are fed
  return OnChannel(ch, in, out, in_len, [&](ChannelCoders& c, const std::vector<uint8_t>& data) {
    switch (kind) {
      case CODEC_KIND_GSM:
        return DecodeGsm(c, data, out, first_block != 0);
      case CODEC_KIND_G729:
        return DecodeG729(c, data, out, first_block != 0);
      case CODEC_KIND_MP3:
        return kMp3Built ? DecodeMp3(c, data, out, first_block != 0) : 0;
      default:
        return 0;
    }
  });
}

CODEC_EXPORT(CompressBlock)
int32_t CompressBlock(int32_t ch, const uint8_t* in, uint8_t* out, int32_t encoder_word, int32_t* held_back,
                      int32_t in_len, int32_t kind, int32_t reserved1, int32_t reserved2) {
  (void)reserved1;
  (void)reserved2;
  if (held_back != nullptr) *held_back = 0;
  return OnChannel(ch, in, out, in_len, [&](ChannelCoders& c, const std::vector<uint8_t>& data) {
    switch (kind) {
      case CODEC_KIND_GSM:
        return EncodeGsm(c, data, out, encoder_word);
      case CODEC_KIND_MP3:
        return kMp3Built ? EncodeMp3(c, data, out, encoder_word, held_back) : 0;
      default:
        return 0;
    }
  });
}

CODEC_EXPORT(StreamCvtInit)
int32_t StreamCvtInit(int32_t channels) {
  std::unique_lock<std::shared_mutex> table(g_table_mu);
  g_channels.clear();
  if (channels <= 0) return 0;
  g_channels.reserve(static_cast<size_t>(channels));
  for (int32_t i = 0; i < channels; ++i) g_channels.push_back(std::make_unique<ChannelCoders>());
  return ProbeMask();
}

CODEC_EXPORT(SetMP3CodecSpd)
int32_t SetMP3CodecSpd(int32_t rate_index) {
  std::unique_lock<std::shared_mutex> table(g_table_mu);
  if (rate_index >= 1 && rate_index <= 3) g_rate_index = rate_index;
  return g_rate_index;
}

CODEC_EXPORT(WorkEnd)
int32_t WorkEnd(void) {
  std::unique_lock<std::shared_mutex> table(g_table_mu);
  g_channels.clear();
  return 1;
}
