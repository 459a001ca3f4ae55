// Voice-file headers: recordings in every format checked by soxi and
// ffprobe, sox-, lame- and ffmpeg-made files read back, and the headers the
// reader must not believe.
#include "voice/wave_header.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "frame/tables/channel_record.h"
#include "frame/api/last_error.h"
#include "tests/support/ini_fixture.h"
#include "tests/support/last_error_text.h"
#include "tests/support/media_tools.h"
#include "voice/codec.h"

namespace vxq {
namespace {

using vxqtest::Bytes;
using vxqtest::Quoted;
using vxqtest::ReadBytes;
using vxqtest::RunTool;
using vxqtest::WriteBytes;

uint32_t U32At(const Bytes& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}
uint32_t U16At(const Bytes& b, size_t at) { return b[at] | (b[at + 1] << 8); }

// Where a RIFF file's data chunk lies, found by walking the chunks (the
// reader under test searches bytes instead).
struct Chunk {
  size_t offset = 0, length = 0;
};
Chunk DataChunk(const Bytes& f) {
  for (size_t p = 12; p + 8 <= f.size();) {
    const size_t len = U32At(f, p + 4);
    if (std::memcmp(f.data() + p, "data", 4) == 0) return {p + 8, len};
    p += 8 + len + (len & 1);
  }
  return {};
}

class WaveFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"sox", "soxi", "ffprobe", "lame", "ffmpeg", "mpg123"}) {
      ASSERT_TRUE(vxqtest::ToolOnPath(tool)) << tool << " is needed (scripts/deps.sh)";
    }
    ch_ = std::make_unique<ChannelRecord>();
    WriteBytes(Path("tone.raw"), vxqtest::BytesOfS16(vxqtest::Sine(440, 9000, 8000)));
  }

  std::string Path(const std::string& name) const { return dir_.Path() + "/" + name; }

  // A file that sox makes from the one-second tone.
  std::string SoxWav(const std::string& name, const std::string& encoding) {
    const std::string out = Path(name);
    EXPECT_EQ(RunTool("sox -D -t s16 -r 8000 -c 1 " + Quoted(Path("tone.raw")) + " " + encoding + " " + Quoted(out))
                  .status,
              0);
    return out;
  }

  // Eight kilohertz mono MP3 frames with CRCs from lame, at 8 kbit/s.
  Bytes LameFrames() {
    const std::string out = Path("lame.mp3");
    EXPECT_EQ(RunTool("lame --quiet -r -s 8 -m m -b 8 -p --bitwidth 16 --little-endian --signed -t " +
                      Quoted(Path("tone.raw")) + " " + Quoted(out))
                  .status,
              0);
    return ReadBytes(out);
  }

  // The data a board would have recorded in the codec: the data chunk of a
  // sox-made file, or made here.
  Bytes BoardData(int32_t codec) {
    switch (codec) {
      case CODEC_IMA_ADPCM:
      case CODEC_GSM610: {
        const Bytes f = ReadBytes(SoxWav("src.wav", codec == CODEC_IMA_ADPCM ? "-e ima-adpcm" : "-e gsm-full-rate"));
        const Chunk c = DataChunk(f);
        return Bytes(f.begin() + ptrdiff_t(c.offset), f.begin() + ptrdiff_t(c.offset + c.length));
      }
      case CODEC_MP3:
        return LameFrames();
      case CODEC_G729A:
        return Bytes(1000, 0);  // 100 frames
      case CODEC_PCM16:
        return ReadBytes(Path("tone.raw"));
      default:
        return Bytes(8000, codec == CODEC_PCM8 ? 0x80 : 0xD5);
    }
  }

  // Provisional header, the data, the final header: as a recording does.
  Bytes Record(const std::string& file, int32_t codec, const Bytes& data, uint32_t id3 = 0) {
    RecordBlock& rec = ch_->Record;
    rec.RecCodec = uint32_t(codec);
    rec.Mp3Id3File = id3;
    rec.RecFileHandle = open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(rec.RecFileHandle, 0);
    EXPECT_EQ(WriteWaveHeader(*ch_), 1u);
    provisional_ = ReadBytes(file);
    EXPECT_EQ(write(rec.RecFileHandle, data.data(), data.size()), ssize_t(data.size()));
    FinishWaveHeader(*ch_, 1);
    close(rec.RecFileHandle);
    rec.RecFileHandle = -1;
    return ReadBytes(file);
  }

  struct Probe {
    std::string codec, rate, channels, duration;
  };
  Probe FfProbe(const std::string& file) {
    const vxqtest::ToolRun r = RunTool(
        "ffprobe -v error -show_entries stream=codec_name,sample_rate,channels:format=duration -of "
        "default=nw=1 " +
        Quoted(file));
    EXPECT_EQ(r.status, 0) << file;
    Probe p;
    auto value = [&](const char* key) {
      const size_t at = r.out.find(std::string(key) + "=");
      if (at == std::string::npos) return std::string();
      const size_t start = at + strlen(key) + 1;
      return r.out.substr(start, r.out.find('\n', start) - start);
    };
    p.codec = value("codec_name");
    p.rate = value("sample_rate");
    p.channels = value("channels");
    p.duration = value("duration");
    return p;
  }

  vxqtest::TempDir dir_;
  std::unique_ptr<ChannelRecord> ch_;
  Bytes provisional_;
};

TEST_F(WaveFiles, RecordingsInEveryFormatPassSoxiAndFfprobe) {
  struct Case {
    int32_t codec;
    uint32_t header, riffPlus, tag, avg, align, bits;
    const char* soxEncoding;  // soxi -e; null where sox has no reader
    const char* ffCodec;
    double seconds;  // of the data written
  };
  const Case cases[] = {
      {CODEC_ALAW, 58, 50, 6, 8000, 1, 8, "A-law", "pcm_alaw", 1.0},
      {CODEC_ULAW, 58, 50, 7, 8000, 1, 8, "u-law", "pcm_mulaw", 1.0},
      {CODEC_PCM16, 58, 50, 1, 16000, 2, 16, "Signed Integer PCM", "pcm_s16le", 1.0},
      {CODEC_PCM8, 44, 36, 1, 8000, 1, 8, "Unsigned Integer PCM", "pcm_u8", 1.0},
      {CODEC_IMA_ADPCM, 60, 52, 17, 4055, 256, 4, "IMA ADPCM", "adpcm_ima_wav", 1.0},
      {CODEC_GSM610, 60, 52, 49, 1625, 65, 0, "GSM", "gsm_ms", 1.0},
      {CODEC_G729A, 58, 50, 131, 1000, 10, 1, nullptr, "g729", 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CodecFormatName(c.codec));
    const std::string file = Path(std::string(CodecFormatName(c.codec)) + ".wav");
    const Bytes data = BoardData(c.codec);
    const Bytes f = Record(file, c.codec, data);
    const uint32_t L = uint32_t(data.size());
    ASSERT_EQ(f.size(), c.header + L);
    // The provisional header: sizes that no reader should trust.
    ASSERT_EQ(provisional_.size(), c.header);
    EXPECT_EQ(U32At(provisional_, 4), 0xFFFFFFFFu);
    EXPECT_EQ(U32At(provisional_, c.header - 4), 0xFFFFFFFFu - (c.header - 8));
    // The final one.
    EXPECT_EQ(U32At(f, 4), L + c.riffPlus);
    EXPECT_EQ(U16At(f, 20), c.tag);
    EXPECT_EQ(U16At(f, 22), 1u);
    EXPECT_EQ(U32At(f, 24), 8000u);
    EXPECT_EQ(U32At(f, 28), c.avg);
    EXPECT_EQ(U16At(f, 32), c.align);
    EXPECT_EQ(U16At(f, 34), c.bits);
    EXPECT_EQ(U32At(f, c.header - 4), L);
    EXPECT_EQ(DataChunk(f).offset, c.header);
    if (c.soxEncoding != nullptr) {
      const vxqtest::ToolRun soxi = RunTool("soxi -e " + Quoted(file));
      EXPECT_EQ(soxi.status, 0);
      EXPECT_EQ(soxi.out, std::string(c.soxEncoding) + "\n");
      EXPECT_EQ(RunTool("soxi -r " + Quoted(file)).out, "8000\n");
      EXPECT_EQ(RunTool("soxi -c " + Quoted(file)).out, "1\n");
      EXPECT_NEAR(std::stod(RunTool("soxi -D " + Quoted(file)).out), c.seconds, 0.07);
    }
    const Probe p = FfProbe(file);
    EXPECT_EQ(p.codec, c.ffCodec);
    EXPECT_EQ(p.rate, "8000");
    EXPECT_EQ(p.channels, "1");
    EXPECT_NEAR(std::stod(p.duration.empty() ? "0" : p.duration), c.seconds, 0.07);
    int32_t fmt = 0;
    uint32_t offset = 0, length = 0;
    ASSERT_EQ(ReadWaveHeader(file.c_str(), &fmt, &offset, &length), 1);
    EXPECT_EQ(fmt, c.codec);
    EXPECT_EQ(offset, c.header);
    EXPECT_EQ(length, L);
  }
  // 8000 bytes of A-law: 8058 bytes, RIFF 8050, fact 8000, data 8000.
  const Bytes a = ReadBytes(Path("ALAW.wav"));
  EXPECT_EQ(a.size(), 8058u);
  EXPECT_EQ(U32At(a, 4), 8050u);
  EXPECT_EQ(U32At(a, 46), 8000u);
  EXPECT_EQ(U32At(a, 54), 8000u);
  // The 8-bit PCM header has no fact chunk.
  EXPECT_EQ(std::memcmp(ReadBytes(Path("PCM8.wav")).data() + 36, "data", 4), 0);
}

TEST_F(WaveFiles, Mp3RecordingsAsRiffAndAsId3Stream) {
  const Bytes frames = LameFrames();
  ASSERT_GE(frames.size(), 4u);
  ASSERT_EQ(frames[0], 0xFF);
  ASSERT_EQ(frames[1], 0xE2);  // MPEG 2.5 layer III with a CRC
  const uint32_t L = uint32_t(frames.size());

  // Encoded by the board at rate index 1, and by the module.
  ch_->Record.Mp3HwKind = 1;
  ch_->Record.Mp3RateIndex = 1;
  Bytes f = Record(Path("hw.wav"), CODEC_MP3, frames);
  EXPECT_EQ(static_cast<int32_t>(U32At(provisional_, 58)), -504);
  EXPECT_EQ(f.size(), 70 + L);
  EXPECT_EQ(U32At(f, 4), L + 62);
  EXPECT_EQ(U32At(f, 28), 1000u);
  EXPECT_EQ(U16At(f, 44), 72u);
  EXPECT_EQ(U32At(f, 58), L * 8);
  Probe p = FfProbe(Path("hw.wav"));
  EXPECT_EQ(p.codec, "mp3");
  EXPECT_EQ(p.rate, "8000");
  // The encoder's delay and padding make lame's frames 1.152 s long.
  EXPECT_NEAR(std::stod(p.duration), 1.152, 0.05);

  ch_->Record.Mp3HwKind = 0;
  ch_->Record.Mp3RateIndex = 2;
  ch_->Record.Mp3PcmBytes = 8000;
  f = Record(Path("module.wav"), CODEC_MP3, frames);
  EXPECT_EQ(static_cast<int32_t>(U32At(provisional_, 58)), -252);
  EXPECT_EQ(U32At(provisional_, 28), 2000u);
  EXPECT_EQ(U32At(f, 28), L);  // L x 8000 / 8000
  EXPECT_EQ(U16At(f, 44), 72u);
  EXPECT_EQ(U16At(f, 48), 1393u);
  EXPECT_EQ(U32At(f, 58), 8000u);
  EXPECT_EQ(FfProbe(Path("module.wav")).codec, "mp3");

  // A module recording that was never fed keeps the provisional rate.
  ch_->Record.Mp3PcmBytes = 0;
  f = Record(Path("empty.wav"), CODEC_MP3, Bytes{});
  EXPECT_EQ(f.size(), 70u);
  EXPECT_EQ(U32At(f, 28), 2000u);
  EXPECT_EQ(U32At(f, 66), 0u);

  // ".MP3": ID3v2 head, the frames, ID3v1 trailer.
  f = Record(Path("x.MP3"), CODEC_MP3, frames, 1);
  ASSERT_EQ(f.size(), 21 + L + 128);
  const Bytes head(f.begin(), f.begin() + 21);
  EXPECT_EQ(head, (Bytes{'I', 'D', '3', 3, 0, 0, 0, 0, 0, 11, 'P', 'R', 'I', 'V', 0, 0, 0, 1, 0, 0, 0}));
  EXPECT_EQ(std::memcmp(f.data() + 21, frames.data(), L), 0);
  EXPECT_EQ(std::memcmp(f.data() + f.size() - 128, "TAG", 3), 0);
  for (size_t i = f.size() - 125; i < f.size(); ++i) EXPECT_EQ(f[i], 0) << i;
  p = FfProbe(Path("x.MP3"));
  EXPECT_EQ(p.codec, "mp3");
  EXPECT_EQ(p.rate, "8000");
  EXPECT_EQ(p.channels, "1");
  const vxqtest::ToolRun mpg = RunTool("mpg123 -t -q " + Quoted(Path("x.MP3")) + " 2>&1");
  EXPECT_EQ(mpg.status, 0);
  EXPECT_EQ(mpg.out.find("rror"), std::string::npos) << mpg.out;
}

TEST_F(WaveFiles, FinishingAFileShorterThanItsHeader) {
  ch_->Record.RecCodec = CODEC_ALAW;
  const std::string file = Path("short.wav");
  ch_->Record.RecFileHandle = open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  ASSERT_EQ(WriteWaveHeader(*ch_), 1u);
  ASSERT_EQ(ftruncate(ch_->Record.RecFileHandle, 20), 0);  // cut back by a tail truncation
  FinishWaveHeader(*ch_, 1);
  close(ch_->Record.RecFileHandle);
  const Bytes f = ReadBytes(file);
  ASSERT_EQ(f.size(), 58u);
  EXPECT_EQ(U32At(f, 4), 50u);
  EXPECT_EQ(U32At(f, 46), 0u);
  EXPECT_EQ(U32At(f, 54), 0u);
  // OKI ADPCM has no header at all; finishing writes nothing.
  ch_->Record.RecCodec = CODEC_OKI_ADPCM;
  const Bytes raw = Record(Path("oki.vox"), CODEC_OKI_ADPCM, Bytes(100, 0x11));
  EXPECT_TRUE(provisional_.empty());
  EXPECT_EQ(raw, Bytes(100, 0x11));
  EXPECT_EQ(WaveHeaderSize(CODEC_OKI_ADPCM), 58u);
  EXPECT_EQ(WaveHeaderSize(CODEC_PCM8), 44u);
  EXPECT_EQ(WaveHeaderSize(CODEC_MP3), 70u);
  EXPECT_EQ(WaveHeaderSize(CODEC_GSM610), 60u);
}

TEST_F(WaveFiles, ReadsFilesMadeByOtherTools) {
  struct Case {
    const char* name;
    std::string file;
    int32_t codec;
  };
  const Case cases[] = {
      {"A-law", SoxWav("a.wav", "-e a-law"), CODEC_ALAW},
      {"u-law", SoxWav("u.wav", "-e u-law"), CODEC_ULAW},
      {"IMA", SoxWav("i.wav", "-e ima-adpcm"), CODEC_IMA_ADPCM},
      {"GSM", SoxWav("g.wav", "-e gsm-full-rate"), CODEC_GSM610},
      {"PCM16", SoxWav("p16.wav", "-e signed -b 16"), CODEC_PCM16},
      {"PCM8", SoxWav("p8.wav", "-e unsigned -b 8"), CODEC_PCM8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes f = ReadBytes(c.file);
    const Chunk chunk = DataChunk(f);
    ASSERT_NE(chunk.offset, 0u);
    int32_t fmt = 0;
    uint32_t offset = 0, length = 0;
    ASSERT_EQ(ReadWaveHeader(c.file.c_str(), &fmt, &offset, &length), 1);
    EXPECT_EQ(fmt, c.codec);
    EXPECT_EQ(offset, chunk.offset);
    EXPECT_EQ(length, chunk.length);
  }
  // A plain MP3 is no WAVE file: it plays raw. Wrapped in RIFF by ffmpeg it
  // reads as tag 0x0055.
  const Bytes frames = LameFrames();
  EXPECT_EQ(ReadWaveHeader(Path("lame.mp3").c_str(), nullptr, nullptr, nullptr), 0);
  const std::string wrapped = Path("wrapped.wav");
  ASSERT_EQ(RunTool("ffmpeg -v error -i " + Quoted(Path("lame.mp3")) + " -c copy -f wav " + Quoted(wrapped)).status,
            0);
  const Bytes w = ReadBytes(wrapped);
  int32_t fmt = 0;
  uint32_t offset = 0, length = 0;
  ASSERT_EQ(ReadWaveHeader(wrapped.c_str(), &fmt, &offset, &length), 1);
  EXPECT_EQ(fmt, CODEC_MP3);
  EXPECT_EQ(offset, DataChunk(w).offset);
  EXPECT_EQ(length, frames.size());
  EXPECT_EQ(std::memcmp(w.data() + offset, frames.data(), frames.size()), 0);
}

// A hand-made WAVE head: fmt chunk of fmtSize bytes, then pad bytes in a
// chunk of their own, then data.
Bytes HandWave(uint16_t tag, uint16_t bits, uint32_t fmtSize, uint32_t pad, uint32_t claimed, uint32_t real) {
  Bytes f;
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) f.push_back(uint8_t(v >> (8 * i)));
  };
  auto put16 = [&](uint16_t v) {
    f.push_back(uint8_t(v));
    f.push_back(uint8_t(v >> 8));
  };
  auto tagOf = [&](const char* t) {
    for (int i = 0; i < 4; ++i) f.push_back(uint8_t(t[i]));
  };
  tagOf("RIFF");
  put32(0);
  tagOf("WAVE");
  tagOf("fmt ");
  put32(fmtSize);
  put16(tag);
  put16(1);
  put32(8000);
  put32(8000);
  put16(1);
  if (fmtSize >= 16) put16(bits);
  while (f.size() < 20 + fmtSize) f.push_back(0);
  if (pad != 0) {
    tagOf("LIST");
    put32(pad);
    f.insert(f.end(), pad, 'x');
  }
  tagOf("data");
  put32(claimed);
  f.insert(f.end(), real, 0x55);
  return f;
}

TEST_F(WaveFiles, HeadersTheReaderMustNotBelieve) {
  struct Case {
    const char* what;
    Bytes file;
    int32_t result, format;
    uint32_t offset, length;
  };
  const Case cases[] = {
      {"tag 0x0155 reads as 85", HandWave(0x0155, 0, 16, 0, 100, 100), 1, 85, 44, 100},
      {"tag 0xFF83 reads as 131", HandWave(0xFF83, 1, 16, 0, 100, 100), 1, 131, 44, 100},
      {"16 bits with data at 44 is PCM16", HandWave(1, 16, 16, 0, 100, 100), 1, -2, 44, 100},
      {"16 bits with data before 44 stays 1", HandWave(1, 16, 14, 0, 100, 100), 1, 1, 42, 100},
      {"a claim beyond the file reads its real length", HandWave(6, 8, 16, 0, 0xFFFFFFCD, 1000), 1, 6, 44, 1000},
      {"data tag ending at 5200 is found", HandWave(6, 8, 16, 5200 - 44 - 8, 10, 10), 1, 6, 5200, 10},
      {"data tag beyond byte 5192 is raw", HandWave(6, 8, 16, 5200 - 44 - 7, 10, 10), 0, 0, 0, 0},
      {"no WAVE form", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '}, 0, 0, 0, 0},
      {"too short", Bytes{'R', 'I'}, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = Path("hand.wav");
    WriteBytes(file, c.file);
    int32_t fmt = 0;
    uint32_t offset = 0, length = 0;
    ASSERT_EQ(ReadWaveHeader(file.c_str(), &fmt, &offset, &length), c.result);
    if (c.result != 1) continue;
    EXPECT_EQ(fmt, c.format);
    EXPECT_EQ(offset, c.offset);
    EXPECT_EQ(length, c.length);
  }
  const std::string missing = Path("missing.wav");
  EXPECT_EQ(ReadWaveHeader(missing.c_str(), nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(GetLastErrCode(), ERR_FILE);
  EXPECT_EQ(vxqtest::LastErrText(), "Error opening file: FileName=\"" + missing + "\"!");
  // A folder opens but cannot be read.
  EXPECT_EQ(ReadWaveHeader(dir_.Path().c_str(), nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(vxqtest::LastErrText(), "Error Reading file: FileName=\"" + dir_.Path() + "\"!");
}

}  // namespace
}  // namespace vxq
