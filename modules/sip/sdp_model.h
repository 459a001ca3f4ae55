// The module's SDP model: session descriptions read from a body (outside
// input: a media line with an unusable port or payload number is no media
// line at all, and a description without a connection address has none),
// and the offers and answers the module writes for the library. A
// description is the object the library holds as a SipSdp and frees with
// QorSipSDPFreeResource.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "modules/contract/sip_contract.h"

namespace sipmod {

struct SdpDesc {
  // The views the library reads; null when absent.
  const SipSdpMedia* Media() const { return hasMedia ? &media : nullptr; }
  const SipSdpConnection* Connection() const { return hasConnection ? &connection : nullptr; }

  // What was read.
  bool hasMedia = false;
  bool hasConnection = false;
  std::string address;            // the connection address of the audio
  int32_t port = 0;
  std::vector<int32_t> payloads;  // in the order offered
  int32_t direction = 0;          // 0 send and receive, 1 send only, 2 receive only
  int32_t telEventPayload = -1;   // the rtpmap of telephone-event/8000, -1 none
  std::vector<std::pair<std::string, std::string>> attributes;  // of the audio media, in order

 private:
  friend std::unique_ptr<SdpDesc> ParseSdp(const std::string& text);
  SipSdpMedia media{};
  SipSdpConnection connection{};
  std::deque<std::string> texts_;
  std::deque<SipList> nodes_;
  std::deque<SipSdpAttr> attrs_;
  const char* Keep(const std::string& t);
  const SipList* List(const std::vector<const void*>& values);
};

inline SdpDesc* DescOf(SipSdp* s) { return reinterpret_cast<SdpDesc*>(s); }
inline const SdpDesc* DescOf(const SipSdp* s) { return reinterpret_cast<const SdpDesc*>(s); }
inline SipSdp* AsSdp(SdpDesc* d) { return reinterpret_cast<SipSdp*>(d); }

// A description of the text; null when the text is no SDP (no "v=0").
std::unique_ptr<SdpDesc> ParseSdp(const std::string& text);

// An offer of the payload types (in order) and telephone-event 101 at the
// address and port, sending and receiving.
std::string BuildOffer(const std::string& addr, int32_t port, const std::vector<int32_t>& payloads, bool g729b);
// The answer to an offer at the address and port: the first offered
// payload type that supported() accepts, the offer's telephone-event, the
// direction mirrored. Empty when no offered payload type is supported.
std::string BuildAnswer(const SdpDesc& offer, const std::string& addr, int32_t port,
                        bool (*supported)(int32_t board, int32_t payload), int32_t board, bool g729b);

}  // namespace sipmod
