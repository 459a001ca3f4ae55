// LAPD frames as the board hands them over: address (SAPI, C/R, TEI),
// control field in modulo-128 numbering and the information field; the
// board keeps the flags and the frame check to itself.
#pragma once

#include <cstddef>
#include <cstdint>

namespace isdn {

inline constexpr size_t kMaxInfo = 260;  // N201
inline constexpr size_t kMaxFrame = 2 + 2 + kMaxInfo;

enum class FrameKind : uint8_t { I, RR, RNR, REJ, SABME, DM, UI, DISC, UA, FRMR, XID };

struct LapdFrame {
  uint8_t sapi = 0;
  uint8_t tei = 0;
  bool cr = false;  // the C/R bit as sent
  FrameKind kind = FrameKind::UI;
  uint8_t ns = 0;   // I-frames
  uint8_t nr = 0;   // I- and S-frames
  bool pf = false;  // poll or final bit
  const uint8_t* info = nullptr;
  size_t info_len = 0;
};

// False for bytes that are no frame: shorter than address and control,
// longer than kMaxFrame, address extension bits wrong, an unknown control
// field, an information field on a frame that may not carry one, or an
// S-frame or I-frame without its second control byte.
bool ParseLapdFrame(const uint8_t* data, size_t len, LapdFrame* out);

// Builders write into out (kMaxFrame bytes) and return the length.
size_t BuildUFrame(uint8_t* out, uint8_t sapi, uint8_t tei, bool cr, FrameKind kind, bool pf);
size_t BuildSFrame(uint8_t* out, uint8_t sapi, uint8_t tei, bool cr, FrameKind kind, uint8_t nr, bool pf);
// info_len at most kMaxInfo.
size_t BuildIFrame(uint8_t* out, uint8_t sapi, uint8_t tei, bool cr, uint8_t ns, uint8_t nr, bool p,
                   const uint8_t* info, size_t info_len);

const char* FrameKindName(FrameKind kind);

}  // namespace isdn
