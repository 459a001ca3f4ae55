// The module's common services: SIP URI texts (completion, check,
// conversion of a URI view), text helpers, lists and recursive mutexes.
#include "modules/sip/sip_text.h"

#include <strings.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "modules/sip/sip_module.h"

namespace sipmod {

namespace {

bool HasScheme(const std::string& t) {
  return strncasecmp(t.c_str(), "sip:", 4) == 0 || strncasecmp(t.c_str(), "sips:", 5) == 0;
}

std::string Trimmed(const char* text) {
  std::string t = text != nullptr ? text : "";
  size_t a = 0, b = t.size();
  while (a < b && std::isspace(static_cast<unsigned char>(t[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(t[b - 1]))) --b;
  return t.substr(a, b - a);
}

int32_t Put(const std::string& t, char* out, int32_t size) {
  if (out == nullptr || size <= 0 || t.size() >= size_t(size)) return -1;
  std::memcpy(out, t.c_str(), t.size() + 1);
  return 0;
}

}  // namespace

bool ParseUriText(const std::string& text, UriParts* out) {
  std::string t = Trimmed(text.c_str());
  // A URI goes into a header line: a line break or another control
  // character inside it would start a header of the caller's making.
  for (const char c : t) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  }
  // A name-addr: the URI between the angle brackets.
  const size_t lt = t.find('<');
  if (lt != std::string::npos) {
    const size_t gt = t.find('>', lt);
    if (gt == std::string::npos) return false;
    t = t.substr(lt + 1, gt - lt - 1);
  }
  UriParts p;
  if (strncasecmp(t.c_str(), "sips:", 5) == 0) {
    p.scheme = "sips";
    t = t.substr(5);
  } else if (strncasecmp(t.c_str(), "sip:", 4) == 0) {
    p.scheme = "sip";
    t = t.substr(4);
  } else {
    return false;
  }
  const size_t semi = t.find(';');
  if (semi != std::string::npos) {
    p.params = t.substr(semi + 1);
    t = t.substr(0, semi);
  }
  const size_t q = t.find('?');
  if (q != std::string::npos) t = t.substr(0, q);
  const size_t at = t.rfind('@');
  if (at != std::string::npos) {
    p.user = t.substr(0, at);
    const size_t colon = p.user.find(':');  // user:password is never kept
    if (colon != std::string::npos) p.user = p.user.substr(0, colon);
    t = t.substr(at + 1);
    if (p.user.empty()) return false;
  }
  std::string host = t, port;
  if (!host.empty() && host[0] == '[') {
    const size_t rb = host.find(']');
    if (rb == std::string::npos) return false;
    port = rb + 1 < host.size() && host[rb + 1] == ':' ? host.substr(rb + 2) : "";
    host = host.substr(0, rb + 1);
  } else {
    const size_t colon = host.find(':');
    if (colon != std::string::npos) {
      port = host.substr(colon + 1);
      host = host.substr(0, colon);
    }
  }
  if (host.empty()) return false;
  for (char c : host) {
    if (std::isspace(static_cast<unsigned char>(c)) || c == '<' || c == '>' || c == '"') return false;
  }
  if (!port.empty()) {
    if (port.size() > 5) return false;
    for (char c : port) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    const long n = std::strtol(port.c_str(), nullptr, 10);
    if (n < 1 || n > 65535) return false;
  }
  p.host = host;
  p.port = port;
  *out = p;
  return true;
}

std::string UriShortForm(const SipUri* uri) {
  if (uri == nullptr || uri->host == nullptr) return "";
  std::string s;
  if (uri->user != nullptr && uri->user[0] != '\0') s = std::string(uri->user) + "@";
  s += uri->host;
  if (uri->port != nullptr && uri->port[0] != '\0') s += std::string(":") + uri->port;
  return s;
}

int32_t UpdateUriScheme(const char* text, char* out, int32_t size) {
  const std::string t = Trimmed(text);
  if (t.empty()) return -1;
  if (HasScheme(t) || t.find('<') != std::string::npos) return Put(t, out, size);
  return Put("sip:" + t, out, size);
}

int32_t UpdateHostScheme(const char* text, const char* host, char* out, int32_t size) {
  std::string t = Trimmed(text);
  if (t.empty()) return -1;
  if (t.find('@') != std::string::npos || t.find('<') != std::string::npos) return UpdateUriScheme(t.c_str(), out, size);
  if (HasScheme(t)) t = t.substr(t.find(':') + 1);
  const std::string h = Trimmed(host);
  if (h.empty()) return UpdateUriScheme(t.c_str(), out, size);
  return Put("sip:" + t + "@" + h, out, size);
}

int32_t CheckUrl(const char* url) {
  if (url == nullptr) return -1;
  UriParts p;
  return ParseUriText(url, &p) ? 0 : -1;
}

char* Clrspace(char* text) {
  if (text == nullptr) return nullptr;
  const std::string t = Trimmed(text);
  std::memmove(text, t.c_str(), t.size() + 1);
  return text;
}

// ---- Mutexes ----

}  // namespace sipmod

struct SipMutex {
  std::recursive_mutex mu;
};

namespace sipmod {

SipMutex* MutexInit() { return new (std::nothrow) SipMutex; }
int32_t MutexDestroy(SipMutex* m) {
  if (m == nullptr) return -1;
  delete m;
  return 0;
}
int32_t MutexLock(SipMutex* m) {
  if (m == nullptr) return -1;
  m->mu.lock();
  return 0;
}
int32_t MutexUnlock(SipMutex* m) {
  if (m == nullptr) return -1;
  m->mu.unlock();
  return 0;
}

}  // namespace sipmod
