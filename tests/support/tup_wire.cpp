#include "tests/support/tup_wire.h"

namespace vxqtest {

namespace {

// Message groups (H0) and the messages in each (H1), as the national table
// numbers them.
struct HeadingRow {
  const char* name;
  uint8_t h0, h1;
};
constexpr HeadingRow kHeadings[] = {
    // FAM: forward address messages
    {"IAM", 1, 1},
    {"IAI", 1, 2},
    {"SAM", 1, 3},
    {"SAO", 1, 4},
    // FSM: forward set-up messages
    {"GSM", 2, 1},
    {"COT", 2, 3},
    {"CCF", 2, 4},
    // BSM: backward set-up request
    {"GRQ", 3, 1},
    // SBM: successful backward set-up
    {"ACM", 4, 1},
    {"CHG", 4, 2},
    // UBM: unsuccessful backward set-up
    {"SEC", 5, 1},
    {"CGC", 5, 2},
    {"NNC", 5, 3},
    {"ADI", 5, 4},
    {"CFL", 5, 5},
    {"SSB", 5, 6},
    {"UNN", 5, 7},
    {"LOS", 5, 8},
    {"SST", 5, 9},
    {"ACB", 5, 10},
    {"DPN", 5, 11},
    {"EUM", 5, 15},
    // CSM: call supervision
    {"ANU", 6, 0},
    {"ANC", 6, 1},
    {"ANN", 6, 2},
    {"CBK", 6, 3},
    {"CLF", 6, 4},
    {"RAN", 6, 5},
    {"FOT", 6, 6},
    {"CCL", 6, 7},
    // CCM: circuit supervision
    {"RLG", 7, 1},
    {"BLO", 7, 2},
    {"BLA", 7, 3},
    {"UBL", 7, 4},
    {"UBA", 7, 5},
    {"CCR", 7, 6},
    {"RSC", 7, 7},
    // GRM: circuit-group supervision
    {"MGB", 8, 1},
    {"MBA", 8, 2},
    {"MGU", 8, 3},
    {"MUA", 8, 4},
    {"HGB", 8, 5},
    {"HBA", 8, 6},
    {"HGU", 8, 7},
    {"HUA", 8, 8},
    {"GRS", 8, 9},
    {"GRA", 8, 10},
    {"SGB", 8, 11},
    {"SBA", 8, 12},
    {"SGU", 8, 13},
    {"SUA", 8, 14},
    // national additions
    {"ACC", 10, 1},
    {"MPM", 12, 2},
    {"OPR", 13, 1},
    {"MAL", 15, 1},
    {"SLB", 14, 1},
    {"STB", 14, 2},
};

bool IsGroup(const std::string& n) { return TupHeadingOf(n) != 0 && (TupHeadingOf(n) & 15) == 8; }
bool GroupHasStatus(const std::string& n) { return IsGroup(n) && n != "GRS"; }

// Fields go out least significant bit first, octet after octet.
class BitWriter {
 public:
  void Put(uint32_t value, int bits) {
    for (int i = 0; i < bits; ++i) {
      if (used_ % 8 == 0) out_.push_back(0);
      if ((value >> i) & 1) out_.back() = uint8_t(out_.back() | (1u << (used_ % 8)));
      ++used_;
    }
  }
  void Align() { used_ = out_.size() * 8; }
  std::vector<uint8_t>& Bytes() { return out_; }

 private:
  std::vector<uint8_t> out_;
  size_t used_ = 0;
};

class BitReader {
 public:
  BitReader(const std::vector<uint8_t>& in, size_t fromByte) : in_(in), at_(fromByte * 8) {}
  bool Get(int bits, uint32_t* value) {
    *value = 0;
    if (at_ + size_t(bits) > in_.size() * 8) return false;
    for (int i = 0; i < bits; ++i, ++at_) {
      if ((in_[at_ / 8] >> (at_ % 8)) & 1) *value |= 1u << i;
    }
    return true;
  }
  void Align() { at_ = (at_ + 7) / 8 * 8; }
  size_t BytesLeft() const { return in_.size() - at_ / 8; }
  size_t Byte() const { return at_ / 8; }

 private:
  const std::vector<uint8_t>& in_;
  size_t at_;
};

uint32_t SignalCode(char c) {
  if (c >= '0' && c <= '9') return uint32_t(c - '0');
  if (c >= 'a' && c <= 'f') return uint32_t(c - 'a' + 10);
  return 0;
}
char SignalChar(uint32_t code) { return code < 10 ? char('0' + code) : char('a' + code - 10); }

void PutSignals(BitWriter& w, const std::string& s) {
  for (char c : s) w.Put(SignalCode(c), 4);
  w.Align();
}
bool GetSignals(BitReader& r, uint32_t count, std::string* s) {
  s->clear();
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t code = 0;
    if (!r.Get(4, &code)) return false;
    s->push_back(SignalChar(code));
  }
  r.Align();
  return true;
}

// Nature of address, number of address signals (0 standing for 16 in the
// calling line identity), the signals.
void PutNumber(BitWriter& w, const TupNumber& n) {
  w.Put(n.nature, 4);
  w.Put(uint32_t(n.digits.size()) & 15, 4);
  PutSignals(w, n.digits);
}
bool GetNumber(BitReader& r, bool zeroMeansSixteen, TupNumber* n) {
  uint32_t nature = 0, count = 0;
  if (!r.Get(4, &nature) || !r.Get(4, &count)) return false;
  if (count == 0 && zeroMeansSixteen) count = 16;
  n->present = true;
  n->nature = uint8_t(nature);
  return GetSignals(r, count, &n->digits);
}

}  // namespace

uint8_t TupHeadingOf(const std::string& name) {
  for (const HeadingRow& h : kHeadings) {
    if (name == h.name) return uint8_t((h.h1 << 4) | h.h0);
  }
  return 0;
}

std::string TupNameOf(uint8_t heading) {
  for (const HeadingRow& h : kHeadings) {
    if (heading == ((h.h1 << 4) | h.h0)) return h.name;
  }
  return "";
}

std::vector<uint8_t> TupEncode(const TupLabel& label, const TupMsg& m) {
  BitWriter w;
  w.Put(4, 4);  // service indicator: telephone user part
  w.Put(label.ni, 4);
  w.Put(label.dpc, 24);
  w.Put(label.opc, 24);
  w.Put(m.cic, 16);
  const uint8_t heading = TupHeadingOf(m.name);
  w.Put(heading & 15, 4);
  w.Put(heading >> 4, 4);
  const std::string& n = m.name;
  if (n == "IAM" || n == "IAI") {
    w.Put(m.category, 6);
    w.Put(0, 2);
    w.Put(m.indicators, 12);
    w.Put(uint32_t(m.address.size()) & 15, 4);
    PutSignals(w, m.address);
    if (n == "IAI") {
      w.Put(m.firstIndicators, 8);
      if (m.firstIndicators & 4) PutNumber(w, m.additionalCalling);
      if (m.firstIndicators & 16) PutNumber(w, m.calling);
      if (m.firstIndicators & 32) PutNumber(w, m.original);
    }
  } else if (n == "SAM") {
    w.Put(0, 4);
    w.Put(uint32_t(m.address.size()), 4);
    PutSignals(w, m.address);
  } else if (n == "SAO") {
    w.Put(m.address.empty() ? 0 : SignalCode(m.address[0]), 4);
    w.Put(0, 4);
  } else if (n == "GSM") {
    w.Put(m.octet, 8);
    if (m.octet & 1) {
      w.Put(m.category, 6);
      w.Put(0, 2);
    }
    if (m.octet & 2) PutNumber(w, m.calling);
    if (m.octet & 8) PutNumber(w, m.original);
  } else if (n == "GRQ" || n == "ACM") {
    w.Put(m.octet, 8);
  } else if (IsGroup(n)) {
    w.Put(m.range, 8);
    for (uint8_t b : m.status) w.Put(b, 8);
  }
  std::vector<uint8_t> out = w.Bytes();
  out.insert(out.end(), m.rest.begin(), m.rest.end());
  return out;
}

TupDecoded TupDecode(const std::vector<uint8_t>& msu) {
  TupDecoded d;
  BitReader r(msu, 0);
  uint32_t si = 0, ni = 0, cic = 0, h0 = 0, h1 = 0;
  if (!r.Get(4, &si) || !r.Get(4, &ni) || !r.Get(24, &d.label.dpc) || !r.Get(24, &d.label.opc) || !r.Get(16, &cic) ||
      !r.Get(4, &h0) || !r.Get(4, &h1)) {
    d.error = "shorter than label, CIC and heading";
    return d;
  }
  if (si != 4) {
    d.error = "service indicator " + std::to_string(si);
    return d;
  }
  d.label.ni = uint8_t(ni);
  TupMsg& m = d.msg;
  m.cic = uint16_t(cic);
  m.name = TupNameOf(uint8_t((h1 << 4) | h0));
  if (m.name.empty()) {
    d.error = "unknown heading";
    return d;
  }
  const std::string& n = m.name;
  bool fields = true;
  uint32_t v = 0;
  if (n == "IAM" || n == "IAI") {
    uint32_t count = 0;
    fields = r.Get(6, &v) && (m.category = uint8_t(v), r.Get(2, &v)) && r.Get(12, &v) &&
             (m.indicators = uint16_t(v), r.Get(4, &count)) && GetSignals(r, count, &m.address);
    if (fields && n == "IAI") {
      fields = r.Get(8, &v);
      m.firstIndicators = uint8_t(v);
      if (fields && (v & 4)) fields = GetNumber(r, false, &m.additionalCalling);
      if (fields && (m.firstIndicators & 16)) fields = GetNumber(r, true, &m.calling);
      if (fields && (m.firstIndicators & 32)) fields = GetNumber(r, false, &m.original);
    }
  } else if (n == "SAM") {
    uint32_t count = 0;
    fields = r.Get(4, &v) && r.Get(4, &count) && GetSignals(r, count, &m.address);
  } else if (n == "SAO") {
    fields = r.Get(4, &v) && (m.address = std::string(1, SignalChar(v)), r.Get(4, &v));
  } else if (n == "GSM") {
    fields = r.Get(8, &v);
    m.octet = uint8_t(v);
    if (fields && (m.octet & 1)) {
      m.hasCategory = true;
      fields = r.Get(6, &v) && (m.category = uint8_t(v), r.Get(2, &v));
    }
    if (fields && (m.octet & 2)) fields = GetNumber(r, false, &m.calling);
    if (fields && (m.octet & 8)) fields = GetNumber(r, false, &m.original);
  } else if (n == "GRQ" || n == "ACM") {
    fields = r.Get(8, &v);
    m.octet = uint8_t(v);
  } else if (IsGroup(n)) {
    fields = r.Get(8, &v);
    m.range = uint8_t(v);
    // The status field holds one bit per circuit of the range, in octets.
    const uint32_t bytes = GroupHasStatus(n) && m.range != 0 ? (m.range + 1u + 7u) / 8u : 0u;
    for (uint32_t i = 0; fields && i < bytes; ++i) {
      fields = r.Get(8, &v);
      m.status.push_back(uint8_t(v));
    }
  } else if (n == "EUM") {
    m.rest.assign(msu.begin() + long(r.Byte()), msu.end());
  }
  if (!fields) {
    d.error = n + " shorter than its fields";
    return d;
  }
  if (n != "EUM" && r.BytesLeft() != 0) {
    d.error = n + " longer than its fields by " + std::to_string(r.BytesLeft());
    return d;
  }
  d.ok = true;
  return d;
}

}  // namespace vxqtest
