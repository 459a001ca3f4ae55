// Line audio the tests did not write: words and greetings spoken by
// espeak-ng and tones and silences made by sox, as 8-kHz 16-bit samples.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vxqtest {

using Samples = std::vector<int16_t>;

// espeak-ng's speech of the text, resampled by sox to the line's rate;
// dir holds the working files. Empty when a tool failed.
Samples Speak(const std::string& dir, const std::string& text);
// sox's output of the effect chain ("synth 1 sine 1000 vol 0.3").
Samples SoxSynth(const std::string& dir, const std::string& synth);
Samples Silence(uint32_t ms);
// The parts one after the other.
Samples Joined(const std::vector<Samples>& parts);
// ms of line audio in n samples.
inline uint32_t MsOf(size_t n) { return uint32_t(n / 8); }

}  // namespace vxqtest
