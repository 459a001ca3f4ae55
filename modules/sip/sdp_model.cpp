#include "modules/sip/sdp_model.h"

#include <strings.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <sstream>

namespace sipmod {

namespace {

std::vector<std::string> Words(const std::string& s) {
  std::vector<std::string> w;
  std::istringstream in(s);
  for (std::string t; in >> t;) w.push_back(t);
  return w;
}

// A decimal number within [lo, hi], else -1.
int32_t Number(const std::string& t, int32_t lo, int32_t hi) {
  if (t.empty() || t.size() > 5) return -1;
  for (char c : t) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return -1;
  }
  const int32_t n = int32_t(std::strtol(t.c_str(), nullptr, 10));
  return n >= lo && n <= hi ? n : -1;
}

int32_t DirectionOf(const std::string& name) {
  if (strcasecmp(name.c_str(), "sendonly") == 0) return 1;
  if (strcasecmp(name.c_str(), "recvonly") == 0) return 2;
  if (strcasecmp(name.c_str(), "sendrecv") == 0 || strcasecmp(name.c_str(), "inactive") == 0) return 0;
  return -1;
}

const char* RtpmapOf(int32_t pt) {
  switch (pt) {
    case 0:
      return "PCMU/8000";
    case 3:
      return "GSM/8000";
    case 8:
      return "PCMA/8000";
    case 18:
      return "G729/8000";
    default:
      return nullptr;
  }
}

std::string Head(const std::string& addr) {
  static std::atomic<uint32_t> session{1};
  const uint32_t id = session++;
  return "v=0\r\no=- " + std::to_string(id) + " " + std::to_string(id) + " IN IP4 " + addr + "\r\ns=-\r\nc=IN IP4 " +
         addr + "\r\nt=0 0\r\n";
}

std::string MediaLines(int32_t port, const std::vector<int32_t>& payloads, int32_t telEvent, const char* direction,
                       bool g729b) {
  std::string m = "m=audio " + std::to_string(port) + " RTP/AVP";
  for (int32_t pt : payloads) m += " " + std::to_string(pt);
  if (telEvent >= 0) m += " " + std::to_string(telEvent);
  m += "\r\n";
  for (int32_t pt : payloads) {
    if (const char* map = RtpmapOf(pt)) m += "a=rtpmap:" + std::to_string(pt) + " " + map + "\r\n";
    if (pt == 18 && !g729b) m += "a=fmtp:18 annexb=no\r\n";
  }
  if (telEvent >= 0) {
    m += "a=rtpmap:" + std::to_string(telEvent) + " telephone-event/8000\r\na=fmtp:" + std::to_string(telEvent) +
         " 0-15\r\n";
  }
  m += "a=ptime:20\r\na=" + std::string(direction) + "\r\n";
  return m;
}

}  // namespace

const char* SdpDesc::Keep(const std::string& t) {
  texts_.push_back(t);
  return texts_.back().c_str();
}

const SipList* SdpDesc::List(const std::vector<const void*>& values) {
  const SipList* next = nullptr;
  for (auto it = values.rbegin(); it != values.rend(); ++it) {
    nodes_.push_back(SipList{next, *it});
    next = &nodes_.back();
  }
  return next;
}

std::unique_ptr<SdpDesc> ParseSdp(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  if (lines.empty() || lines[0] != "v=0") return nullptr;
  auto d = std::make_unique<SdpDesc>();
  std::string sessionAddr, mediaAddr, portText;
  int32_t sessionDirection = -1, mediaDirection = -1;
  enum { kSession, kAudio, kOther } where = kSession;
  bool seenAudio = false, mediaOk = false;
  std::vector<std::string> payloadTexts;
  for (const std::string& l : lines) {
    if (l.size() < 2 || l[1] != '=') continue;
    const char type = l[0];
    const std::string value = l.substr(2);
    if (type == 'm') {
      where = kOther;
      const std::vector<std::string> w = Words(value);
      if (seenAudio || w.size() < 3 || w[0] != "audio") continue;
      seenAudio = true;
      where = kAudio;
      const std::string port = w[1].substr(0, w[1].find('/'));
      mediaOk = Number(port, 1, 65535) > 0;
      portText = port;
      for (size_t i = 3; i < w.size(); ++i) {
        const int32_t pt = Number(w[i], 0, 127);
        if (pt < 0) mediaOk = false;  // a payload number outside 0..127 spoils the line
        d->payloads.push_back(pt);
        payloadTexts.push_back(w[i]);
      }
      if (d->payloads.empty()) mediaOk = false;
      continue;
    }
    if (type == 'c') {
      const std::vector<std::string> w = Words(value);
      if (w.size() < 3 || w[0] != "IN" || w[1] != "IP4") continue;
      const std::string addr = w[2].substr(0, w[2].find('/'));
      if (where == kSession) sessionAddr = addr;
      if (where == kAudio) mediaAddr = addr;
      continue;
    }
    if (type != 'a' || where == kOther) continue;
    const size_t colon = value.find(':');
    const std::string name = value.substr(0, colon);
    const std::string attr = colon == std::string::npos ? "" : value.substr(colon + 1);
    const int32_t dir = DirectionOf(name);
    if (where == kSession) {
      if (dir >= 0) sessionDirection = dir;
      continue;
    }
    if (dir >= 0) mediaDirection = dir;
    d->attributes.emplace_back(name, attr);
    if (strcasecmp(name.c_str(), "rtpmap") == 0 && attr.find("telephone-event/8000") != std::string::npos &&
        d->telEventPayload < 0) {
      d->telEventPayload = Number(Words(attr).empty() ? "" : Words(attr)[0], 0, 127);
    }
  }
  d->direction = mediaDirection >= 0 ? mediaDirection : (sessionDirection >= 0 ? sessionDirection : 0);
  d->address = !mediaAddr.empty() ? mediaAddr : sessionAddr;
  if (!d->address.empty()) {
    d->hasConnection = true;
    d->connection.nettype = d->Keep("IN");
    d->connection.addrtype = d->Keep("IP4");
    d->connection.address = d->Keep(d->address);
  }
  if (seenAudio && mediaOk) {
    d->hasMedia = true;
    d->port = Number(portText, 1, 65535);
    d->media.media = d->Keep("audio");
    d->media.port = d->Keep(portText);
    std::vector<const void*> pts, attrs;
    for (const std::string& p : payloadTexts) pts.push_back(d->Keep(p));
    for (const auto& a : d->attributes) {
      d->attrs_.push_back(SipSdpAttr{d->Keep(a.first), d->Keep(a.second)});
      attrs.push_back(&d->attrs_.back());
    }
    d->media.payloads = d->List(pts);
    d->media.attributes = d->List(attrs);
  } else {
    d->payloads.clear();
  }
  return d;
}

std::string BuildOffer(const std::string& addr, int32_t port, const std::vector<int32_t>& payloads, bool g729b) {
  return Head(addr) + MediaLines(port, payloads, 101, "sendrecv", g729b);
}

std::string BuildAnswer(const SdpDesc& offer, const std::string& addr, int32_t port,
                        bool (*supported)(int32_t board, int32_t payload), int32_t board, bool g729b) {
  int32_t chosen = -1;
  for (int32_t pt : offer.payloads) {
    if (pt != offer.telEventPayload && supported(board, pt)) {
      chosen = pt;
      break;
    }
  }
  if (chosen < 0) return "";
  const char* direction = offer.direction == 1 ? "recvonly" : (offer.direction == 2 ? "sendonly" : "sendrecv");
  return Head(addr) + MediaLines(port, {chosen}, offer.telEventPayload, direction, g729b);
}

}  // namespace sipmod
