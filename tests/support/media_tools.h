// Runs the independent media tools the tests use as oracles (sox, soxi,
// ffprobe, lame, mpg123) and moves bytes between files and memory. CI
// installs the tools through scripts/deps.sh, so a missing one fails.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vxqtest {

using Bytes = std::vector<uint8_t>;

struct ToolRun {
  int status = -1;  // the exit status; -1 when it could not run
  std::string out;  // its standard output
};

// Runs the shell command line; standard error goes to /dev/null unless the
// command says otherwise.
ToolRun RunTool(const std::string& command);
bool ToolOnPath(const std::string& tool);
// A path quoted for the shell.
std::string Quoted(const std::string& path);

Bytes ReadBytes(const std::string& file);
// sox makes the WAV file of an A-law sweep (300 to 900 Hz, seconds long)
// and its bare A-law bytes beside it at raw; the bytes, empty on failure.
Bytes SoxAlawSweep(const std::string& wav, const std::string& raw, double seconds);
void WriteBytes(const std::string& file, const Bytes& bytes);
// Where the frames of spoken (frame bytes each) lie in heard, each whole,
// unchanged and in order, with nothing but A-law silence between them (a
// receiver plays silence while a late packet has not come): the offset just
// after the last frame, or heard.size() + 1 when they are not there so.
size_t FramesWithSilenceBetween(const Bytes& heard, const Bytes& spoken, size_t frame);
// Little-endian 16-bit samples and the bytes that hold them.
std::vector<int16_t> S16Of(const Bytes& bytes);
Bytes BytesOfS16(const std::vector<int16_t>& samples);

// A sine of freq Hz at 8 kHz, amplitude peak, n samples.
std::vector<int16_t> Sine(double freq, double peak, size_t n);
// Signal-to-noise ratio in dB of test against ref, over the shorter length.
double SnrDb(const std::vector<int16_t>& ref, const std::vector<int16_t>& test);
double Rms(const std::vector<int16_t>& s);
// The signal through a DC-blocking filter (pole 0.99).
std::vector<int16_t> DcBlocked(const std::vector<int16_t>& s);

}  // namespace vxqtest
