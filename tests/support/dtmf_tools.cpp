#include "tests/support/dtmf_tools.h"

#include <cmath>

#include "tests/support/media_tools.h"

namespace vxqtest {

namespace {

// The DTMF pairs, row by row ('1' 697/1209 ...).
bool DtmfPair(char c, int* low, int* high) {
  static const char kKeys[] = "123A456B789C*0#D";
  static const int kLow[] = {697, 770, 852, 941};
  static const int kHigh[] = {1209, 1336, 1477, 1633};
  for (int i = 0; i < 16; ++i) {
    if (kKeys[i] == c) {
      *low = kLow[i / 4];
      *high = kHigh[i % 4];
      return true;
    }
  }
  return false;
}

std::vector<int16_t> SoxSamples(const std::string& dir, const std::string& synth) {
  const std::string out = dir + "/sox_synth.raw";
  if (RunTool("sox -n -r 8000 -c 1 -e signed -b 16 -t raw " + Quoted(out) + " " + synth).status != 0) return {};
  return S16Of(ReadBytes(out));
}

}  // namespace

std::string DecodeDtmf(const std::string& dir, const std::vector<int16_t>& samples) {
  const std::string in = dir + "/line_8k.raw";
  const std::string out = dir + "/line_22k.raw";
  // Silence around the audio, so the decoder sees the first and last digit end.
  std::vector<int16_t> padded(800, 0);
  padded.insert(padded.end(), samples.begin(), samples.end());
  padded.insert(padded.end(), 800, 0);
  WriteBytes(in, BytesOfS16(padded));
  if (RunTool("sox -t raw -r 8000 -e signed -b 16 -c 1 " + Quoted(in) + " -t raw -r 22050 -e signed -b 16 -c 1 " +
              Quoted(out))
          .status != 0)
    return "sox failed";
  const ToolRun run = RunTool("multimon-ng -q -c -a DTMF -t raw " + Quoted(out));
  if (run.status != 0) return "multimon-ng failed";
  std::string digits;
  for (size_t at = run.out.find("DTMF: "); at != std::string::npos; at = run.out.find("DTMF: ", at + 1)) {
    if (at + 6 < run.out.size()) digits += run.out[at + 6];
  }
  return digits;
}

std::vector<int16_t> SinkSamples(HwSimClient& sim, const std::string& dir, int32_t board, int32_t ch,
                                 uint64_t from) {
  const uint64_t length = sim.SimSinkLength(board, ch);
  Bytes bytes;
  for (uint64_t at = from; at < length;) {
    uint8_t buf[65536];
    const uint32_t n = sim.SimSinkRead(board, ch, at, buf, sizeof buf);
    if (n == 0) break;
    bytes.insert(bytes.end(), buf, buf + n);
    at += n;
  }
  const int32_t codec = sim.SimSinkCodecAt(board, ch, from);
  const std::string kind = codec == 7 ? "ul" : "al";
  const std::string in = dir + "/sink." + kind;
  const std::string out = dir + "/sink.raw";
  WriteBytes(in, bytes);
  if (RunTool("sox -t " + kind + " -r 8000 -c 1 " + Quoted(in) + " -t raw -e signed -b 16 " + Quoted(out)).status != 0)
    return {};
  return S16Of(ReadBytes(out));
}

std::string SinkDigits(HwSimClient& sim, const std::string& dir, int32_t board, int32_t ch, uint64_t from) {
  return DecodeDtmf(dir, SinkSamples(sim, dir, board, ch, from));
}

std::vector<int16_t> LineOutSamples(HwSimClient& sim, int32_t board, int32_t ch, uint64_t from) {
  std::vector<int16_t> out;
  const uint64_t length = sim.SimLineOutLength(board, ch);
  for (uint64_t at = from; at < length;) {
    int16_t buf[16384];
    const uint32_t n = sim.SimLineOutRead(board, ch, at, buf, 16384);
    if (n == 0) break;
    out.insert(out.end(), buf, buf + n);
    at += n;
  }
  return out;
}

std::vector<int16_t> SoxDtmf(const std::string& dir, const std::string& digits, int on_ms, int off_ms) {
  std::vector<int16_t> out;
  for (char c : digits) {
    int low, high;
    if (!DtmfPair(c, &low, &high)) continue;
    const std::vector<int16_t> tone = SoxTones(dir, low, high, on_ms);
    out.insert(out.end(), tone.begin(), tone.end());
    out.insert(out.end(), size_t(off_ms) * 8, 0);
  }
  return out;
}

std::vector<int16_t> SoxTones(const std::string& dir, int f1, int f2, int ms) {
  const std::string seconds = std::to_string(ms / 1000.0);
  std::string synth = "synth " + seconds + " sine " + std::to_string(f1);
  if (f2 != 0) synth += " sine " + std::to_string(f2);
  // Each sine about -10 dBm0 on the 16-bit scale.
  return SoxSamples(dir, synth + " channels 1 vol 0.3");
}

std::string AskedDigits(HwSimClient& sim, int32_t board, int32_t ch, uint32_t from) {
  static const char kIds[] = "0123456789ABCD*#";
  std::string digits;
  const uint32_t n = sim.SimCmdCount(19, board, ch);
  for (uint32_t i = from; i < n; ++i) {
    SimCmdRecord rec{};
    if (sim.SimGetCmd(19, board, ch, int32_t(i), &rec) == 1 && rec.stored >= 1) {
      digits += rec.data[0] < 16 ? kIds[rec.data[0]] : '?';
    }
  }
  return digits;
}

double BandRms(const std::string& dir, const std::vector<int16_t>& samples, int freq) {
  const std::string in = dir + "/band.raw";
  WriteBytes(in, BytesOfS16(samples));
  // sox writes its statistics to standard error.
  const ToolRun run = RunTool("{ sox -t raw -r 8000 -e signed -b 16 -c 1 " + Quoted(in) + " -n sinc " +
                              std::to_string(freq - 30) + "-" + std::to_string(freq + 30) + " stats 2>&1; }");
  const size_t at = run.out.find("RMS lev dB");
  if (at == std::string::npos) return -1;
  const size_t number = run.out.find_first_of("-0123456789", at + 10);
  if (number == std::string::npos) return -1;
  return 32768.0 * std::pow(10.0, std::stod(run.out.substr(number)) / 20.0);
}

std::vector<size_t> BurstStarts(const std::vector<int16_t>& samples, double rms_level) {
  std::vector<size_t> starts;
  bool loud = false;
  for (size_t at = 0; at + 64 <= samples.size(); at += 64) {
    double sum = 0;
    for (size_t i = at; i < at + 64; ++i) sum += double(samples[i]) * samples[i];
    const bool now = std::sqrt(sum / 64) >= rms_level;
    if (now && !loud) starts.push_back(at);
    loud = now;
  }
  return starts;
}

}  // namespace vxqtest
