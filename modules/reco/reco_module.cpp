// The speech-recognition module over Debian's pocketsphinx: each channel
// that recognises gets a decoder and a worker thread of its own; the driver
// hands in 8-kHz G.711, which is decoded to linear, resampled to the
// model's 16 kHz by libsamplerate and decoded against a JSGF grammar. The
// driver's calls only copy data and read results: decoding never runs on
// the driver's threads. Settings: see the README ("Speech recognition").
#include <dlfcn.h>
#include <pocketsphinx.h>
#include <samplerate.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "modules/contract/reco_contract.h"

#define RECO_API extern "C" __attribute__((visibility("default")))

namespace {

constexpr int kMaxHypotheses = 3;
constexpr size_t kFirstSize = 200, kOtherSize = 100;

struct Settings {
  std::string modelDir = "/usr/share/pocketsphinx/model/en-us/en-us";
  std::string dictionary = "/usr/share/pocketsphinx/model/en-us/cmudict-en-us.dict";
  int voiceFormat = 1;  // 0 A-law, 1 u-law, as the driver's voiceFormat
  std::map<int, std::string> grammars;
};

std::mutex g_mu;  // the settings, the channel map and the last error
Settings g_settings;
bool g_settingsRead = false;
std::string g_error;
std::atomic<int32_t> g_silenceMs{0};
std::atomic<int32_t> g_floor{0};
std::atomic<int32_t> g_hypotheses{kMaxHypotheses};
std::atomic<int32_t> g_waitMs{5000};

std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

// The settings file: VXQ_RECO_SETTINGS, else "vxqreco.ini" beside the module.
std::string SettingsPath() {
  if (const char* env = std::getenv("VXQ_RECO_SETTINGS"); env != nullptr && env[0] != 0) return env;
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&SettingsPath), &info) != 0 && info.dli_fname != nullptr) {
    std::string self = info.dli_fname;
    const size_t slash = self.rfind('/');
    if (slash != std::string::npos) return self.substr(0, slash + 1) + "vxqreco.ini";
  }
  return "vxqreco.ini";
}

// Under g_mu.
void ReadSettings() {
  if (g_settingsRead) return;
  g_settingsRead = true;
  std::ifstream in(SettingsPath());
  std::string line, section;
  while (std::getline(in, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line.front() == '[' && line.back() == ']') {
      section = line.substr(1, line.size() - 2);
      continue;
    }
    const size_t eq = line.find('=');
    if (section != "Reco" || eq == std::string::npos) continue;
    const std::string key = Trim(line.substr(0, eq)), value = Trim(line.substr(eq + 1));
    if (key == "ModelDir") {
      g_settings.modelDir = value;
    } else if (key == "Dictionary") {
      g_settings.dictionary = value;
    } else if (key == "VoiceFormat") {
      g_settings.voiceFormat = value == "0" ? 0 : 1;
    } else if (key.rfind("Grammar", 0) == 0 && key.size() > 7) {
      char* end = nullptr;
      const long n = std::strtol(key.c_str() + 7, &end, 10);
      if (end != nullptr && *end == 0 && n >= 0 && n < 1000000) g_settings.grammars[int(n)] = value;
    }
  }
}

int16_t UlawToLinear(uint8_t c) {
  c = uint8_t(~c);
  const int t = (((c & 0x0F) << 3) + 0x84) << ((c & 0x70) >> 4);
  return int16_t((c & 0x80) != 0 ? 0x84 - t : t - 0x84);
}

int16_t AlawToLinear(uint8_t c) {
  c ^= 0x55;
  int t = (c & 0x0F) << 4;
  const int seg = (c & 0x70) >> 4;
  if (seg == 0) {
    t += 8;
  } else {
    t = (t + 0x108) << (seg - 1);
  }
  return int16_t((c & 0x80) != 0 ? t : -t);
}

struct Result {
  uint8_t code = 255;
  std::vector<std::string> texts;
  std::vector<int32_t> confidences;
};

// One channel's recogniser: its worker decodes what SendData queued.
class Channel {
 public:
  explicit Channel(int32_t ch) : ch_(ch) { worker_ = std::thread([this] { Run(); }); }
  ~Channel() {
    {
      std::lock_guard<std::mutex> lk(mu_);
      stop_ = true;
    }
    cv_.notify_all();
    worker_.join();
    if (src_ != nullptr) src_delete(src_);
    if (ps_ != nullptr) ps_free(ps_);
  }

  void Start(int32_t bytes, int32_t grammar) {
    std::lock_guard<std::mutex> lk(mu_);
    ++generation_;
    limit_ = bytes > 0 ? uint64_t(bytes) : 0;
    grammar_ = grammar;
    pending_.clear();
    fed_ = queued_ = 0;
    heard_ = speechEnded_ = false;
    result_ = Result{};
    result_.code = RECO_RUNNING;
    running_ = true;
    lastData_ = std::chrono::steady_clock::now();
    cv_.notify_all();
  }

  int32_t Send(const uint8_t* data, int32_t length) {
    std::lock_guard<std::mutex> lk(mu_);
    if (!running_ || speechEnded_ || data == nullptr || length < 0) return -1;
    pending_.insert(pending_.end(), data, data + length);
    queued_ += uint64_t(length);
    lastData_ = std::chrono::steady_clock::now();
    cv_.notify_all();
    return queued_ >= limit_ ? -1 : 0;
  }

  Result Status() {
    std::lock_guard<std::mutex> lk(mu_);
    return result_;
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lk(mu_);
    for (;;) {
      const auto wait = std::chrono::milliseconds(std::max<int32_t>(g_waitMs.load(), 1));
      cv_.wait_for(lk, wait, [&] { return stop_ || (running_ && !pending_.empty()); });
      if (stop_) return;
      if (!running_) continue;
      const uint64_t gen = generation_;
      if (pending_.empty()) {
        // No data for the wait: what was fed is all there is.
        if (std::chrono::steady_clock::now() - lastData_ >= wait) Finish(lk, gen);
        continue;
      }
      std::vector<uint8_t> piece;
      piece.swap(pending_);
      const int32_t grammar = grammar_;
      const bool first = !uttStarted_ || uttGeneration_ != gen;
      lk.unlock();
      const bool ok = Decode(piece, grammar, first, gen);
      lk.lock();
      if (gen != generation_) continue;  // started again meanwhile
      if (!ok) {
        result_ = Result{};
        result_.code = RECO_ENGINE_ERROR;
        running_ = false;
        continue;
      }
      fed_ += piece.size();
      if (fed_ >= limit_ || speechEnded_) Finish(lk, gen);
    }
  }

  // Without the channel lock (the decoder is the worker's alone).
  bool Decode(const std::vector<uint8_t>& piece, int32_t grammar, bool first, uint64_t gen) {
    if (first) {
      if (!Prepare(grammar)) return false;
      if (ps_start_utt(ps_) < 0) return false;
      src_reset(src_);
      uttStarted_ = true;
      uttGeneration_ = gen;
      silentBytes_ = 0;
    }
    const bool alaw = voiceFormat_ == 0;
    std::vector<float> in(piece.size());
    for (size_t i = 0; i < piece.size(); ++i) {
      in[i] = float(alaw ? AlawToLinear(piece[i]) : UlawToLinear(piece[i])) / 32768.0f;
    }
    Feed(in, false);
    // The end of speech: speech heard, then the configured silence.
    const int32_t silence = g_silenceMs.load();
    if (silence > 0) {
      const bool inSpeech = ps_get_in_speech(ps_) != 0;
      std::lock_guard<std::mutex> lk(mu_);
      if (inSpeech) {
        heard_ = true;
        silentBytes_ = 0;
      } else if (heard_) {
        silentBytes_ += piece.size();
        if (silentBytes_ >= uint64_t(silence) * 8) speechEnded_ = true;
      }
    }
    return true;
  }

  void Feed(const std::vector<float>& in, bool last) {
    std::vector<float> out(in.size() * 2 + 256);
    SRC_DATA d{};
    d.data_in = in.data();
    d.input_frames = long(in.size());
    d.src_ratio = 2.0;
    d.end_of_input = last ? 1 : 0;
    for (;;) {
      d.data_out = out.data();
      d.output_frames = long(out.size());
      if (src_process(src_, &d) != 0) return;
      if (d.output_frames_gen > 0) {
        std::vector<int16_t> pcm(size_t(d.output_frames_gen));
        for (size_t i = 0; i < pcm.size(); ++i) {
          pcm[i] = int16_t(std::lround(std::clamp(out[i] * 32768.0f, -32768.0f, 32767.0f)));
        }
        ps_process_raw(ps_, pcm.data(), pcm.size(), FALSE, FALSE);
      }
      d.data_in += d.input_frames_used;
      d.input_frames -= d.input_frames_used;
      if (d.input_frames <= 0 && (!last || d.output_frames_gen == 0)) return;
    }
  }

  // The decoder with the grammar as its search.
  bool Prepare(int32_t grammar) {
    Settings s;
    {
      std::lock_guard<std::mutex> lk(g_mu);
      ReadSettings();
      s = g_settings;
    }
    voiceFormat_ = s.voiceFormat;
    const auto g = s.grammars.find(grammar);
    if (g == s.grammars.end()) return Error("no grammar " + std::to_string(grammar) + " in the settings");
    const std::string name = "g" + std::to_string(grammar);
    if (ps_ == nullptr) {
      cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", s.modelDir.c_str(), "-dict",
                                     s.dictionary.c_str(), "-samprate", "16000", "-logfn", "/dev/null", nullptr);
      if (config == nullptr) return Error("the model settings are refused");
      ps_ = ps_init(config);
      cmd_ln_free_r(config);
      if (ps_ == nullptr) return Error("the decoder cannot start on " + s.modelDir);
      int err = 0;
      src_ = src_new(SRC_SINC_FASTEST, 1, &err);
      if (src_ == nullptr) return Error("no resampler");
    }
    if (loaded_.count(grammar) == 0) {
      if (ps_set_jsgf_file(ps_, name.c_str(), g->second.c_str()) != 0) return Error("grammar " + g->second);
      loaded_[grammar] = true;
    }
    if (ps_set_search(ps_, name.c_str()) != 0) return Error("grammar " + g->second);
    return true;
  }

  bool Error(const std::string& text) {
    std::lock_guard<std::mutex> lk(g_mu);
    g_error = text;
    return false;
  }

  // Under the channel lock: the utterance ends and its result is kept.
  void Finish(std::unique_lock<std::mutex>& lk, uint64_t gen) {
    running_ = false;
    if (!uttStarted_ || uttGeneration_ != gen) {
      result_ = Result{};
      result_.code = RECO_NOTHING;
      return;
    }
    lk.unlock();
    Feed({}, true);
    ps_end_utt(ps_);
    uttStarted_ = false;
    Result r;
    int32_t score = 0;
    const char* hyp = ps_get_hyp(ps_, &score);
    const int32_t confidence =
        int32_t(std::lround(std::clamp(logmath_exp(ps_get_logmath(ps_), ps_get_prob(ps_)) * 100.0, 0.0, 100.0)));
    const int32_t keep = std::clamp(g_hypotheses.load(), 1, kMaxHypotheses);
    if (hyp != nullptr && hyp[0] != 0 && confidence >= g_floor.load()) {
      r.texts.push_back(hyp);
      r.confidences.push_back(confidence);
      ps_nbest_t* nb = ps_nbest(ps_);
      for (int i = 0; nb != nullptr && i < 20 && int32_t(r.texts.size()) < keep; ++i) {
        int32_t s = 0;
        const char* h = ps_nbest_hyp(nb, &s);
        if (h != nullptr && h[0] != 0 && std::find(r.texts.begin(), r.texts.end(), h) == r.texts.end()) {
          r.texts.push_back(h);
          r.confidences.push_back(std::min(confidence, int32_t(std::max(0.0, 100.0 + double(s - score) / 1000.0))));
        }
        nb = ps_nbest_next(nb);
      }
      if (nb != nullptr) ps_nbest_free(nb);
      r.code = RECO_RECOGNISED;
    } else {
      r.code = RECO_NOTHING;
    }
    lk.lock();
    if (gen == generation_) result_ = r;
  }

  const int32_t ch_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::thread worker_;
  bool stop_ = false;
  bool running_ = false;
  uint64_t generation_ = 0;
  uint64_t limit_ = 0, fed_ = 0, queued_ = 0;
  int32_t grammar_ = 0;
  std::vector<uint8_t> pending_;
  std::chrono::steady_clock::time_point lastData_{};
  bool heard_ = false, speechEnded_ = false;
  Result result_;
  // The worker's own.
  ps_decoder_t* ps_ = nullptr;
  SRC_STATE* src_ = nullptr;
  std::map<int32_t, bool> loaded_;
  bool uttStarted_ = false;
  uint64_t uttGeneration_ = 0;
  uint64_t silentBytes_ = 0;
  int voiceFormat_ = 1;
};

std::map<int32_t, std::unique_ptr<Channel>> g_channels;

Channel* Find(int32_t ch, bool make) {
  std::lock_guard<std::mutex> lk(g_mu);
  auto it = g_channels.find(ch);
  if (it != g_channels.end()) return it->second.get();
  if (!make || ch < 0) return nullptr;
  return (g_channels[ch] = std::make_unique<Channel>(ch)).get();
}

void CopyOut(char* to, size_t size, const std::string& text) {
  if (to == nullptr) return;
  std::snprintf(to, size, "%s", text.c_str());
}

}  // namespace

RECO_API void StartSendData(int32_t ch, int32_t bytes, int32_t grammar) {
  if (Channel* c = Find(ch, true)) c->Start(bytes, grammar);
}

RECO_API int32_t SendData(const uint8_t* data, int32_t length, int32_t ch) {
  Channel* c = Find(ch, false);
  return c != nullptr ? c->Send(data, length) : -1;
}

RECO_API uint8_t GetStatus(char* first, int32_t ch, char* third, char* second) {
  Channel* c = Find(ch, false);
  if (c == nullptr) return RECO_ENGINE_ERROR;
  const Result r = c->Status();
  if (r.code == RECO_RUNNING) return RECO_RUNNING;
  CopyOut(first, kFirstSize, r.texts.size() > 0 ? r.texts[0] : "");
  CopyOut(second, kOtherSize, r.texts.size() > 1 ? r.texts[1] : "");
  CopyOut(third, kOtherSize, r.texts.size() > 2 ? r.texts[2] : "");
  return r.code;
}

RECO_API int32_t GetRcount(int32_t ch) {
  Channel* c = Find(ch, false);
  return c != nullptr ? int32_t(c->Status().texts.size()) : 0;
}

RECO_API int32_t GetSens(int32_t ch) {
  Channel* c = Find(ch, false);
  if (c == nullptr) return 0;
  const Result r = c->Status();
  return r.confidences.empty() ? 0 : r.confidences[0];
}

RECO_API int32_t GetNStatus(int32_t n, char* text, int32_t ch, int32_t size, int32_t* confidence) {
  Channel* c = Find(ch, false);
  if (c == nullptr || n < 0) return 0;
  const Result r = c->Status();
  if (size_t(n) >= r.texts.size()) return 0;
  if (text != nullptr && size > 0) std::snprintf(text, size_t(size), "%s", r.texts[size_t(n)].c_str());
  if (confidence != nullptr) *confidence = r.confidences[size_t(n)];
  return 1;
}

RECO_API const char* GetError(void) {
  static thread_local std::string copy;
  std::lock_guard<std::mutex> lk(g_mu);
  copy = g_error;
  return copy.c_str();
}

RECO_API void ShutDown(void) {
  std::map<int32_t, std::unique_ptr<Channel>> gone;
  {
    std::lock_guard<std::mutex> lk(g_mu);
    gone.swap(g_channels);
    g_settingsRead = false;
    g_settings = Settings{};
  }
  gone.clear();  // each worker stops and its decoder goes
}

RECO_API int32_t SetS(int32_t ms) {
  if (ms < 0 || ms > 60000) return -1;
  g_silenceMs.store(ms);
  return 0;
}

RECO_API int32_t SetRecoPara(int32_t floor, int32_t hypotheses, int32_t reserved) {
  if (floor < 0 || floor > 100 || hypotheses < 1 || hypotheses > kMaxHypotheses || reserved != 0) return -1;
  g_floor.store(floor);
  g_hypotheses.store(hypotheses);
  return 0;
}

RECO_API int32_t SetRecoWait(int32_t ms, int32_t reserved) {
  if (ms < 1 || ms > 600000 || reserved != 0) return -1;
  g_waitMs.store(ms);
  return 0;
}
