#include "modules/sip/sip_message.h"

#include <strings.h>

#include <cstring>

#include <sofia-sip/sip.h>
#include <sofia-sip/sip_header.h>
#include <sofia-sip/su_alloc.h>

namespace sipmod {

const char* MessageData::Keep(const std::string& text) {
  texts_.push_back(text);
  return texts_.back().c_str();
}

const SipList* MessageData::MakeList(const std::vector<const void*>& values) {
  const SipList* next = nullptr;
  for (auto it = values.rbegin(); it != values.rend(); ++it) {
    nodes_.push_back(SipList{next, *it});
    next = &nodes_.back();
  }
  return next;
}

SipUri* MessageData::NewUri() {
  uris_.push_back(SipUri{});
  return &uris_.back();
}

const char* MessageData::Header(const char* name) const {
  if (name == nullptr) return nullptr;
  for (const auto& h : headers) {
    if (strcasecmp(h.first.c_str(), name) == 0) return h.second.c_str();
  }
  return nullptr;
}

namespace {

void FillUri(MessageData& m, SipUri& u, const url_t* url) {
  if (url == nullptr) return;
  u.scheme = m.KeepOrNull(url->url_scheme);
  u.user = m.KeepOrNull(url->url_user);
  u.host = m.KeepOrNull(url->url_host);
  u.port = m.KeepOrNull(url->url_port);
  u.params = m.KeepOrNull(url->url_params);
}

// A display name as the peer means it: a quoted string without its quotes
// and escapes.
std::string Unquoted(const char* text) {
  const size_t n = std::strlen(text);
  if (n < 2 || text[0] != '"' || text[n - 1] != '"') return text;
  std::string out;
  for (size_t i = 1; i + 1 < n; ++i) {
    if (text[i] == '\\' && i + 2 < n) ++i;
    out += text[i];
  }
  return out;
}

void FillNameAddr(MessageData& m, SipNameAddr& na, const sip_addr_t* a) {
  if (a == nullptr) return;
  na.display = a->a_display != nullptr ? m.Keep(Unquoted(a->a_display)) : nullptr;
  FillUri(m, na.uri, a->a_url);
}

// The field value of a known header, as the stack prints it.
void KeepHeader(MessageData& m, const char* name, const void* header) {
  if (header == nullptr) return;
  su_home_t home[1] = {SU_HOME_INIT(home)};
  char* text = sip_header_as_string(home, static_cast<const sip_header_t*>(header));
  if (text != nullptr) m.headers.emplace_back(name, text);
  su_home_deinit(home);
}

}  // namespace

std::unique_ptr<MessageData> FromParsed(const sip_s* sip) {
  auto m = std::make_unique<MessageData>();
  if (sip == nullptr) return m;
  SipMessage& v = m->view;
  if (sip->sip_request != nullptr) v.method = m->KeepOrNull(sip->sip_request->rq_method_name);
  if (sip->sip_status != nullptr) {
    v.status = sip->sip_status->st_status;
    v.reason = m->KeepOrNull(sip->sip_status->st_phrase);
  }
  std::vector<const void*> contacts;
  for (const sip_contact_t* c = sip->sip_contact; c != nullptr; c = c->m_next) {
    SipUri* u = m->NewUri();
    FillUri(*m, *u, c->m_url);
    contacts.push_back(u);
  }
  v.contact_count = int32_t(contacts.size());
  v.contacts = m->MakeList(contacts);
  if (sip->sip_content_type != nullptr && sip->sip_content_type->c_type != nullptr) {
    std::string type = sip->sip_content_type->c_type;
    const size_t slash = type.find('/');
    v.content_type = m->Keep(type.substr(0, slash));
    v.content_subtype = m->Keep(slash != std::string::npos ? type.substr(slash + 1) : "");
  }
  if (sip->sip_cseq != nullptr) v.cseq_method = m->KeepOrNull(sip->sip_cseq->cs_method_name);
  FillNameAddr(*m, v.from, sip->sip_from);
  FillNameAddr(*m, v.to, sip->sip_to);
  std::vector<const void*> bodies;
  if (sip->sip_payload != nullptr && sip->sip_payload->pl_data != nullptr && sip->sip_payload->pl_len > 0) {
    const std::string body(sip->sip_payload->pl_data, sip->sip_payload->pl_len);
    bodies.push_back(m->Keep(body));
    m->body = body;
    if (v.content_type != nullptr && strcasecmp(v.content_type, "application") == 0 &&
        strcasecmp(v.content_subtype, "sdp") == 0) {
      m->sdp = body;
      v.has_sdp = 1;
    }
  }
  v.bodies = m->MakeList(bodies);
  KeepHeader(*m, "Require", sip->sip_require);
  KeepHeader(*m, "RSeq", sip->sip_rseq);
  KeepHeader(*m, "Refer-To", sip->sip_refer_to);
  KeepHeader(*m, "Subscription-State", sip->sip_subscription_state);
  KeepHeader(*m, "Event", sip->sip_event);
  KeepHeader(*m, "Referred-By", sip->sip_referred_by);
  for (const sip_unknown_t* u = sip->sip_unknown; u != nullptr; u = u->un_next) {
    if (u->un_name != nullptr) m->headers.emplace_back(u->un_name, u->un_value != nullptr ? u->un_value : "");
  }
  return m;
}

}  // namespace sipmod
