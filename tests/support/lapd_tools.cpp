#include "tests/support/lapd_tools.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "modules/contract/isdn_contract.h"
#include "tests/support/media_tools.h"

namespace vxqtest {

LapdSim::LapdSim(const HwSimClient& sim) {
#define VXQTEST_LAPD_RESOLVE(name) name = reinterpret_cast<decltype(&::name)>(sim.Symbol(#name));
  HWSIM_LAPD_FUNCTIONS(VXQTEST_LAPD_RESOLVE)
#undef VXQTEST_LAPD_RESOLVE
}

bool LapdSim::Ok() const {
  bool ok = true;
#define VXQTEST_LAPD_CHECK(name) ok = ok && name != nullptr;
  HWSIM_LAPD_FUNCTIONS(VXQTEST_LAPD_CHECK)
#undef VXQTEST_LAPD_CHECK
  return ok;
}

std::vector<SimLapdFrame> LapdSim::Frames(int32_t board, int32_t link, int32_t dir) const {
  std::vector<SimLapdFrame> out;
  const uint32_t n = SimLapdFrameCount(board, link, dir);
  for (uint32_t i = 0; i < n; ++i) {
    SimLapdFrame f{};
    if (SimLapdGetFrame(board, link, dir, int32_t(i), &f) == 1) out.push_back(f);
  }
  return out;
}

IsdnModuleCtl::IsdnModuleCtl() {
  const std::string file = std::string(VXQ_BIN_DIR) + "/" + ISDN_MODULE_FILE;
  handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle_ == nullptr) return;
#define VXQTEST_ISDN_RESOLVE(name) name = reinterpret_cast<decltype(&::name)>(dlsym(handle_, #name));
  ISDN_CONTROL_FUNCTIONS(VXQTEST_ISDN_RESOLVE)
#undef VXQTEST_ISDN_RESOLVE
}

IsdnModuleCtl::~IsdnModuleCtl() {
  if (handle_ != nullptr) dlclose(handle_);
}

void WriteLapdPcap(const std::string& path, const std::vector<std::vector<uint8_t>>& frames) {
  Bytes out;
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
  };
  auto u16 = [&](uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
  };
  u32(0xa1b2c3d4);
  u16(2);
  u16(4);
  u32(0);
  u32(0);
  u32(65535);
  u32(203);  // LAPD
  uint32_t ms = 0;
  for (const auto& f : frames) {
    u32(ms / 1000);
    u32((ms % 1000) * 1000);
    u32(uint32_t(f.size()));
    u32(uint32_t(f.size()));
    out.insert(out.end(), f.begin(), f.end());
    ms += 8;
  }
  WriteBytes(path, out);
}

namespace {

int Num(const std::string& s) {
  if (s.empty()) return -1;
  return int(std::strtol(s.c_str(), nullptr, 0));
}

std::vector<std::string> Split(const std::string& line, char sep) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : line) {
    if (c == sep) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  out.push_back(cur);
  return out;
}

// "TEI:00 U P, func=SABME | ..." or "TEI:00 I, N(R)=0, N(S)=0 | SETUP".
std::string KindOf(const std::string& info) {
  const size_t func = info.find("func=");
  if (func != std::string::npos) {
    size_t end = func + 5;
    while (end < info.size() && info[end] != ' ' && info[end] != ',' && info[end] != '|') ++end;
    return info.substr(func + 5, end - func - 5);
  }
  if (info.find(" I,") != std::string::npos || info.find(" I ") != std::string::npos) return "I";
  return "?";
}

}  // namespace

std::vector<DecodedLapd> TsharkLapd(const std::string& path) {
  const ToolRun run = RunTool("tshark -r " + Quoted(path) +
                              " -T fields -E separator=';' -e lapd.sapi -e lapd.tei -e lapd.control.n_s"
                              " -e lapd.control.n_r -e lapd.control.p -e lapd.control.f -e q931.message_type"
                              " -e _ws.malformed -e _ws.col.Info 2>/dev/null");
  std::vector<DecodedLapd> out;
  std::istringstream lines(run.out);
  std::string line;
  while (std::getline(lines, line)) {
    const std::vector<std::string> f = Split(line, ';');
    if (f.size() < 9) continue;
    DecodedLapd d;
    d.sapi = Num(f[0]);
    d.tei = Num(f[1]);
    d.ns = Num(f[2]);
    d.nr = Num(f[3]);
    const int p = Num(f[4]), fb = Num(f[5]);
    d.poll = p >= 0 ? p : (fb >= 0 ? fb : 0);  // tshark leaves a clear bit out
    d.q931 = Num(f[6]);
    d.malformed = !f[7].empty();
    d.kind = KindOf(f[8]);
    out.push_back(d);
  }
  return out;
}

std::vector<DecodedQ931> TsharkQ931(const std::string& path) {
  const ToolRun run = RunTool("tshark -r " + Quoted(path) +
                              " -Y q931 -T fields -E separator=';' -E occurrence=f -e q931.message_type"
                              " -e q931.call_ref -e q931.call_ref_flag -e q931.called_party_number.digits"
                              " -e q931.calling_party_number.digits -e q931.redirecting_number.digits"
                              " -e q931.cause_value -e q931.channel.number -e _ws.malformed 2>/dev/null");
  std::vector<DecodedQ931> out;
  std::istringstream lines(run.out);
  std::string line;
  while (std::getline(lines, line)) {
    const std::vector<std::string> f = Split(line, ';');
    if (f.size() < 9) continue;
    DecodedQ931 d;
    d.type = Num(f[0]);
    // tshark prints the call reference as hex bytes ("00:01") or a number.
    std::string cr = f[1];
    cr.erase(std::remove(cr.begin(), cr.end(), ':'), cr.end());
    d.cr = cr.empty() ? -1 : int(std::strtol(cr.c_str(), nullptr, 16)) & 0x7FFF;
    d.cr_flag = f[2] == "True" || f[2] == "1" ? 1 : (f[2].empty() ? -1 : 0);
    d.called = f[3];
    d.calling = f[4];
    d.redirecting = f[5];
    d.cause = Num(f[6]);
    d.channel = Num(f[7]);
    d.malformed = !f[8].empty();
    out.push_back(d);
  }
  return out;
}

std::vector<int> Q931Types(const std::vector<DecodedQ931>& messages) {
  std::vector<int> out;
  for (const DecodedQ931& m : messages) out.push_back(m.type);
  return out;
}

std::ostream& operator<<(std::ostream& os, const DecodedQ931& d) {
  return os << "{Q.931 0x" << std::hex << d.type << std::dec << " CR " << d.cr << (d.cr_flag == 1 ? "'" : "")
            << " called " << d.called << " calling " << d.calling << " cause " << d.cause << " channel " << d.channel
            << (d.malformed ? " malformed" : "") << "}";
}

std::ostream& operator<<(std::ostream& os, const DecodedLapd& d) {
  return os << "{SAPI " << d.sapi << " TEI " << d.tei << " " << d.kind << " N(S) " << d.ns << " N(R) " << d.nr
            << " P/F " << d.poll << " Q.931 " << d.q931 << (d.malformed ? " malformed" : "") << "}";
}

std::vector<std::vector<uint8_t>> FrameBytes(const std::vector<SimLapdFrame>& records) {
  std::vector<std::vector<uint8_t>> out;
  for (const SimLapdFrame& r : records) out.emplace_back(r.data, r.data + r.length);
  return out;
}

}  // namespace vxqtest
