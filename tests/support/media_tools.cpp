#include "tests/support/media_tools.h"

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace vxqtest {

ToolRun RunTool(const std::string& command) {
  ToolRun run;
  FILE* p = popen((command + " 2>/dev/null").c_str(), "r");
  if (p == nullptr) return run;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) run.out.append(buf, n);
  const int status = pclose(p);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

bool ToolOnPath(const std::string& tool) { return RunTool("command -v " + tool + " >/dev/null").status == 0; }

std::string Quoted(const std::string& path) {
  std::string q = "'";
  for (char c : path) {
    if (c == '\'') {
      q += "'\\''";
    } else {
      q += c;
    }
  }
  return q + "'";
}

Bytes ReadBytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

size_t FramesWithSilenceBetween(const Bytes& heard, const Bytes& spoken, size_t frame) {
  const size_t missing = heard.size() + 1;
  if (frame == 0 || spoken.empty() || spoken.size() % frame != 0) return missing;
  auto frameAt = [&](size_t pos, size_t f) {
    return pos + frame <= heard.size() && std::equal(spoken.begin() + std::ptrdiff_t(f * frame),
                                                     spoken.begin() + std::ptrdiff_t((f + 1) * frame),
                                                     heard.begin() + std::ptrdiff_t(pos));
  };
  const auto first = std::search(heard.begin(), heard.end(), spoken.begin(), spoken.begin() + std::ptrdiff_t(frame));
  if (first == heard.end()) return missing;
  size_t pos = size_t(first - heard.begin()) + frame;
  for (size_t f = 1; f < spoken.size() / frame; ++f) {
    size_t q = pos;
    while (!frameAt(q, f) && q < heard.size() && (heard[q] == 0xD5 || heard[q] == 0x55)) ++q;
    if (!frameAt(q, f)) return missing;
    pos = q + frame;
  }
  return pos;
}

Bytes SoxAlawSweep(const std::string& wav, const std::string& raw, double seconds) {
  char length[32];
  std::snprintf(length, sizeof length, "%g", seconds);
  if (RunTool("sox -n -r 8000 -c 1 -e a-law " + Quoted(wav) + " synth " + length + " sine 300-900").status != 0 ||
      RunTool("sox " + Quoted(wav) + " -t raw " + Quoted(raw)).status != 0) {
    return {};
  }
  return ReadBytes(raw);
}

void WriteBytes(const std::string& file, const Bytes& bytes) {
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<int16_t> S16Of(const Bytes& bytes) {
  std::vector<int16_t> s(bytes.size() / 2);
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  return s;
}

Bytes BytesOfS16(const std::vector<int16_t>& samples) {
  Bytes b(samples.size() * 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    b[2 * i] = static_cast<uint8_t>(samples[i]);
    b[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(samples[i]) >> 8);
  }
  return b;
}

std::vector<int16_t> Sine(double freq, double peak, size_t n) {
  std::vector<int16_t> s(n);
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<int16_t>(std::lround(peak * std::sin(2 * M_PI * freq * i / 8000.0)));
  return s;
}

double SnrDb(const std::vector<int16_t>& ref, const std::vector<int16_t>& test) {
  const size_t n = std::min(ref.size(), test.size());
  double sig = 0, noise = 0;
  for (size_t i = 0; i < n; ++i) {
    sig += double(ref[i]) * ref[i];
    const double d = double(ref[i]) - test[i];
    noise += d * d;
  }
  if (noise == 0) return 200;
  return 10 * std::log10(sig / noise);
}

std::vector<int16_t> DcBlocked(const std::vector<int16_t>& s) {
  std::vector<int16_t> out(s.size());
  double y = 0, x1 = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    y = s[i] - x1 + 0.99 * y;
    x1 = s[i];
    out[i] = static_cast<int16_t>(std::lround(std::clamp(y, -32768.0, 32767.0)));
  }
  return out;
}

double Rms(const std::vector<int16_t>& s) {
  double e = 0;
  for (int16_t v : s) e += double(v) * v;
  return s.empty() ? 0 : std::sqrt(e / double(s.size()));
}

}  // namespace vxqtest
