// Channel functions that hand values back through pointers, keep texts, or
// take media buffers: the value store behind them, as for the generic Gets.
#include <cstring>
#include <string>

#include "modules/hwsim/sim_exports.h"
#include "modules/hwsim/sim_model.h"

namespace sim {
namespace {

template <class T>
void Put(T* out, int64_t v) {
  if (out != nullptr) *out = static_cast<T>(v);
}

// Runs fn on the board under the lock; 0 when there is no such board.
template <class Fn>
int32_t WithBoard(uint32_t board, Fn fn) {
  std::lock_guard<std::mutex> lk(g_sim.mu);
  Board* b = BoardAt(board);
  if (b == nullptr) return 0;
  return fn(*b);
}

int32_t SetChars(uint32_t board, int32_t ch, const char* chars, bool play) {
  return WithBoard(board, [&](Board& b) {
    ChannelState* c = StateOf(b, ch);
    if (c == nullptr || chars == nullptr) return 0;
    std::string s(chars, strnlen(chars, kCharSetMax));
    (play ? c->stop_play_chars : c->stop_rec_chars) = s;
    return 1;
  });
}

// The caller's buffer holds a full set: 16 characters and the zero.
int32_t GetChars(uint32_t board, int32_t ch, char* chars, bool play) {
  return WithBoard(board, [&](Board& b) {
    ChannelState* c = StateOf(b, ch);
    if (c == nullptr || chars == nullptr) return 0;
    const std::string& s = play ? c->stop_play_chars : c->stop_rec_chars;
    std::memcpy(chars, s.c_str(), s.size() + 1);
    return 1;
  });
}

}  // namespace

namespace hand {

int32_t HwGetTxDtmfPara(uint32_t board, int32_t ch, int32_t* on_time, int32_t* off_time) {
  return WithBoard(board, [&](Board& b) {
    Put(on_time, ValueOr(b, ch, "HwGetTxDtmfPara:on", 100));
    Put(off_time, ValueOr(b, ch, "HwGetTxDtmfPara:off", 100));
    return 1;
  });
}

int32_t HwGetTxTonePara(uint32_t board, int32_t ch, int32_t* f1, int32_t* volume1, int32_t* f2, int32_t* volume2) {
  return WithBoard(board, [&](Board& b) {
    // The board's own tone: 450 Hz at volume 0, no second frequency.
    Put(f1, ValueOr(b, ch, "HwGetTxTonePara:f1", 450));
    Put(volume1, ValueOr(b, ch, "HwGetTxTonePara:volume1", 0));
    Put(f2, ValueOr(b, ch, "HwGetTxTonePara:f2", 0));
    Put(volume2, ValueOr(b, ch, "HwGetTxTonePara:volume2", -7));
    return 1;
  });
}

int32_t HwGetToneAnalyzeAtRcvFskInfo(uint32_t board, int32_t* value) {
  return WithBoard(board, [&](Board& b) {
    // The level, and whether the board analyses tones on the play energy while it receives FSK.
    Put(value, ValueOr(b, -1, "HwGetToneAnalyzeAtRcvFskInfo", 0));
    return static_cast<int32_t>(ValueOr(b, -1, "HwGetToneAnalyzeAtRcvFskInfo:flag", 0));
  });
}

int32_t HwSetRecMixer(uint32_t board, int32_t ch, int32_t enable, int32_t volume) {
  return WithBoard(board, [&](Board& b) {
    StoreValue(b, ch, "HwGetRecMixer", enable);
    StoreValue(b, ch, "HwGetRecMixer:volume", volume);
    return 1;
  });
}

int32_t HwGetRecMixer(uint32_t board, int32_t ch, int32_t* value) {
  return WithBoard(board, [&](Board& b) {
    Put(value, ValueOr(b, ch, "HwGetRecMixer", 0));
    return 1;
  });
}

int32_t HwSetDTRCMixerVolume(uint32_t board, int32_t ch, int32_t mode, int32_t volume1, int32_t volume2) {
  return WithBoard(board, [&](Board& b) {
    StoreValue(b, ch, "HwGetDTRCMixerVolume:" + std::to_string(mode) + ":1", volume1);
    StoreValue(b, ch, "HwGetDTRCMixerVolume:" + std::to_string(mode) + ":2", volume2);
    return 1;
  });
}

int32_t HwGetDTRCMixerVolume(uint32_t board, int32_t ch, int32_t mode, int32_t* volume1, int32_t* volume2) {
  return WithBoard(board, [&](Board& b) {
    Put(volume1, ValueOr(b, ch, "HwGetDTRCMixerVolume:" + std::to_string(mode) + ":1", 0));
    Put(volume2, ValueOr(b, ch, "HwGetDTRCMixerVolume:" + std::to_string(mode) + ":2", 0));
    return 1;
  });
}

int32_t HwSetDTMFStopPlayCharSet(uint32_t board, int32_t ch, const char* chars) {
  return SetChars(board, ch, chars, true);
}
int32_t HwGetDTMFStopPlayCharSet(uint32_t board, int32_t ch, char* chars) { return GetChars(board, ch, chars, true); }
int32_t HwSetDTMFStopRecCharSet(uint32_t board, int32_t ch, const char* chars) {
  return SetChars(board, ch, chars, false);
}
int32_t HwGetDTMFStopRecCharSet(uint32_t board, int32_t ch, char* chars) { return GetChars(board, ch, chars, false); }

}  // namespace hand
}  // namespace sim
