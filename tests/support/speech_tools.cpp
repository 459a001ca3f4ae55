#include "tests/support/speech_tools.h"

#include <cstdio>

#include "tests/support/media_tools.h"

namespace vxqtest {

namespace {

constexpr char kLineRaw[] = " -r 8000 -c 1 -b 16 -e signed-integer -t raw ";

}  // namespace

Samples Speak(const std::string& dir, const std::string& text) {
  const std::string wav = dir + "/spoken.wav";
  const std::string raw = dir + "/spoken.raw";
  std::remove(raw.c_str());
  if (RunTool("espeak-ng -w " + Quoted(wav) + " " + Quoted(text)).status != 0) return {};
  if (RunTool("sox " + Quoted(wav) + kLineRaw + Quoted(raw)).status != 0) return {};
  return S16Of(ReadBytes(raw));
}

Samples SoxSynth(const std::string& dir, const std::string& synth) {
  const std::string raw = dir + "/synth.raw";
  std::remove(raw.c_str());
  if (RunTool(std::string("sox -n") + kLineRaw + Quoted(raw) + " " + synth).status != 0) return {};
  return S16Of(ReadBytes(raw));
}

Samples Silence(uint32_t ms) { return Samples(size_t(ms) * 8, 0); }

Samples Joined(const std::vector<Samples>& parts) {
  Samples all;
  for (const Samples& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

}  // namespace vxqtest
