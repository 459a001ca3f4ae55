// The IP board's DSP loader as the driver meets it behind HwZknMsgTx and
// HwZknMsgRx: it answers the hello, takes the announced file in chunks,
// then the 16 digest bytes, checks its own MD5 of what it received, gives
// its verdict and starts. Tests shape its faults through the SimDsp calls.
//
// Each board has a model of its own under a lock of its own; g_sim.mu is
// never taken here.
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "include/vxq_j8/hwsim.h"
#include "modules/hwsim/sim_exports.h"
#include "modules/hwsim/sim_model.h"

namespace sim {
namespace {

// MD5 (RFC 1321), the loader's own.
class Md5 {
 public:
  static void Digest(const std::vector<uint8_t>& data, uint8_t out[16]) {
    uint32_t s[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    std::vector<uint8_t> m(data);
    const uint64_t bits = uint64_t(data.size()) * 8;
    m.push_back(0x80);
    while (m.size() % 64 != 56) m.push_back(0);
    for (int i = 0; i < 8; ++i) m.push_back(uint8_t(bits >> (8 * i)));
    for (size_t off = 0; off < m.size(); off += 64) Block(s, &m[off]);
    for (int i = 0; i < 16; ++i) out[i] = uint8_t(s[i / 4] >> (8 * (i % 4)));
  }

 private:
  static void Block(uint32_t s[4], const uint8_t* p) {
    static const uint8_t r[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
    uint32_t w[16];
    for (int i = 0; i < 16; ++i)
      w[i] = p[4 * i] | p[4 * i + 1] << 8 | p[4 * i + 2] << 16 | uint32_t(p[4 * i + 3]) << 24;
    uint32_t a = s[0], b = s[1], c = s[2], d = s[3];
    for (int i = 0; i < 64; ++i) {
      uint32_t f;
      int g;
      switch (i / 16) {
        case 0:
          f = (b & c) | (~b & d);
          g = i;
          break;
        case 1:
          f = (d & b) | (~d & c);
          g = (5 * i + 1) % 16;
          break;
        case 2:
          f = b ^ c ^ d;
          g = (3 * i + 5) % 16;
          break;
        default:
          f = c ^ (b | ~d);
          g = (7 * i) % 16;
          break;
      }
      // K[i] = floor(|sin(i + 1)| * 2^32), written out.
      static const uint32_t k[64] = {
          0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
          0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
          0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
          0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
          0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
          0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
          0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
          0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
      const uint32_t x = a + f + k[i] + w[g];
      const uint8_t n = r[i / 16][i % 4];
      a = d;
      d = c;
      c = b;
      b = b + ((x << n) | (x >> (32 - n)));
    }
    s[0] += a;
    s[1] += b;
    s[2] += c;
    s[3] += d;
  }
};

constexpr uint16_t kStartMark = 0x00FF;
constexpr uint32_t kEndMark = 0xEE000000;
constexpr uint32_t kMaxPayload = 5120;

struct DspModel {
  std::mutex mu;
  SimDspFaults faults = {};
  SimDspStatus status = {};
  std::vector<uint8_t> in;    // bytes from the driver not yet cut into frames
  std::deque<uint8_t> out;    // bytes towards the driver
  std::vector<uint8_t> file;  // file bytes received, pad included
  uint8_t digest[16] = {};
  bool first_answer = true;
};

DspModel g_dsp[kMaxBoards];

void ResetModel(DspModel& m) {
  m.faults = {};
  m.status = {};
  m.status.verdict = -1;
  m.in.clear();
  m.out.clear();
  m.file.clear();
  m.first_answer = true;
}

void PutU32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}

uint32_t GetU32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

void Answer(DspModel& m, uint32_t type, uint32_t value) {
  for (uint32_t i = 0; i < m.faults.garbage_bytes; ++i) m.out.push_back(uint8_t(0xA5 ^ i));
  std::vector<uint8_t> f = {uint8_t(kStartMark), uint8_t(kStartMark >> 8), 8, 0};
  PutU32(f, type);
  PutU32(f, value);
  if (m.first_answer && (m.faults.flags & SIM_DSP_BAD_END_MARK) != 0) {
    // A frame whose end is spoilt, then the same frame whole.
    std::vector<uint8_t> bad = f;
    PutU32(bad, 0x12345678);
    m.out.insert(m.out.end(), bad.begin(), bad.end());
  }
  m.first_answer = false;
  PutU32(f, kEndMark);
  m.out.insert(m.out.end(), f.begin(), f.end());
}

void OnControl(DspModel& m, uint32_t type, uint32_t value) {
  SimDspStatus& st = m.status;
  switch (st.state) {
    case SIM_DSP_IDLE:
    case SIM_DSP_READY:
      if (type == 4 && value == 0) {
        ++st.hellos;
        if ((m.faults.flags & SIM_DSP_NO_HELLO_ANSWER) != 0 || st.hellos <= m.faults.hellos_ignored) return;
        Answer(m, 1, (m.faults.flags & SIM_DSP_WRONG_HELLO) != 0 ? 0x1002 : 0x1001);
        st.state = SIM_DSP_READY;
      } else if (st.state == SIM_DSP_READY && (type == 3 || type == 2)) {
        st.kind = type;
        st.announced_size = value;
        m.file.clear();
        st.state = value == 0 ? SIM_DSP_DIGEST : SIM_DSP_RECEIVING;
      }
      break;
    case SIM_DSP_DIGEST:
      if (type != 5 || st.digest_bytes >= 16) break;
      m.digest[st.digest_bytes++] = uint8_t(value);
      if (st.digest_bytes == 16) {
        uint8_t own[16];
        std::vector<uint8_t> body(m.file.begin(), m.file.begin() + st.announced_size);
        Md5::Digest(body, own);
        if ((m.faults.flags & SIM_DSP_DIGEST_MISMATCH) != 0) own[0] ^= 0xFF;
        st.verdict = std::memcmp(own, m.digest, 16) == 0 ? 1 : 0;
        st.state = SIM_DSP_VERDICT;
        if ((m.faults.flags & SIM_DSP_NO_VERDICT) == 0) Answer(m, 1, st.verdict == 1 ? 0x1004 : 0x1005);
      }
      break;
    case SIM_DSP_VERDICT:
      if (type == 6 && value == 0) {
        st.started = 1;
        st.state = SIM_DSP_STARTED;
        if (st.kind == 2) Answer(m, 2, 0);
      }
      break;
    default:
      break;
  }
}

void OnFrame(DspModel& m, const uint8_t* payload, uint32_t length) {
  SimDspStatus& st = m.status;
  ++st.frames;
  if (st.state == SIM_DSP_RECEIVING) {
    ++st.chunks;
    const uint32_t missing = st.announced_size - uint32_t(m.file.size());
    if (length > missing) {
      st.pad_bytes += length - missing;
      st.last_pad = payload[length - 1];
    }
    m.file.insert(m.file.end(), payload, payload + length);
    if (m.file.size() >= st.announced_size) st.state = SIM_DSP_DIGEST;
    return;
  }
  if (length == 8) OnControl(m, GetU32(payload), GetU32(payload + 4));
}

// Cuts every whole frame out of the bytes received; bytes that start no
// frame are counted and skipped.
void CutFrames(DspModel& m) {
  size_t pos = 0;
  while (m.in.size() - pos >= 4) {
    const uint8_t* p = &m.in[pos];
    const uint32_t length = p[2] | p[3] << 8;
    if ((p[0] | p[1] << 8) != kStartMark || length > kMaxPayload) {
      ++m.status.stray_bytes;
      ++pos;
      continue;
    }
    if (m.in.size() - pos < 8 + length) break;
    if (GetU32(p + 4 + length) != kEndMark) {
      ++m.status.stray_bytes;
      ++pos;
      continue;
    }
    OnFrame(m, p + 4, length);
    pos += 8 + length;
  }
  m.in.erase(m.in.begin(), m.in.begin() + static_cast<long>(pos));
}

DspModel* ModelAt(uint32_t board) { return board < uint32_t(kMaxBoards) ? &g_dsp[board] : nullptr; }

}  // namespace

void ResetDspModels() {
  for (DspModel& m : g_dsp) {
    std::lock_guard<std::mutex> lk(m.mu);
    ResetModel(m);
  }
}

namespace hand {

// Bytes towards the DSP; a write the model takes whole.
int32_t HwZknMsgTx(uint32_t board, const void* data, uint32_t length) {
  DspModel* m = ModelAt(board);
  if (m == nullptr || (data == nullptr && length != 0)) return -1;
  std::lock_guard<std::mutex> lk(m->mu);
  if (m->faults.busy_sends > 0) {
    --m->faults.busy_sends;
    return -1;
  }
  const uint8_t* p = static_cast<const uint8_t*>(data);
  m->in.insert(m->in.end(), p, p + length);
  m->status.bytes_in += length;
  CutFrames(*m);
  return static_cast<int32_t>(length);
}

// Bytes from the DSP: what is waiting, at most size (and the test's
// per-read limit) at a time.
int32_t HwZknMsgRx(uint32_t board, void* buffer, uint32_t size, uint32_t* count) {
  if (count != nullptr) *count = 0;
  DspModel* m = ModelAt(board);
  if (m == nullptr || count == nullptr || (buffer == nullptr && size != 0)) return -1;
  std::lock_guard<std::mutex> lk(m->mu);
  if (m->faults.read_errors > 0) {
    --m->faults.read_errors;
    return -1;
  }
  uint32_t n = size < m->out.size() ? size : uint32_t(m->out.size());
  if (m->faults.max_read != 0 && n > m->faults.max_read) n = m->faults.max_read;
  uint8_t* p = static_cast<uint8_t*>(buffer);
  for (uint32_t i = 0; i < n; ++i) {
    p[i] = m->out.front();
    m->out.pop_front();
  }
  *count = n;
  return 0;
}

}  // namespace hand
}  // namespace sim

extern "C" __attribute__((visibility("default"))) int32_t SimDspReset(int32_t board) {
  sim::DspModel* m = sim::ModelAt(static_cast<uint32_t>(board));
  if (m == nullptr) return -1;
  std::lock_guard<std::mutex> lk(m->mu);
  sim::ResetModel(*m);
  return 0;
}

extern "C" __attribute__((visibility("default"))) int32_t SimDspSetFaults(int32_t board, const SimDspFaults* faults) {
  sim::DspModel* m = sim::ModelAt(static_cast<uint32_t>(board));
  if (m == nullptr || faults == nullptr) return -1;
  std::lock_guard<std::mutex> lk(m->mu);
  m->faults = *faults;
  return 0;
}

extern "C" __attribute__((visibility("default"))) int32_t SimDspGetStatus(int32_t board, SimDspStatus* out) {
  sim::DspModel* m = sim::ModelAt(static_cast<uint32_t>(board));
  if (m == nullptr || out == nullptr) return -1;
  std::lock_guard<std::mutex> lk(m->mu);
  *out = m->status;
  return 0;
}

extern "C" __attribute__((visibility("default"))) uint32_t SimDspGetReceived(int32_t board, void* buffer,
                                                                             uint32_t size) {
  sim::DspModel* m = sim::ModelAt(static_cast<uint32_t>(board));
  if (m == nullptr || buffer == nullptr) return 0;
  std::lock_guard<std::mutex> lk(m->mu);
  uint32_t n = m->status.announced_size < m->file.size() ? m->status.announced_size : uint32_t(m->file.size());
  if (n > size) n = size;
  std::memcpy(buffer, m->file.data(), n);
  return n;
}
