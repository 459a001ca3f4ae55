#include "modules/rtp/rtp_packet.h"

#include <cstring>

namespace rtp {

namespace {

constexpr char kDtmfChars[] = "0123456789*#ABCD";

uint16_t Get16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
uint32_t Get32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
void Put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}
void Put32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

}  // namespace

Reject Parse(const uint8_t* data, size_t size, Packet* out) {
  if (data == nullptr || size < kHeaderSize) return Reject::kShort;
  if ((data[0] >> 6) != 2) return Reject::kVersion;
  const bool padding = (data[0] & 0x20) != 0;
  const bool extension = (data[0] & 0x10) != 0;
  const size_t csrc = data[0] & 0x0f;
  size_t at = kHeaderSize + 4 * csrc;
  if (at > size) return Reject::kCsrc;
  if (extension) {
    if (at + 4 > size) return Reject::kExtension;
    const size_t words = Get16(data + at + 2);
    at += 4 + 4 * words;
    if (at > size) return Reject::kExtension;
  }
  size_t end = size;
  if (padding) {
    const size_t pad = data[size - 1];
    if (pad == 0 || pad > end - at) return Reject::kPadding;
    end -= pad;
  }
  Packet p;
  p.header.marker = (data[1] & 0x80) != 0;
  p.header.payloadType = data[1] & 0x7f;
  p.header.seq = Get16(data + 2);
  p.header.timestamp = Get32(data + 4);
  p.header.ssrc = Get32(data + 8);
  p.payload = data + at;
  p.payloadSize = end - at;
  *out = p;
  return Reject::kNone;
}

void BuildHeader(const Header& h, uint8_t out[kHeaderSize]) {
  out[0] = 0x80;
  out[1] = uint8_t((h.marker ? 0x80 : 0) | (h.payloadType & 0x7f));
  Put16(&out[2], h.seq);
  Put32(&out[4], h.timestamp);
  Put32(&out[8], h.ssrc);
}

std::vector<uint8_t> Build(const Header& h, const uint8_t* payload, size_t size) {
  std::vector<uint8_t> out(kHeaderSize + size);
  BuildHeader(h, out.data());
  if (size > 0) std::memcpy(&out[kHeaderSize], payload, size);
  return out;
}

bool ParseTelEvent(const uint8_t* payload, size_t size, TelEvent* out) {
  if (payload == nullptr || size < kTelEventSize) return false;
  out->event = payload[0];
  out->end = (payload[1] & 0x80) != 0;
  out->volume = payload[1] & 0x3f;
  out->duration = Get16(payload + 2);
  return true;
}

void BuildTelEvent(const TelEvent& e, uint8_t out[kTelEventSize]) {
  out[0] = e.event;
  out[1] = uint8_t((e.end ? 0x80 : 0) | (e.volume & 0x3f));
  Put16(out + 2, e.duration);
}

int32_t DtmfEventOf(int32_t digit) {
  if (digit >= 'a' && digit <= 'd') digit = digit - 'a' + 'A';
  for (int32_t i = 0; i < 16; ++i) {
    if (kDtmfChars[i] == digit) return i;
  }
  return -1;
}

char DtmfCharOf(int32_t event) { return event >= 0 && event < 16 ? kDtmfChars[event] : '?'; }

}  // namespace rtp
