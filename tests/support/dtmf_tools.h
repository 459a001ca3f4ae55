// What a line carried, read back through independent tools: DTMF digits
// decoded by multimon-ng from the simulator's line sink or line-out (the
// audio resampled to 22050 Hz with sox first), DTMF audio made by sox for
// the simulator's detectors, and the digits the driver asked the board to
// send (command 19).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/hwsim_client.h"

namespace vxqtest {

// The digits multimon-ng hears in 8-kHz samples; dir is a folder for the
// files the tools exchange.
std::string DecodeDtmf(const std::string& dir, const std::vector<int16_t>& samples);
// The channel's line sink from byte from on as 8-kHz samples (the sink's
// A-law or u-law decoded by sox), and what multimon-ng hears in it.
std::vector<int16_t> SinkSamples(HwSimClient& sim, const std::string& dir, int32_t board, int32_t ch,
                                 uint64_t from = 0);
std::string SinkDigits(HwSimClient& sim, const std::string& dir, int32_t board, int32_t ch, uint64_t from = 0);
// The line-out capture from sample from on.
std::vector<int16_t> LineOutSamples(HwSimClient& sim, int32_t board, int32_t ch, uint64_t from = 0);

// DTMF digits as sox makes them: each on_ms of the two sines at about -10
// dBm0 a tone, then off_ms of silence.
std::vector<int16_t> SoxDtmf(const std::string& dir, const std::string& digits, int on_ms, int off_ms);
// Two sines (f2 0: one) for ms milliseconds, by sox.
std::vector<int16_t> SoxTones(const std::string& dir, int f1, int f2, int ms);

// The characters of the channel's commands 19 from the nth on, mapped back
// from their table ids ('0'..'9', 'A'..'D', '*', '#').
std::string AskedDigits(HwSimClient& sim, int32_t board, int32_t ch, uint32_t from = 0);

// The RMS (16-bit scale) of the samples in a 60-Hz band around freq, as
// sox's band-pass and statistics give it; -1 when sox fails.
double BandRms(const std::string& dir, const std::vector<int16_t>& samples, int freq);

// Sample offsets where the audio's 8-ms power passes the level (rising
// edges only): where each burst of sound starts.
std::vector<size_t> BurstStarts(const std::vector<int16_t>& samples, double rms_level = 500);

}  // namespace vxqtest
