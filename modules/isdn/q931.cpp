#include "modules/isdn/q931.h"

#include <cstring>

namespace isdn {
namespace {

enum Ie : uint8_t {
  IE_BEARER = 0x04,
  IE_CAUSE = 0x08,
  IE_CALL_STATE = 0x14,
  IE_CHANNEL_ID = 0x18,
  IE_PROGRESS = 0x1E,
  IE_DISPLAY = 0x28,
  IE_CALLING = 0x6C,
  IE_CALLING_SUB = 0x6D,
  IE_CALLED = 0x70,
  IE_CALLED_SUB = 0x71,
  IE_REDIRECTING = 0x74,
  IE_RESTART = 0x79,
  IE_USER_USER = 0x7E,
  IE_SENDING_COMPLETE = 0xA1,
};

constexpr uint8_t kNsapAfiIa5 = 0x50;  // X.213 AFI: the address is IA5 characters

// Printable IA5 characters only: what a far end sends lands in texts an
// application prints.
void CopyText(char* dst, size_t max, const uint8_t* src, size_t n, uint8_t* length) {
  size_t k = 0;
  for (size_t i = 0; i < n && k < max; ++i) {
    const uint8_t c = src[i] & 0x7F;
    if (c >= 0x20 && c < 0x7F) dst[k++] = char(c);
  }
  dst[k] = '\0';
  if (length != nullptr) *length = uint8_t(k);
}

// Octet 3 and its extensions (3a, 3b) of a number, then the digits.
void ReadNumber(const uint8_t* p, size_t n, Q931Number* num, bool redirecting) {
  *num = Q931Number{};
  if (n < 1) return;
  num->present = true;
  size_t i = 0;
  num->type = (p[0] >> 4) & 0x07;
  num->plan = p[0] & 0x0F;
  bool more = (p[i++] & 0x80) == 0;
  if (more && i < n) {
    num->has_presentation = true;
    num->presentation = (p[i] >> 5) & 0x03;
    num->screening = p[i] & 0x03;
    more = (p[i++] & 0x80) == 0;
  }
  if (more && i < n) {
    if (redirecting) {
      num->has_reason = true;
      num->reason = p[i] & 0x0F;
    }
    // Further extension octets carry nothing the module keeps.
    while ((p[i] & 0x80) == 0 && i + 1 < n) ++i;
    ++i;
  }
  if (i > n) i = n;
  CopyText(num->digits, kQ931DigitsMax, p + i, n - i, &num->length);
}

void ReadSubAddress(const uint8_t* p, size_t n, Q931SubAddress* sub) {
  *sub = Q931SubAddress{};
  if (n < 1) return;
  sub->present = true;
  sub->type = (p[0] >> 4) & 0x07;
  const uint8_t* info = p + 1;
  size_t len = n - 1;
  if (sub->type == 0) {
    if (len >= 1 && info[0] == kNsapAfiIa5) {
      ++info;
      --len;
    }
    CopyText(reinterpret_cast<char*>(sub->bytes), kQ931SubMax, info, len, &sub->length);
    return;
  }
  sub->length = uint8_t(len < kQ931SubMax ? len : kQ931SubMax);
  std::memcpy(sub->bytes, info, sub->length);
}

// Channel identification of a primary rate interface: octet 3, then (for
// "as indicated") the channel type octet and the channel number.
// Octet 3 of a primary rate interface says so (interface type 1); "as
// indicated" needs octet 3.2 with a channel number (a slot map is not
// taken) and the number. Anything else is damaged contents.
void ReadChannel(const uint8_t* p, size_t n, Q931Message* m) {
  if (n < 1) return;
  m->has_channel = true;
  size_t i = 0;
  const uint8_t o3 = p[i++];
  m->channel_exclusive = (o3 & 0x08) != 0;
  const uint8_t select = o3 & 0x03;
  if ((o3 & 0x20) == 0) m->channel_bad = true;  // a basic rate interface's element
  if ((o3 & 0x40) != 0) {  // an interface identifier follows: skip it
    while (i < n && (p[i] & 0x80) == 0) ++i;
    ++i;
  }
  if (select != 1) {  // none, or any channel
    m->channel_any = select == 3;
    return;
  }
  if (i + 1 >= n || (p[i] & 0x10) != 0) {
    m->channel_bad = true;
    m->channel_any = true;
    return;
  }
  m->channel = p[i + 1] & 0x7F;
  m->channel_given = true;
}

bool ReadIe(uint8_t id, const uint8_t* p, size_t n, Q931Message* m) {
  switch (id) {
    case IE_BEARER:
      if (n >= 1) {
        m->has_bearer = true;
        m->bearer_capability = p[0] & 0x1F;
        // Octet 4 (transfer mode and rate) is never left out.
        if (n < 2) m->bearer_bad = true;
        if (n >= 3 && (p[2] & 0x60) == 0x20) m->bearer_layer1 = p[2] & 0x1F;
      }
      break;
    case IE_CAUSE:
      if (n >= 1) {
        m->has_cause = true;
        m->cause_location = p[0] & 0x0F;
        // Octet 3a (the recommendation) is there when octet 3 has no extension bit.
        const size_t at = (p[0] & 0x80) != 0 ? 1 : 2;
        if (at < n) {
          m->cause = p[at] & 0x7F;
        } else {
          m->cause_bad = true;  // no cause value
        }
      }
      break;
    case IE_CALL_STATE:
      if (n >= 1) {
        m->has_call_state = true;
        m->call_state = p[0] & 0x3F;
      }
      break;
    case IE_CHANNEL_ID:
      ReadChannel(p, n, m);
      break;
    case IE_PROGRESS:
      if (n >= 2) {
        m->has_progress = true;
        m->progress_location = p[0] & 0x0F;
        m->progress = p[1] & 0x7F;
      }
      break;
    case IE_DISPLAY: {
      m->has_display = true;
      // A leading character-set octet (high bit set) is no text.
      const size_t skip = n >= 1 && (p[0] & 0x80) != 0 ? 1 : 0;
      CopyText(m->display, kQ931TextMax, p + skip, n - skip, nullptr);
      break;
    }
    case IE_CALLING:
      // A second calling party number is the one the user provided.
      if (!m->calling.present) {
        ReadNumber(p, n, &m->calling, false);
      } else if (!m->calling_user.present) {
        ReadNumber(p, n, &m->calling_user, false);
      }
      break;
    case IE_CALLING_SUB:
      ReadSubAddress(p, n, &m->calling_sub);
      break;
    case IE_CALLED:
      ReadNumber(p, n, &m->called, false);
      break;
    case IE_CALLED_SUB:
      ReadSubAddress(p, n, &m->called_sub);
      break;
    case IE_REDIRECTING:
      ReadNumber(p, n, &m->redirecting, true);
      break;
    case IE_RESTART:
      if (n >= 1) {
        m->has_restart = true;
        m->restart_class = p[0] & 0x07;
      }
      break;
    case IE_USER_USER:
      if (n >= 1) {
        m->has_user_user = true;
        m->user_user_protocol = p[0];
        const size_t len = n - 1 < kQ931TextMax ? n - 1 : kQ931TextMax;
        std::memcpy(m->user_user, p + 1, len);
        m->user_user_length = uint8_t(len);
      }
      break;
    default:
      break;
  }
  return true;
}

class Writer {
 public:
  Writer(uint8_t* out, size_t cap) : out_(out), cap_(cap) {}
  void Byte(uint8_t b) {
    if (n_ < cap_) {
      out_[n_] = b;
    } else {
      overflow_ = true;
    }
    ++n_;
  }
  void Bytes(const void* p, size_t len) {
    for (size_t i = 0; i < len; ++i) Byte(static_cast<const uint8_t*>(p)[i]);
  }
  // An element of variable length: id, length, then what body writes.
  template <class Body>
  void Ie(uint8_t id, Body body) {
    Byte(id);
    const size_t at = n_;
    Byte(0);
    body();
    const size_t len = n_ - at - 1;
    if (at < cap_) out_[at] = uint8_t(len);
  }
  size_t Length() const { return overflow_ ? 0 : n_; }

 private:
  uint8_t* out_;
  size_t cap_;
  size_t n_ = 0;
  bool overflow_ = false;
};

void WriteNumber(Writer& w, uint8_t id, const Q931Number& num) {
  if (!num.present) return;
  w.Ie(id, [&] {
    const bool ext3a = num.has_presentation || (num.has_reason && id == IE_REDIRECTING);
    w.Byte(uint8_t((ext3a ? 0x00 : 0x80) | (num.type & 0x07) << 4 | (num.plan & 0x0F)));
    if (ext3a) {
      const bool ext3b = num.has_reason && id == IE_REDIRECTING;
      w.Byte(uint8_t((ext3b ? 0x00 : 0x80) | (num.presentation & 0x03) << 5 | (num.screening & 0x03)));
      if (ext3b) w.Byte(uint8_t(0x80 | (num.reason & 0x0F)));
    }
    w.Bytes(num.digits, std::strlen(num.digits));
  });
}

void WriteSubAddress(Writer& w, uint8_t id, const Q931SubAddress& sub) {
  if (!sub.present) return;
  w.Ie(id, [&] {
    w.Byte(uint8_t(0x80 | (sub.type & 0x07) << 4));
    if (sub.type == 0) {
      w.Byte(kNsapAfiIa5);
      w.Bytes(sub.bytes, std::strlen(reinterpret_cast<const char*>(sub.bytes)));
    } else {
      w.Bytes(sub.bytes, sub.length < kQ931SubMax ? sub.length : kQ931SubMax);
    }
  });
}

}  // namespace

bool ParseQ931(const uint8_t* data, size_t len, Q931Message* out) {
  *out = Q931Message{};
  if (data == nullptr || len < 3 || data[0] != kQ931Protocol) return false;
  const uint8_t crLen = data[1] & 0x0F;
  if ((data[1] & 0xF0) != 0 || crLen > 2 || len < size_t(3 + crLen)) return false;
  out->cr_length = crLen;
  if (crLen >= 1) {
    out->cr_flag = (data[2] & 0x80) != 0;
    uint16_t cr = data[2] & 0x7F;
    if (crLen == 2) cr = uint16_t(cr << 8 | data[3]);
    out->cr = cr;
  }
  size_t i = 2 + crLen;
  out->type = data[i++] & 0x7F;
  uint8_t codeset = 0, lockedCodeset = 0;
  while (i < len) {
    const uint8_t id = data[i++];
    if ((id & 0x80) != 0) {  // a single-octet element
      if ((id & 0xF0) == 0x90) {  // shift: locking unless bit 4 says this element only
        const uint8_t to = id & 0x07;
        if ((id & 0x08) != 0) {
          codeset = to;
          continue;
        }
        lockedCodeset = codeset = to;
        continue;
      }
      if (codeset == 0 && id == IE_SENDING_COMPLETE) out->sending_complete = true;
      codeset = lockedCodeset;
      continue;
    }
    if (i >= len || data[i] > len - i - 1) {
      out->truncated = true;
      out->truncated_ie = codeset == 0 ? id : 0;
      return true;
    }
    const size_t n = data[i++];
    if (codeset == 0) ReadIe(id, data + i, n, out);
    codeset = lockedCodeset;
    i += n;
  }
  return true;
}

size_t BuildQ931(const Q931Message& m, uint8_t* out, size_t cap) {
  Writer w(out, cap);
  w.Byte(kQ931Protocol);
  const uint8_t crLen = m.cr_length > 2 ? 2 : m.cr_length;
  w.Byte(crLen);
  if (crLen == 1) w.Byte(uint8_t((m.cr_flag ? 0x80 : 0) | (m.cr & 0x7F)));
  if (crLen == 2) {
    w.Byte(uint8_t((m.cr_flag ? 0x80 : 0) | ((m.cr >> 8) & 0x7F)));
    w.Byte(uint8_t(m.cr & 0xFF));
  }
  w.Byte(m.type & 0x7F);
  if (m.has_bearer) {
    w.Ie(IE_BEARER, [&] {
      w.Byte(uint8_t(0x80 | (m.bearer_capability & 0x1F)));
      w.Byte(0x90);  // circuit mode, 64 kbit/s
      if (m.bearer_layer1 != 0) w.Byte(uint8_t(0xA0 | (m.bearer_layer1 & 0x1F)));
    });
  }
  if (m.has_cause) {
    w.Ie(IE_CAUSE, [&] {
      w.Byte(uint8_t(0x80 | (m.cause_location & 0x0F)));
      w.Byte(uint8_t(0x80 | (m.cause & 0x7F)));
    });
  }
  if (m.has_call_state) w.Ie(IE_CALL_STATE, [&] { w.Byte(m.call_state & 0x3F); });
  if (m.has_channel) {
    w.Ie(IE_CHANNEL_ID, [&] {
      const bool indicated = !m.channel_any && m.channel != 0;
      w.Byte(uint8_t(0xA0 | (m.channel_exclusive ? 0x08 : 0) | (indicated ? 0x01 : 0x03)));
      if (indicated) {
        w.Byte(0x83);  // CCITT coding, channel number, B-channel units
        w.Byte(uint8_t(0x80 | (m.channel & 0x7F)));
      }
    });
  }
  if (m.has_progress) {
    w.Ie(IE_PROGRESS, [&] {
      w.Byte(uint8_t(0x80 | (m.progress_location & 0x0F)));
      w.Byte(uint8_t(0x80 | (m.progress & 0x7F)));
    });
  }
  if (m.has_display) w.Ie(IE_DISPLAY, [&] { w.Bytes(m.display, std::strlen(m.display)); });
  WriteNumber(w, IE_CALLING, m.calling);
  WriteNumber(w, IE_CALLING, m.calling_user);
  WriteSubAddress(w, IE_CALLING_SUB, m.calling_sub);
  WriteNumber(w, IE_CALLED, m.called);
  WriteSubAddress(w, IE_CALLED_SUB, m.called_sub);
  WriteNumber(w, IE_REDIRECTING, m.redirecting);
  if (m.has_restart) w.Ie(IE_RESTART, [&] { w.Byte(uint8_t(0x80 | (m.restart_class & 0x07))); });
  if (m.has_user_user) {
    w.Ie(IE_USER_USER, [&] {
      w.Byte(m.user_user_protocol);
      w.Bytes(m.user_user, m.user_user_length < kQ931TextMax ? m.user_user_length : kQ931TextMax);
    });
  }
  if (m.sending_complete) w.Byte(IE_SENDING_COMPLETE);
  return w.Length();
}

const char* Q931TypeName(uint8_t type) {
  switch (type) {
    case Q931_ALERTING: return "ALERTING";
    case Q931_CALL_PROCEEDING: return "CALL PROCEEDING";
    case Q931_PROGRESS: return "PROGRESS";
    case Q931_SETUP: return "SETUP";
    case Q931_CONNECT: return "CONNECT";
    case Q931_SETUP_ACK: return "SETUP ACKNOWLEDGE";
    case Q931_CONNECT_ACK: return "CONNECT ACKNOWLEDGE";
    case Q931_DISCONNECT: return "DISCONNECT";
    case Q931_RESTART: return "RESTART";
    case Q931_RELEASE: return "RELEASE";
    case Q931_RESTART_ACK: return "RESTART ACKNOWLEDGE";
    case Q931_RELEASE_COMPLETE: return "RELEASE COMPLETE";
    case Q931_STATUS_ENQUIRY: return "STATUS ENQUIRY";
    case Q931_INFORMATION: return "INFORMATION";
    case Q931_STATUS: return "STATUS";
    default: return "unknown message";
  }
}

bool Q931KnownType(uint8_t type) {
  switch (type) {
    case Q931_ALERTING:
    case Q931_CALL_PROCEEDING:
    case Q931_PROGRESS:
    case Q931_SETUP:
    case Q931_CONNECT:
    case Q931_SETUP_ACK:
    case Q931_CONNECT_ACK:
    case Q931_DISCONNECT:
    case Q931_RESTART:
    case Q931_RELEASE:
    case Q931_RESTART_ACK:
    case Q931_RELEASE_COMPLETE:
    case Q931_STATUS_ENQUIRY:
    case Q931_INFORMATION:
    case Q931_STATUS:
      return true;
    default:
      return false;
  }
}

const char* Q931CauseName(uint8_t cause) {
  switch (cause) {
    case Q931_CAUSE_UNALLOCATED: return "Unallocated (unassigned) number";
    case Q931_CAUSE_NO_ROUTE_TRANSIT: return "No route to specified transit network";
    case Q931_CAUSE_NO_ROUTE_DEST: return "No route to destination";
    case Q931_CAUSE_NORMAL: return "Normal call clearing";
    case Q931_CAUSE_BUSY: return "User busy";
    case Q931_CAUSE_NO_USER_RESPONDING: return "No user responding";
    case Q931_CAUSE_NO_ANSWER: return "No answer from user (user alerted)";
    case Q931_CAUSE_REJECTED: return "Call rejected";
    case Q931_CAUSE_STATUS_ENQUIRY: return "Response to STATUS ENQUIRY";
    case Q931_CAUSE_UNSPECIFIED: return "Normal, unspecified";
    case Q931_CAUSE_NO_CIRCUIT: return "No circuit/channel available";
    case Q931_CAUSE_CHANNEL_UNAVAILABLE: return "Requested circuit/channel not available";
    case Q931_CAUSE_INVALID_CALL_REF: return "Invalid call reference value";
    case Q931_CAUSE_CHANNEL_NONEXISTENT: return "Identified channel does not exist";
    case Q931_CAUSE_MANDATORY_IE_MISSING: return "Mandatory information element is missing";
    case Q931_CAUSE_MESSAGE_TYPE_UNKNOWN: return "Message type non-existent or not implemented";
    case Q931_CAUSE_INVALID_IE_CONTENTS: return "Invalid information element contents";
    case Q931_CAUSE_WRONG_STATE: return "Message not compatible with call state";
    case Q931_CAUSE_TIMER_EXPIRY: return "Recovery on timer expiry";
    default: return "Cause without a name here";
  }
}

const char* Q931ProgressName(uint8_t description) {
  switch (description) {
    case 1: return "Call is not end-to-end ISDN";
    case 2: return "Destination address is non-ISDN";
    case 3: return "Origination address is non-ISDN";
    case 4: return "Call has returned to the ISDN";
    case 8: return "In-band information available";
    default: return "Progress without a name here";
  }
}

}  // namespace isdn
