// The module's message object: the view the library reads (SipMessage,
// first, so a SipMessage* is a MessageData*) and everything it points at.
// A received message is filled from the stack's parsed message; a message
// the library builds collects its headers, body and contact here until one
// Send hands the whole request or response to the stack.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "modules/contract/sip_contract.h"

struct sip_s;

namespace sipmod {

struct MessageData {
  SipMessage view{};

  // What a built message is for, and where it goes.
  enum class Kind { kReceived, kInvite, kResponse, kAck, kInfo, kRefer, kNotify, kOptions, kPrack, kSubscribe,
                    kOptionsOutCall };
  Kind kind = Kind::kReceived;
  int32_t board = -1;
  int32_t appCh = -1;
  int32_t tid = 0;       // responses
  int32_t did = 0;       // requests in a dialog
  int32_t status = 0;    // responses
  int32_t notifyKind = 0;
  std::string to, from, target, option, publicAddr, contact, contentType, body, eventPackage;
  int32_t publicPort = 0;
  int32_t localPort = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // set by the library or received
  std::string sdp;       // a body of type application/sdp

  // Keeps a text for the view; the pointer stays valid with the object.
  const char* Keep(const std::string& text);
  const char* KeepOrNull(const char* text) { return text != nullptr ? Keep(text) : nullptr; }
  // A list of these values, in order (null when empty); the values must
  // point at something this object keeps.
  const SipList* MakeList(const std::vector<const void*>& values);
  SipUri* NewUri();
  // The first header of that name (case does not matter); null when none.
  const char* Header(const char* name) const;

 private:
  std::deque<std::string> texts_;
  std::deque<SipList> nodes_;
  std::deque<SipUri> uris_;
  std::deque<SipSdpAttr> attrs_;
};

inline MessageData* DataOf(SipMessage* m) { return reinterpret_cast<MessageData*>(m); }
inline const MessageData* DataOf(const SipMessage* m) { return reinterpret_cast<const MessageData*>(m); }

// A received message's view from the stack's parsed form.
std::unique_ptr<MessageData> FromParsed(const sip_s* sip);

}  // namespace sipmod
