#include "modules/isdn/lapd_frame.h"

#include <cstring>

namespace isdn {
namespace {

constexpr uint8_t kPfBit = 0x10;  // in the one-byte U control field

struct UCode {
  FrameKind kind;
  uint8_t control;  // P/F bit clear
  bool info;        // may carry an information field
};
constexpr UCode kUCodes[] = {
    {FrameKind::SABME, 0x6F, false}, {FrameKind::DM, 0x0F, false},  {FrameKind::UI, 0x03, true},
    {FrameKind::DISC, 0x43, false},  {FrameKind::UA, 0x63, false},  {FrameKind::FRMR, 0x87, true},
    {FrameKind::XID, 0xAF, true},
};

struct SCode {
  FrameKind kind;
  uint8_t control;
};
constexpr SCode kSCodes[] = {{FrameKind::RR, 0x01}, {FrameKind::RNR, 0x05}, {FrameKind::REJ, 0x09}};

size_t PutAddress(uint8_t* out, uint8_t sapi, uint8_t tei, bool cr) {
  out[0] = static_cast<uint8_t>(((sapi & 0x3F) << 2) | (cr ? 0x02 : 0x00));
  out[1] = static_cast<uint8_t>(((tei & 0x7F) << 1) | 0x01);
  return 2;
}

}  // namespace

bool ParseLapdFrame(const uint8_t* data, size_t len, LapdFrame* out) {
  if (data == nullptr || out == nullptr || len < 3 || len > kMaxFrame) return false;
  // EA bits: 0 after the first address byte, 1 after the second.
  if ((data[0] & 0x01) != 0 || (data[1] & 0x01) != 1) return false;
  LapdFrame f;
  f.sapi = static_cast<uint8_t>(data[0] >> 2);
  f.cr = (data[0] & 0x02) != 0;
  f.tei = static_cast<uint8_t>(data[1] >> 1);
  const uint8_t c0 = data[2];
  if ((c0 & 0x01) == 0) {
    if (len < 4) return false;
    f.kind = FrameKind::I;
    f.ns = static_cast<uint8_t>(c0 >> 1);
    f.nr = static_cast<uint8_t>(data[3] >> 1);
    f.pf = (data[3] & 0x01) != 0;
    f.info = data + 4;
    f.info_len = len - 4;
    *out = f;
    return true;
  }
  if ((c0 & 0x03) == 0x01) {
    for (const SCode& s : kSCodes) {
      if (s.control != c0) continue;
      if (len != 4) return false;
      f.kind = s.kind;
      f.nr = static_cast<uint8_t>(data[3] >> 1);
      f.pf = (data[3] & 0x01) != 0;
      *out = f;
      return true;
    }
    return false;
  }
  for (const UCode& u : kUCodes) {
    if (u.control != (c0 & ~kPfBit)) continue;
    if (!u.info && len != 3) return false;
    if (len - 3 > kMaxInfo) return false;  // at most N201 octets of information
    f.kind = u.kind;
    f.pf = (c0 & kPfBit) != 0;
    f.info = data + 3;
    f.info_len = len - 3;
    *out = f;
    return true;
  }
  return false;
}

size_t BuildUFrame(uint8_t* out, uint8_t sapi, uint8_t tei, bool cr, FrameKind kind, bool pf) {
  size_t n = PutAddress(out, sapi, tei, cr);
  for (const UCode& u : kUCodes) {
    if (u.kind == kind) out[n] = static_cast<uint8_t>(u.control | (pf ? kPfBit : 0));
  }
  return n + 1;
}

size_t BuildSFrame(uint8_t* out, uint8_t sapi, uint8_t tei, bool cr, FrameKind kind, uint8_t nr, bool pf) {
  size_t n = PutAddress(out, sapi, tei, cr);
  for (const SCode& s : kSCodes) {
    if (s.kind == kind) out[n] = s.control;
  }
  out[n + 1] = static_cast<uint8_t>(((nr & 0x7F) << 1) | (pf ? 1 : 0));
  return n + 2;
}

size_t BuildIFrame(uint8_t* out, uint8_t sapi, uint8_t tei, bool cr, uint8_t ns, uint8_t nr, bool p,
                   const uint8_t* info, size_t info_len) {
  size_t n = PutAddress(out, sapi, tei, cr);
  out[n] = static_cast<uint8_t>((ns & 0x7F) << 1);
  out[n + 1] = static_cast<uint8_t>(((nr & 0x7F) << 1) | (p ? 1 : 0));
  n += 2;
  if (info_len > kMaxInfo) info_len = kMaxInfo;
  if (info_len != 0) std::memcpy(out + n, info, info_len);
  return n + info_len;
}

const char* FrameKindName(FrameKind kind) {
  switch (kind) {
    case FrameKind::I: return "I";
    case FrameKind::RR: return "RR";
    case FrameKind::RNR: return "RNR";
    case FrameKind::REJ: return "REJ";
    case FrameKind::SABME: return "SABME";
    case FrameKind::DM: return "DM";
    case FrameKind::UI: return "UI";
    case FrameKind::DISC: return "DISC";
    case FrameKind::UA: return "UA";
    case FrameKind::FRMR: return "FRMR";
    case FrameKind::XID: return "XID";
  }
  return "?";
}

}  // namespace isdn
