#include "tests/support/spy_tools.h"

#include <cstdlib>
#include <sstream>

#include "tests/support/media_tools.h"

namespace vxqtest {

SpySim::SpySim(const HwSimClient& sim) {
#define VXQTEST_SPY_RESOLVE(name) name = reinterpret_cast<decltype(&::name)>(sim.Symbol(#name));
  HWSIM_SPY_FUNCTIONS(VXQTEST_SPY_RESOLVE)
#undef VXQTEST_SPY_RESOLVE
}

bool SpySim::Ok() const {
  bool ok = true;
#define VXQTEST_SPY_CHECK(name) ok = ok && name != nullptr;
  HWSIM_SPY_FUNCTIONS(VXQTEST_SPY_CHECK)
#undef VXQTEST_SPY_CHECK
  return ok;
}

std::vector<SimSpyFrameRecord> SpySim::Frames(int32_t board, int32_t link, int32_t dir) const {
  std::vector<SimSpyFrameRecord> out;
  const uint32_t n = SimSpyFrameCount(board, link, dir);
  for (uint32_t i = 0; i < n; ++i) {
    SimSpyFrameRecord r{};
    if (SimSpyGetFrame(board, link, dir, int32_t(i), &r) == 1) out.push_back(r);
  }
  return out;
}

std::vector<uint8_t> SpyFrameBytes(const SimSpyFrameRecord& r) {
  if (r.length <= 7) return {};
  return std::vector<uint8_t>(r.data + 7, r.data + r.length);
}

namespace {

void Le32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// A pcap file's header for the link type.
Bytes PcapHead(uint32_t linkType) {
  Bytes out;
  Le32(out, 0xa1b2c3d4);
  Le32(out, 2 | 4 << 16);  // version 2.4
  Le32(out, 0);
  Le32(out, 0);
  Le32(out, 65535);
  Le32(out, linkType);
  return out;
}

// The head of the n-th record (a millisecond apart) of length bytes.
void PcapRecordHead(Bytes& out, uint32_t n, size_t length) {
  Le32(out, n / 1000);
  Le32(out, (n % 1000) * 1000);
  Le32(out, uint32_t(length));
  Le32(out, uint32_t(length));
}

}  // namespace

void WriteSpyLapdPcap(const std::string& path, const std::vector<SimSpyFrameRecord>& records) {
  Bytes out = PcapHead(177);  // LINUX_LAPD
  auto be16 = [&](uint16_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
  };
  uint32_t n = 0;
  for (const SimSpyFrameRecord& r : records) {
    const std::vector<uint8_t> f = SpyFrameBytes(r);
    PcapRecordHead(out, n, 16 + f.size());
    // The pseudo-header: packet type (4 outgoing, 0 to us), ARPHRD_LAPD,
    // address length, the address (user side), ETH_P_LAPD.
    be16(r.dir == 0 ? 4 : 0);
    be16(8445);
    be16(0);
    for (int i = 0; i < 8; ++i) out.push_back(0);
    be16(0x0030);
    out.insert(out.end(), f.begin(), f.end());
    ++n;
  }
  WriteBytes(path, out);
}

void WriteSpyMtp2Pcap(const std::string& path, const std::vector<SimSpyFrameRecord>& records) {
  Bytes out = PcapHead(140);  // MTP2
  uint32_t n = 0;
  for (const SimSpyFrameRecord& r : records) {
    const std::vector<uint8_t> f = SpyFrameBytes(r);
    PcapRecordHead(out, n, f.size());
    out.insert(out.end(), f.begin(), f.end());
    ++n;
  }
  WriteBytes(path, out);
}

namespace {

int Num(const std::string& s) { return s.empty() ? -1 : int(std::strtol(s.c_str(), nullptr, 0)); }

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> f;
  std::string cur;
  for (char c : line) {
    if (c == ';') {
      f.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  f.push_back(cur);
  return f;
}

}  // namespace

std::vector<SpyMtp2Row> TsharkSpyMtp2(const std::string& path, const std::string& standard) {
  const ToolRun run = RunTool("tshark -r " + Quoted(path) + " -o " + Quoted("mtp3.standard:" + standard) +
                              " -o mtp2.capture_contains_frame_check_sequence:FALSE"
                              " -T fields -E separator=';' -E occurrence=f -e mtp2.bsn -e mtp2.bib -e mtp2.fsn"
                              " -e mtp2.fib -e mtp2.li -e mtp3.service_indicator -e isup.cic -e isup.message_type"
                              " -e isup.called -e isup.calling -e isup.redirecting -e isup.original_called_number"
                              " -e mtp3.dpc -e mtp3.opc 2>/dev/null");
  std::vector<SpyMtp2Row> out;
  std::istringstream lines(run.out);
  std::string line;
  while (std::getline(lines, line)) {
    const std::vector<std::string> f = Fields(line);
    if (f.size() < 14) continue;
    SpyMtp2Row r;
    r.bsn = Num(f[0]);
    r.bib = f[1] == "True" || f[1] == "1" ? 1 : (f[1].empty() ? -1 : 0);
    r.fsn = Num(f[2]);
    r.fib = f[3] == "True" || f[3] == "1" ? 1 : (f[3].empty() ? -1 : 0);
    r.li = Num(f[4]);
    r.sio = Num(f[5]);
    r.cic = Num(f[6]);
    r.isup = Num(f[7]);
    r.called = f[8];
    r.calling = f[9];
    r.redirecting = f[10];
    r.originalCalled = f[11];
    r.dpc = Num(f[12]);
    r.opc = Num(f[13]);
    out.push_back(r);
  }
  return out;
}

std::vector<SpyLapdRow> TsharkSpyLapd(const std::string& path) {
  const ToolRun run = RunTool("tshark -r " + Quoted(path) +
                              " -T fields -E separator=';' -E occurrence=f -e frame.p2p_dir -e lapd.sapi"
                              " -e lapd.control.n_s -e lapd.control.n_r -e q931.message_type -e q931.call_ref_flag"
                              " -e q931.channel.exclusive -e q931.channel.number -e q931.calling_party_number.digits"
                              " -e q931.called_party_number.digits -e _ws.col.Info"
                              " 2>/dev/null");
  std::vector<SpyLapdRow> out;
  std::istringstream lines(run.out);
  std::string line;
  while (std::getline(lines, line)) {
    const std::vector<std::string> f = Fields(line);
    if (f.size() < 11) continue;
    SpyLapdRow r;
    r.dir = Num(f[0]);
    r.sapi = Num(f[1]);
    r.ns = Num(f[2]);
    r.nr = Num(f[3]);
    r.q931 = Num(f[4]);
    r.refFlag = f[5] == "True" || f[5] == "1" ? 1 : (f[5].empty() ? -1 : 0);
    r.exclusive = f[6] == "True" || f[6] == "1" ? 1 : (f[6].empty() ? -1 : 0);
    r.channel = Num(f[7]);
    r.calling = f[8];
    r.called = f[9];
    r.info = f[10];
    r.iframe = r.info.find(" I,") != std::string::npos;
    out.push_back(r);
  }
  return out;
}

}  // namespace vxqtest
