// RTP packets (RFC 3550) and telephone-event payloads (RFC 4733): building
// them, and reading packets from the network, which are outside input:
// every length is checked before it is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rtp {

inline constexpr size_t kHeaderSize = 12;

struct Header {
  bool marker = false;
  uint8_t payloadType = 0;
  uint16_t seq = 0;
  uint32_t timestamp = 0;
  uint32_t ssrc = 0;
};

// A packet read from the network: its header and where its payload lies in
// the bytes it was read from.
struct Packet {
  Header header;
  const uint8_t* payload = nullptr;
  size_t payloadSize = 0;
};

// Why a packet was dropped.
enum class Reject {
  kNone,
  kShort,      // shorter than a header
  kVersion,    // not version 2
  kCsrc,       // contributing sources past the end
  kExtension,  // a header extension past the end
  kPadding,    // padding longer than what is left
};

// Reads a packet; kNone with out filled, else the reason (out untouched).
Reject Parse(const uint8_t* data, size_t size, Packet* out);
// A packet of version 2 without extensions: header then payload.
std::vector<uint8_t> Build(const Header& h, const uint8_t* payload, size_t size);
// Just the header of such a packet.
void BuildHeader(const Header& h, uint8_t out[kHeaderSize]);

// The telephone event of an RFC 4733 payload.
struct TelEvent {
  uint8_t event = 0;
  bool end = false;
  uint8_t volume = 0;
  uint16_t duration = 0;
};
inline constexpr size_t kTelEventSize = 4;
// False for a payload shorter than an event.
bool ParseTelEvent(const uint8_t* payload, size_t size, TelEvent* out);
void BuildTelEvent(const TelEvent& e, uint8_t out[kTelEventSize]);

// The event of a DTMF character ('0'..'9', '*', '#', 'A'..'D'; a..d as
// capitals), -1 for any other; and the character of an event 0..15.
int32_t DtmfEventOf(int32_t digit);
char DtmfCharOf(int32_t event);

}  // namespace rtp
