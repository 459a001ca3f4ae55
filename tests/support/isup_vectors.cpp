#include "tests/support/isup_vectors.h"

#include <cstdio>

namespace vxqtest {

namespace {

void Append(IsupBytes& to, const IsupBytes& more) { to.insert(to.end(), more.begin(), more.end()); }

// A variable parameter: its length octet and its value.
IsupBytes Lv(const IsupBytes& value) {
  IsupBytes out{uint8_t(value.size())};
  Append(out, value);
  return out;
}

IsupBytes Cut(IsupBytes m, size_t n) {
  m.resize(n);
  return m;
}

}  // namespace

IsupBytes IsupMsuOf(uint16_t cic, uint8_t type, const IsupBytes& params) {
  IsupBytes m{0x85, 0x0C, 0x0B, 0x0A, 0x03, 0x02, 0x01, uint8_t(cic & 0x0F), uint8_t(cic), uint8_t(cic >> 8), type};
  Append(m, params);
  return m;
}

IsupBytes BcdOf(const std::string& digits) {
  IsupBytes out((digits.size() + 1) / 2, 0);
  for (size_t i = 0; i < digits.size(); ++i) {
    const uint8_t d = uint8_t(digits[i] - '0');
    out[i / 2] = uint8_t(out[i / 2] | (i % 2 == 0 ? d : d << 4));
  }
  return out;
}

IsupBytes NumberOf(uint8_t nature, uint8_t second, const std::string& digits) {
  IsupBytes out{uint8_t((digits.size() % 2 != 0 ? 0x80 : 0x00) | nature), second};
  Append(out, BcdOf(digits));
  return out;
}

IsupBytes IamVector(uint16_t cic, const std::string& called, const std::string& calling,
                    const std::string& originalCalled) {
  // Nature of connection, forward call indicators, calling party's
  // category (ordinary subscriber), transmission medium (speech).
  IsupBytes p{0x00, 0x60, 0x01, 0x0A, 0x00};
  const IsupBytes number = Lv(NumberOf(0x03, 0x10, called));
  p.push_back(2);                            // to the called party number
  p.push_back(uint8_t(1 + number.size()));  // to the optional part
  Append(p, number);
  if (!calling.empty()) {
    p.push_back(0x0A);
    Append(p, Lv(NumberOf(0x03, 0x13, calling)));
  }
  if (!originalCalled.empty()) {
    p.push_back(0x28);
    Append(p, Lv(NumberOf(0x03, 0x10, originalCalled)));
  }
  p.push_back(0x00);
  return IsupMsuOf(cic, 0x01, p);
}

IsupBytes SamVector(uint16_t cic, const std::string& digits) {
  IsupBytes value{uint8_t(digits.size() % 2 != 0 ? 0x80 : 0x00)};
  Append(value, BcdOf(digits));
  IsupBytes p{2, 0};  // the subsequent number, no optional parameters
  Append(p, Lv(value));
  return IsupMsuOf(cic, 0x02, p);
}

IsupBytes RelVector(uint16_t cic, uint8_t cause) {
  // Location user, coding ITU-T, then the cause with its extension bit.
  IsupBytes p{2, 0};
  Append(p, Lv({0x80, uint8_t(0x80 | cause)}));
  return IsupMsuOf(cic, 0x0C, p);
}

IsupBytes InfVector(uint16_t cic, const std::string& calling) {
  IsupBytes p{0x83, 0x00, 1, 0x0A};
  Append(p, Lv(NumberOf(0x03, 0x13, calling)));
  p.push_back(0x00);
  return IsupMsuOf(cic, 0x04, p);
}

IsupBytes UsrVector(uint16_t cic, const IsupBytes& info) {
  IsupBytes p{2, 0};
  Append(p, Lv(info));
  return IsupMsuOf(cic, 0x2D, p);
}

IsupBytes CqmVector(uint16_t cic, uint8_t range) { return IsupMsuOf(cic, 0x2A, {1, 1, range}); }

std::vector<IsupVector> IsupValidVectors() {
  return {
      {"iam_calling", IamVector(1, "12345678", "88001234"), 0x01},
      {"iam_original_called", IamVector(2, "1234567", "", "6655"), 0x01},
      {"sam", SamVector(1, "90"), 0x02},
      {"inr", IsupMsuOf(3, 0x03, {0x01, 0x00, 0}), 0x03},
      {"inf", InfVector(3, "5551234"), 0x04},
      {"acm", IsupMsuOf(1, 0x06, {0x16, 0x14, 0}), 0x06},
      {"con", IsupMsuOf(1, 0x07, {0x16, 0x14, 0}), 0x07},
      {"anm", IsupMsuOf(1, 0x09, {1, 0x11, 2, 0x16, 0x14, 0}), 0x09},
      {"rel", RelVector(1, 16), 0x0C},
      {"rlc", IsupMsuOf(1, 0x10, {0}), 0x10},
      {"rsc", IsupMsuOf(4, 0x12, {}), 0x12},
      {"blo", IsupMsuOf(4, 0x13, {}), 0x13},
      {"ubl", IsupMsuOf(4, 0x14, {}), 0x14},
      {"grs", IsupMsuOf(1, 0x17, {1, 1, 14}), 0x17},
      {"cgb", IsupMsuOf(17, 0x18, {0x00, 1, 3, 14, 0xFF, 0x7F}), 0x18},
      {"gra", IsupMsuOf(1, 0x29, {1, 3, 14, 0x10, 0x00}), 0x29},
      {"cqm", CqmVector(1, 31), 0x2A},
      {"cpg", IsupMsuOf(1, 0x2C, {0x01, 0}), 0x2C},
      {"usr", UsrVector(5, {0x04, 0x01, 0x02, 0x03}), 0x2D},
  };
}

std::vector<IsupVector> IsupHostileVectors() {
  const IsupBytes iam = IamVector(1, "12345678", "88001234");
  std::vector<IsupVector> v;
  for (size_t n : {12u, 16u, 17u, 18u, 20u, 24u}) v.push_back({"iam_cut_" + std::to_string(n), Cut(iam, n), 0x01});
  v.push_back({"iam_cut_last", Cut(iam, iam.size() - 1), 0x01});
  // Nineteen octets: the called number has no octet left.
  v.push_back({"iam_19", IsupMsuOf(1, 0x01, {0x00, 0x60, 0x01, 0x0A, 0x00, 2, 0, 0}), 0x01});
  IsupBytes m = iam;
  m[16] = 0xF0;
  v.push_back({"iam_called_pointer_past_end", m, 0x01});
  m = iam;
  m[17] = 0xF0;
  v.push_back({"iam_optional_pointer_past_end", m, 0x01});
  m = iam;
  m[18] = 0xF0;
  v.push_back({"iam_called_length_past_end", m, 0x01});
  m = Cut(iam, iam.size() - 1);  // no closing zero
  v.push_back({"iam_optional_without_end", m, 0x01});
  m = iam;
  m[m.size() - 8] = 0xF0;  // the calling number's length
  v.push_back({"iam_calling_length_past_end", m, 0x01});
  m = SamVector(1, "90");
  m[11] = 0x40;
  v.push_back({"sam_pointer_past_end", m, 0x02});
  m = RelVector(1, 16);
  m[13] = 9;
  v.push_back({"rel_cause_past_end", m, 0x0C});
  v.push_back({"rel_cut", Cut(RelVector(1, 16), 12), 0x0C});
  v.push_back({"inr_cut", Cut(IsupMsuOf(3, 0x03, {0x01, 0x00, 0}), 12), 0x03});
  v.push_back({"inf_optional_without_end", Cut(InfVector(3, "5551234"), InfVector(3, "5551234").size() - 1), 0x04});
  v.push_back({"cpg_optional_pointer_past_end", IsupMsuOf(1, 0x2C, {0x01, 9}), 0x2C});
  v.push_back({"grs_pointer_zero", IsupMsuOf(1, 0x17, {0, 1, 14}), 0x17});
  v.push_back({"cgb_status_short", IsupMsuOf(17, 0x18, {0x00, 1, 2, 14, 0xFF}), 0x18});
  v.push_back({"gra_status_missing", IsupMsuOf(1, 0x29, {1, 1, 14}), 0x29});
  v.push_back({"cqm_cut", Cut(CqmVector(1, 31), 12), 0x2A});
  m = UsrVector(5, {0x04, 0x01, 0x02, 0x03});
  m[13] = 200;
  v.push_back({"usr_length_past_end", m, 0x2D});
  return v;
}

bool WriteMtp3Pcap(const std::string& path, const std::vector<IsupBytes>& msus) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const uint32_t head[6] = {0xa1b2c3d4u, 0x00040002u, 0, 0, 65535, 141};
  bool ok = std::fwrite(head, sizeof head, 1, f) == 1;
  for (const IsupBytes& m : msus) {
    const uint32_t rec[4] = {0, 0, uint32_t(m.size()), uint32_t(m.size())};
    ok = ok && std::fwrite(rec, sizeof rec, 1, f) == 1 && std::fwrite(m.data(), m.size(), 1, f) == 1;
  }
  return std::fclose(f) == 0 && ok;
}

}  // namespace vxqtest
