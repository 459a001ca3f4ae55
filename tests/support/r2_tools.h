// The R2 tone pairs a line carried, named by sox alone: each of the six
// frequencies of a group through a 60-Hz wide band-pass (sox's sinc), the
// RMS of each stretch of the filtered audio, and the signal whose two
// frequencies stand out. The frequencies and the code of signals 1..15 are
// the signalling system's, written out here.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vxqtest {

inline constexpr int kR2ForwardHz[6] = {1380, 1500, 1620, 1740, 1860, 1980};
inline constexpr int kR2BackwardHz[6] = {1140, 1020, 900, 780, 660, 540};

// The two frequencies (Hz) of signal 1..15 of a group.
std::pair<int, int> R2Pair(bool forward, int signal);

struct Stretch {
  size_t start = 0;  // sample offset
  size_t length = 0;
};

// For each stretch, the RMS (16-bit scale) in each of the group's six bands,
// as sox's band-pass leaves the audio; empty when sox fails. dir holds the
// files the tools exchange.
std::vector<std::vector<double>> R2BandLevels(const std::string& dir, const std::vector<int16_t>& samples,
                                              bool forward, const std::vector<Stretch>& stretches);

// The signal whose two bands stand out of a group's six levels (both
// within 3 dB of each other and 20 dB above every other band, and above
// floor), else 0.
int NameR2Signal(const std::vector<double>& levels, double floor = 300);

// Two sines of f1 and f2 Hz summed, ms long, as sox makes them (each about
// 0.25 RMS of full scale).
std::vector<int16_t> SoxPair(const std::string& dir, int f1, int f2, int ms);

// The stretches where the audio's 8-ms power stays at or above level.
std::vector<Stretch> SoundingStretches(const std::vector<int16_t>& samples, double rms_level = 500);

// The signal sox names (NameR2Signal) in each sounding stretch of the audio,
// in order; one 0 for each stretch sox gave no levels for.
std::vector<int> NameR2Signals(const std::string& dir, const std::vector<int16_t>& samples, bool forward);

}  // namespace vxqtest
