#include "tests/support/r2_tools.h"

#include <algorithm>
#include <cmath>

#include "tests/support/media_tools.h"

namespace vxqtest {

namespace {

// Signal n is the pair (f[a], f[b]) of the group's six frequencies.
constexpr int kPairs[15][2] = {{0, 1}, {0, 2}, {1, 2}, {0, 3}, {1, 3}, {2, 3}, {0, 4}, {1, 4},
                               {2, 4}, {3, 4}, {0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}};

const int* Freqs(bool forward) { return forward ? kR2ForwardHz : kR2BackwardHz; }

double RmsOf(const std::vector<int16_t>& s, const Stretch& r) {
  if (r.length == 0 || r.start >= s.size()) return 0;
  const size_t end = std::min(s.size(), r.start + r.length);
  double sum = 0;
  for (size_t i = r.start; i < end; ++i) sum += double(s[i]) * s[i];
  return std::sqrt(sum / double(end - r.start));
}

}  // namespace

std::pair<int, int> R2Pair(bool forward, int signal) {
  if (signal < 1 || signal > 15) return {0, 0};
  const int* f = Freqs(forward);
  return {f[kPairs[signal - 1][0]], f[kPairs[signal - 1][1]]};
}

std::vector<std::vector<double>> R2BandLevels(const std::string& dir, const std::vector<int16_t>& samples,
                                              bool forward, const std::vector<Stretch>& stretches) {
  const std::string in = dir + "/r2_line.raw";
  const std::string out = dir + "/r2_band.raw";
  WriteBytes(in, BytesOfS16(samples));
  std::vector<std::vector<double>> levels(stretches.size(), std::vector<double>(6, 0));
  const int* f = Freqs(forward);
  for (int band = 0; band < 6; ++band) {
    const std::string raw = "-t raw -r 8000 -e signed -b 16 -c 1 ";
    if (RunTool("sox " + raw + Quoted(in) + " " + raw + Quoted(out) + " sinc " + std::to_string(f[band] - 30) + "-" +
                std::to_string(f[band] + 30))
            .status != 0) {
      return {};
    }
    const std::vector<int16_t> filtered = S16Of(ReadBytes(out));
    for (size_t i = 0; i < stretches.size(); ++i) levels[i][size_t(band)] = RmsOf(filtered, stretches[i]);
  }
  return levels;
}

int NameR2Signal(const std::vector<double>& levels, double floor) {
  if (levels.size() != 6) return 0;
  int order[6] = {0, 1, 2, 3, 4, 5};
  std::sort(order, order + 6, [&](int a, int b) { return levels[size_t(a)] > levels[size_t(b)]; });
  const double first = levels[size_t(order[0])], second = levels[size_t(order[1])], third = levels[size_t(order[2])];
  if (second < floor || first > second * std::pow(10.0, 3.0 / 20) || third * 10 > second) return 0;
  const int lo = std::min(order[0], order[1]), hi = std::max(order[0], order[1]);
  for (int n = 1; n <= 15; ++n) {
    if (kPairs[n - 1][0] == lo && kPairs[n - 1][1] == hi) return n;
  }
  return 0;
}

std::vector<int16_t> SoxPair(const std::string& dir, int f1, int f2, int ms) {
  const std::string out = dir + "/r2_pair.raw";
  if (RunTool("sox -n -r 8000 -c 1 -e signed -b 16 -t raw " + Quoted(out) + " synth " + std::to_string(ms / 1000.0) +
              " sine " + std::to_string(f1) + " sine " + std::to_string(f2) + " remix 1,2")
          .status != 0) {
    return {};
  }
  return S16Of(ReadBytes(out));
}

std::vector<Stretch> SoundingStretches(const std::vector<int16_t>& samples, double rms_level) {
  std::vector<Stretch> out;
  bool loud = false;
  for (size_t at = 0; at + 64 <= samples.size(); at += 64) {
    const bool now = RmsOf(samples, {at, 64}) >= rms_level;
    if (now && !loud) out.push_back({at, 0});
    if (now) out.back().length += 64;
    loud = now;
  }
  return out;
}

std::vector<int> NameR2Signals(const std::string& dir, const std::vector<int16_t>& samples, bool forward) {
  const std::vector<Stretch> tones = SoundingStretches(samples);
  const std::vector<std::vector<double>> levels = R2BandLevels(dir, samples, forward, tones);
  std::vector<int> named(tones.size(), 0);
  for (size_t i = 0; i < levels.size() && i < named.size(); ++i) named[i] = NameR2Signal(levels[i]);
  return named;
}

}  // namespace vxqtest
