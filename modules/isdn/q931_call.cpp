// Q.931 call control of the module's circuits, the same on both sides: the
// side that sends the SETUP originates (its messages carry the call
// reference flag 0), the other side takes the call. The library sees each
// call through the circuit states it is told:
//
//   outgoing  0/12 -> 81 (SETUP) -> 82 (SETUP ACKNOWLEDGE) -> 86 (CALL
//             PROCEEDING) -> 9 (ALERTING) -> 3 (CONNECT)
//   incoming  0 -> 84 (SETUP without number or sending complete: overlap
//             receiving) -> 89 (CALL PROCEEDING sent) -> 2 (ALERTING sent
//             by DSS1Alerting) -> 3 (CONNECT sent by DSS1PickUp)
//   clearing  the far end's DISCONNECT, RELEASE or RELEASE COMPLETE: 7
//             with the pending reason of its cause, 0 once the library
//             hung up and the release is done; a hang-up of the library
//             sends DISCONNECT (or RELEASE in 7) and gives 0 when done.
//
// Dialling states go with the outgoing call: 1 at the SETUP, 2 at the
// ALERTING, 7 at the CONNECT, 11 with the cause when the far end refuses
// it, 10 when the answer does not come in time.
#include <cstdio>
#include <cstring>

#include "modules/isdn/isdn_module.h"

namespace isdn {
namespace {

constexpr uint32_t kT303 = 4000 / kTickMs;   // SETUP without an answer
constexpr uint32_t kT305 = 30000 / kTickMs;  // DISCONNECT without RELEASE
constexpr uint32_t kT308 = 4000 / kTickMs;   // RELEASE without RELEASE COMPLETE
constexpr uint32_t kT302 = 10000 / kTickMs;  // overlap receiving: quiet after the last digit
constexpr uint16_t kCrMax = 0x7FFF;

constexpr int32_t kStateLocked = 12;
constexpr int32_t kStatePending = 7;
constexpr intptr_t kReasonInBand = 10;       // the far end cleared with an announcement to hear
constexpr intptr_t kReasonDialFailed = 13;   // no answer in time
constexpr intptr_t kReasonCircuitReset = 15;

enum DialState : int32_t { kDialing = 1, kEchoTone = 2, kVoice = 7, kNoAnswer = 10, kFailure = 11 };

// The hang-up reasons 0..3 as the causes they send.
constexpr uint8_t kHangupCause[4] = {Q931_CAUSE_NORMAL, Q931_CAUSE_BUSY, Q931_CAUSE_REJECTED, Q931_CAUSE_UNSPECIFIED};

// Q.931 call states, for STATUS.
uint8_t CallStateOf(Phase p, bool outgoing) {
  switch (p) {
    case Phase::Null: return 0;
    case Phase::OutSetup: return 1;
    case Phase::OutOverlap: return 2;
    case Phase::OutProceeding: return 3;
    case Phase::OutDelivered: return 4;
    case Phase::InOverlap: return 25;
    case Phase::InOffered: return 9;
    case Phase::InAlerted: return 7;
    case Phase::Active: return 10;
    case Phase::DisconnectSent: return 11;
    case Phase::DisconnectRecvd: return 12;
    case Phase::ReleaseSent: return 19;
  }
  (void)outgoing;
  return 0;
}

bool Unanswered(Phase p) {
  return p == Phase::OutSetup || p == Phase::OutOverlap || p == Phase::OutProceeding || p == Phase::OutDelivered;
}

Q931Message MessageOf(const Circuit& c, uint8_t type) {
  Q931Message m;
  m.cr_length = 2;
  m.cr = c.call.cr;
  m.cr_flag = !c.call.outgoing;  // set on the messages of the side that took the call
  m.type = type;
  return m;
}

void SetChannel(Q931Message& m, int32_t ts) {
  m.has_channel = true;
  m.channel_exclusive = true;
  m.channel = uint8_t(ts);
}

void SetCause(Q931Message& m, uint8_t cause) {
  m.has_cause = true;
  m.cause_location = 0;  // user
  m.cause = cause;
}

void Send(int32_t link, Link& l, const Q931Message& m) {
  uint8_t buf[kQ931MaxMessage];
  const size_t n = BuildQ931(m, buf, sizeof buf);
  if (n == 0 || !LapdSendL3(l.lapd, buf, n)) {
    Trace("link %d: %s of call %u not sent", link, Q931TypeName(m.type), unsigned(m.cr));
    return;
  }
  Trace("link %d: %s of call %u sent", link, Q931TypeName(m.type), unsigned(m.cr));
}

void SendSimple(int32_t link, Link& l, const Circuit& c, uint8_t type) { Send(link, l, MessageOf(c, type)); }

void SendWithCause(int32_t link, Link& l, const Circuit& c, uint8_t type, uint8_t cause) {
  Q931Message m = MessageOf(c, type);
  SetCause(m, cause);
  Send(link, l, m);
}

// An answer to a message whose call we do not hold: the flag turned round.
void AnswerUnknown(int32_t link, Link& l, const Q931Message& in, uint8_t type, uint8_t cause) {
  Q931Message m;
  m.cr_length = in.cr_length;
  m.cr = in.cr;
  m.cr_flag = !in.cr_flag;
  m.type = type;
  SetCause(m, cause);
  if (type == Q931_STATUS) {
    m.has_call_state = true;
    m.call_state = 0;
  }
  Send(link, l, m);
}

void StartTimer(Call& call, Timer t, uint32_t ticks) {
  call.timer = t;
  call.timer_left = ticks == 0 ? 1 : ticks;
}
void StopTimer(Call& call) {
  call.timer = Timer::None;
  call.timer_left = 0;
}

uint32_t AnswerTicks(const Circuit& c) {
  const int32_t s = c.wait_answer_s > 0 ? c.wait_answer_s : g_module.wait_answer_s;
  return uint32_t(s) * 1000 / kTickMs;
}

// What every message of the far end may bring for the application to read.
void TakeTexts(Circuit& c, const Q931Message& m) {
  if (m.has_display) std::snprintf(c.rx.display, sizeof c.rx.display, "%s", m.display);
  if (m.has_progress) std::snprintf(c.rx.progress, sizeof c.rx.progress, "%s", Q931ProgressName(m.progress));
  if (m.has_user_user) {
    size_t k = 0;
    for (size_t i = 0; i < m.user_user_length && k < kQ931TextMax; ++i) {
      const uint8_t ch = m.user_user[i];
      if (ch >= 0x20 && ch < 0x7F) c.rx.user_info[k++] = char(ch);
    }
    c.rx.user_info[k] = '\0';
  }
  if (m.has_cause) c.rx.cause = m.cause;
}

// The call is over on the wire. A circuit the application already let go
// is idle; otherwise it waits, pending, until the application hangs up.
void EndCall(int32_t link, int32_t ts, Circuit& c, intptr_t reason) {
  const bool local = c.call.local_clear;
  c.call = Call{};
  if (local) {
    SetCircuitState(link, ts, c, ISDN_CIRCUIT_IDLE);
  } else if (c.state != kStatePending) {
    SetCircuitState(link, ts, c, kStatePending, reason);
  }
}

// A clearing message's cause error: 96 without a cause, 100 with a damaged
// one (a DISCONNECT or RELEASE must carry it), else 0.
uint8_t ClearingCauseError(const Q931Message& m) {
  if (m.type == Q931_RELEASE_COMPLETE) return 0;
  if (!m.has_cause) return Q931_CAUSE_MANDATORY_IE_MISSING;
  return m.cause_bad || m.truncated ? Q931_CAUSE_INVALID_IE_CONTENTS : 0;
}

// The far end cleared the call (DISCONNECT, RELEASE or RELEASE COMPLETE).
// A RELEASE COMPLETE may come without a cause (normal clearing); the cause
// a DISCONNECT or RELEASE lacks, or brings damaged, counts as unspecified.
intptr_t FarEndCleared(int32_t link, int32_t ts, Circuit& c, const Q931Message& m) {
  const uint8_t fallback = m.type == Q931_RELEASE_COMPLETE ? Q931_CAUSE_NORMAL : Q931_CAUSE_UNSPECIFIED;
  const uint8_t cause = m.has_cause && !m.cause_bad ? m.cause : fallback;
  if (Unanswered(c.call.phase)) ReportDialState(link, ts, kFailure, cause);
  // With in-band information the application may listen before it hangs up.
  if (m.type == Q931_DISCONNECT && m.has_progress && m.progress == 8) return kReasonInBand;
  return PendingReasonOfCause(cause);
}

Circuit* FindCall(Link& l, const Q931Message& m, int32_t* ts) {
  for (int32_t t = 0; t < kTimeslots; ++t) {
    Circuit& c = l.circuits[t];
    // Flag set: the message comes from the side that took our call.
    if (c.exists && c.call.phase != Phase::Null && c.call.cr == m.cr && c.call.outgoing == m.cr_flag) {
      *ts = t;
      return &c;
    }
  }
  return nullptr;
}

bool TakesIncoming(const Circuit& c) {
  return c.exists && c.state == ISDN_CIRCUIT_IDLE && c.call.phase == Phase::Null &&
         (c.attribute == ISDN_ATTR_IN || c.attribute == ISDN_ATTR_BOTH);
}

void Offer(int32_t link, Link& l, int32_t ts, Circuit& c) {
  Q931Message m = MessageOf(c, Q931_CALL_PROCEEDING);
  SetChannel(m, ts);
  Send(link, l, m);
  StopTimer(c.call);
  c.call.phase = Phase::InOffered;
  SetCircuitState(link, ts, c, 89);
}

// The cause a SETUP is refused with before any channel is looked at, or 0:
// its mandatory elements missing (bearer capability; the channel on the
// user side, to which the network always names one) or damaged.
uint8_t SetupElementError(int32_t link, const Q931Message& m) {
  if (m.truncated) return Q931_CAUSE_INVALID_IE_CONTENTS;
  if (!m.has_bearer || (!IsNetworkLink(link) && !m.has_channel)) return Q931_CAUSE_MANDATORY_IE_MISSING;
  if (m.bearer_bad || m.channel_bad) return Q931_CAUSE_INVALID_IE_CONTENTS;
  return 0;
}

void IncomingSetup(int32_t link, Link& l, const Q931Message& m) {
  if (const uint8_t cause = SetupElementError(link, m); cause != 0) {
    Trace("link %d: SETUP of call %u refused: %s", link, unsigned(m.cr), Q931CauseName(cause));
    AnswerUnknown(link, l, m, Q931_RELEASE_COMPLETE, cause);
    return;
  }
  int32_t ts = -1;
  if (m.has_channel && m.channel_given) {
    const bool exists = m.channel < kTimeslots && l.circuits[m.channel].exists;
    if (exists && TakesIncoming(l.circuits[m.channel])) {
      ts = m.channel;
    } else if (m.channel_exclusive) {
      AnswerUnknown(link, l, m, Q931_RELEASE_COMPLETE,
                    exists ? Q931_CAUSE_CHANNEL_UNAVAILABLE : Q931_CAUSE_CHANNEL_NONEXISTENT);
      return;
    }
  }
  for (int32_t t = 1; ts < 0 && t < kTimeslots; ++t) {
    if (TakesIncoming(l.circuits[t])) ts = t;
  }
  if (ts < 0) {
    AnswerUnknown(link, l, m, Q931_RELEASE_COMPLETE, Q931_CAUSE_NO_CIRCUIT);
    return;
  }
  Circuit& c = l.circuits[ts];
  c.rx = Received{};
  c.rx.called = m.called;
  c.rx.first_called = m.called;
  c.rx.calling = m.calling;
  c.rx.calling_user = m.calling_user.present ? m.calling_user : m.calling;
  c.rx.redirecting = m.redirecting;
  c.rx.called_sub = m.called_sub;
  c.rx.calling_sub = m.calling_sub;
  if (m.called.present) c.num_type[0] = m.called.type;
  if (m.calling.present) c.num_type[1] = m.calling.type;
  TakeTexts(c, m);
  c.call = Call{};
  c.call.cr = m.cr;
  c.call.outgoing = false;
  Trace("link %d: SETUP of call %u for timeslot %d, called %s", link, unsigned(m.cr), ts, m.called.digits);
  if (m.sending_complete || m.called.length != 0) {
    Offer(link, l, ts, c);
    return;
  }
  Q931Message ack = MessageOf(c, Q931_SETUP_ACK);
  SetChannel(ack, ts);
  Send(link, l, ack);
  c.call.phase = Phase::InOverlap;
  StartTimer(c.call, Timer::T302, kT302);
  SetCircuitState(link, ts, c, 84);
}

// RESTART on the global call reference: the channels it names (or all)
// are idle again; a call on them ends as a reset.
void Restart(int32_t link, Link& l, const Q931Message& m) {
  const bool all = !m.has_channel || m.channel_any || (m.has_restart && m.restart_class == 7);
  for (int32_t ts = 0; ts < kTimeslots; ++ts) {
    Circuit& c = l.circuits[ts];
    if (!c.exists || (!all && ts != m.channel)) continue;
    if (c.call.phase != Phase::Null) {
      c.call.local_clear = false;
      EndCall(link, ts, c, kReasonCircuitReset);
    } else if (c.state == kStateLocked) {
      SetCircuitState(link, ts, c, ISDN_CIRCUIT_IDLE);
    }
  }
  Q931Message ack;
  ack.cr_length = m.cr_length;
  ack.cr = 0;
  ack.cr_flag = true;
  ack.type = Q931_RESTART_ACK;
  if (m.has_channel && !m.channel_any) SetChannel(ack, m.channel);
  ack.has_restart = true;
  ack.restart_class = m.has_restart ? m.restart_class : 7;
  Send(link, l, ack);
}

void Connected(int32_t link, int32_t ts, Link& l, Circuit& c) {
  SendSimple(link, l, c, Q931_CONNECT_ACK);
  StopTimer(c.call);
  c.call.phase = Phase::Active;
  ReportDialState(link, ts, kVoice);
  SetCircuitState(link, ts, c, 3);
}

// Messages of a call in progress: a switch on the message inside a switch
// on the call's phase, after what every phase does alike.
void CallMessage(int32_t link, int32_t ts, Link& l, Circuit& c, const Q931Message& m) {
  TakeTexts(c, m);
  switch (m.type) {
    case Q931_STATUS_ENQUIRY: {
      Q931Message st = MessageOf(c, Q931_STATUS);
      SetCause(st, Q931_CAUSE_STATUS_ENQUIRY);
      st.has_call_state = true;
      st.call_state = CallStateOf(c.call.phase, c.call.outgoing);
      Send(link, l, st);
      return;
    }
    case Q931_STATUS:
    case Q931_PROGRESS:
      return;
    case Q931_RELEASE_COMPLETE: {
      const intptr_t reason = FarEndCleared(link, ts, c, m);
      EndCall(link, ts, c, reason);
      return;
    }
    case Q931_RELEASE: {
      // A first clearing message without its cause (or with a damaged one)
      // is answered with the error's cause; ours needs none.
      const bool first = c.call.phase != Phase::DisconnectSent && c.call.phase != Phase::ReleaseSent &&
                         c.call.phase != Phase::DisconnectRecvd;
      const uint8_t error = first ? ClearingCauseError(m) : 0;
      if (error != 0) {
        SendWithCause(link, l, c, Q931_RELEASE_COMPLETE, error);
      } else {
        SendSimple(link, l, c, Q931_RELEASE_COMPLETE);
      }
      const intptr_t reason = c.call.phase == Phase::DisconnectRecvd ? 0 : FarEndCleared(link, ts, c, m);
      EndCall(link, ts, c, reason);
      return;
    }
    case Q931_DISCONNECT:
      if (c.call.phase == Phase::DisconnectSent || c.call.phase == Phase::ReleaseSent) {
        // Both ends cleared at once: ours goes on with the RELEASE.
        if (c.call.phase == Phase::DisconnectSent) {
          SendWithCause(link, l, c, Q931_RELEASE, Q931_CAUSE_NORMAL);
          c.call.phase = Phase::ReleaseSent;
          StartTimer(c.call, Timer::T308, kT308);
        }
        return;
      }
      if (c.call.phase == Phase::DisconnectRecvd) return;
      {
        // Without a cause (or with a damaged one) the call clears as
        // unspecified, and our RELEASE will say what was wrong.
        c.call.answer_cause = ClearingCauseError(m);
        const intptr_t reason = FarEndCleared(link, ts, c, m);
        StopTimer(c.call);
        c.call.phase = Phase::DisconnectRecvd;
        SetCircuitState(link, ts, c, kStatePending, reason);
      }
      return;
    default:
      break;
  }
  switch (c.call.phase) {
    case Phase::OutSetup:
    case Phase::OutOverlap:
    case Phase::OutProceeding:
      switch (m.type) {
        case Q931_SETUP_ACK:
          if (c.call.phase != Phase::OutSetup) return;
          c.call.phase = Phase::OutOverlap;
          StartTimer(c.call, Timer::Answer, AnswerTicks(c));
          SetCircuitState(link, ts, c, 82);
          return;
        case Q931_CALL_PROCEEDING:
          if (c.call.phase == Phase::OutProceeding) return;
          c.call.phase = Phase::OutProceeding;
          StartTimer(c.call, Timer::Answer, AnswerTicks(c));
          SetCircuitState(link, ts, c, 86);
          return;
        case Q931_ALERTING:
          c.call.phase = Phase::OutDelivered;
          if (c.call.timer != Timer::Answer) StartTimer(c.call, Timer::Answer, AnswerTicks(c));
          ReportDialState(link, ts, kEchoTone);
          SetCircuitState(link, ts, c, 9);
          return;
        case Q931_CONNECT:
          Connected(link, ts, l, c);
          return;
        default:
          return;
      }
    case Phase::OutDelivered:
      if (m.type == Q931_CONNECT) Connected(link, ts, l, c);
      return;
    case Phase::InOverlap:
      if (m.type != Q931_INFORMATION) return;
      if (m.called.present) {
        // The digits join the number so far, as far as it holds them.
        Q931Number& n = c.rx.called;
        n.present = true;
        for (size_t i = 0; i < m.called.length && n.length < kQ931DigitsMax; ++i) n.digits[n.length++] = m.called.digits[i];
        n.digits[n.length] = '\0';
      }
      if (m.sending_complete) {
        Offer(link, l, ts, c);
      } else {
        StartTimer(c.call, Timer::T302, kT302);
      }
      return;
    case Phase::InOffered:
    case Phase::InAlerted:
    case Phase::Active:
    case Phase::DisconnectSent:
    case Phase::DisconnectRecvd:
    case Phase::ReleaseSent:
    case Phase::Null:
      return;  // CONNECT ACKNOWLEDGE and INFORMATION change nothing here
  }
}

void TimerExpired(int32_t link, int32_t ts, Link& l, Circuit& c) {
  const Timer t = c.call.timer;
  StopTimer(c.call);
  switch (t) {
    case Timer::T303: {
      // The SETUP once more, then the call fails.
      if (c.call.retries++ == 0) {
        Trace("link %d: SETUP of call %u unanswered, sent again", link, unsigned(c.call.cr));
        Send(link, l, c.call.setup);
        StartTimer(c.call, Timer::T303, kT303);
        return;
      }
      SendWithCause(link, l, c, Q931_RELEASE_COMPLETE, Q931_CAUSE_TIMER_EXPIRY);
      ReportDialState(link, ts, kFailure, Q931_CAUSE_TIMER_EXPIRY);
      EndCall(link, ts, c, PendingReasonOfCause(Q931_CAUSE_TIMER_EXPIRY));
      return;
    }
    case Timer::Answer:
      SendWithCause(link, l, c, Q931_DISCONNECT, Q931_CAUSE_NO_ANSWER);
      c.call.phase = Phase::DisconnectSent;
      StartTimer(c.call, Timer::T305, kT305);
      ReportDialState(link, ts, kNoAnswer);
      SetCircuitState(link, ts, c, kStatePending, kReasonDialFailed);
      return;
    case Timer::T302:
      Offer(link, l, ts, c);
      return;
    case Timer::T305:
      SendWithCause(link, l, c, Q931_RELEASE, Q931_CAUSE_NORMAL);
      c.call.phase = Phase::ReleaseSent;
      c.call.retries = 0;
      StartTimer(c.call, Timer::T308, kT308);
      return;
    case Timer::T308:
      if (c.call.retries++ == 0) {
        SendWithCause(link, l, c, Q931_RELEASE, Q931_CAUSE_NORMAL);
        StartTimer(c.call, Timer::T308, kT308);
        return;
      }
      EndCall(link, ts, c, PendingReasonOfCause(Q931_CAUSE_TIMER_EXPIRY));
      return;
    case Timer::None:
      return;
  }
}

Circuit* CallCircuit(int32_t link, int32_t ts, Link** lp) {
  if (link < 0 || size_t(link) >= g_module.links.size() || ts < 0 || ts >= kTimeslots) {
    Fail("Circuit %d of link %d unknown", ts, link);
    return nullptr;
  }
  Link& l = g_module.links[size_t(link)];
  if (!l.circuits[ts].exists) {
    Fail("Timeslot %d of link %d carries no circuit", ts, link);
    return nullptr;
  }
  *lp = &l;
  return &l.circuits[ts];
}

void CopyNumber(Q931Number& n, const char* digits, int32_t type) {
  n = Q931Number{};
  n.present = true;
  n.type = uint8_t(type & 0x07);
  const size_t len = digits != nullptr ? strnlen(digits, kQ931DigitsMax) : 0;
  if (len != 0) std::memcpy(n.digits, digits, len);
  n.digits[len] = '\0';
  n.length = uint8_t(len);
}

void CopySubAddress(Q931SubAddress& s, const uint8_t* data, uint8_t length) {
  s = Q931SubAddress{};
  if (data == nullptr) return;
  if (length == 0) {
    const size_t n = strnlen(reinterpret_cast<const char*>(data), kQ931SubMax);
    if (n == 0) return;
    s.present = true;
    s.type = 0;
    std::memcpy(s.bytes, data, n);
    s.length = uint8_t(n);
    return;
  }
  s.present = true;
  s.type = 2;  // user specified
  s.length = length < kQ931SubMax ? length : uint8_t(kQ931SubMax);
  std::memcpy(s.bytes, data, s.length);
}

}  // namespace

const char* PhaseName(Phase phase) {
  switch (phase) {
    case Phase::Null: return "null";
    case Phase::OutSetup: return "setup sent";
    case Phase::OutOverlap: return "overlap sending";
    case Phase::OutProceeding: return "outgoing proceeding";
    case Phase::OutDelivered: return "call delivered";
    case Phase::InOverlap: return "overlap receiving";
    case Phase::InOffered: return "incoming proceeding";
    case Phase::InAlerted: return "call received";
    case Phase::Active: return "active";
    case Phase::DisconnectSent: return "disconnect request";
    case Phase::DisconnectRecvd: return "disconnect indication";
    case Phase::ReleaseSent: return "release request";
  }
  return "?";
}

intptr_t PendingReasonOfCause(uint8_t cause) {
  switch (cause) {
    case Q931_CAUSE_UNALLOCATED: return 45;        // ISDN_UNALLOCATED_NUMBER
    case Q931_CAUSE_NO_ROUTE_TRANSIT: return 55;   // ISDN_NO_ROUTE
    case Q931_CAUSE_NO_ROUTE_DEST: return 56;      // ISDN_NO_ROUTE_TO_DEST
    case Q931_CAUSE_NORMAL: return 41;             // ISDN_CALLOVER
    case Q931_CAUSE_BUSY: return 46;               // ISDN_NETWORK_BUSY
    case Q931_CAUSE_NO_USER_RESPONDING:
    case Q931_CAUSE_NO_ANSWER: return 52;          // ISDN_NO_ANSWER
    case Q931_CAUSE_REJECTED: return 53;           // ISDN_CALL_REJ
    case Q931_CAUSE_NO_CIRCUIT:
    case Q931_CAUSE_CHANNEL_UNAVAILABLE: return 47;  // ISDN_CIRCUIT_NOT_AVAILABLE
    default: return 65;                            // ISDN_NORMAL_UNSPEC
  }
}

void Q931Receive(int32_t link, Link& l, const uint8_t* data, size_t len) {
  Q931Message m;
  if (!ParseQ931(data, len, &m)) {
    Trace("link %d: a layer-3 message of %zu bytes that is no Q.931 message, dropped", link, len);
    return;
  }
  Trace("link %d: %s of call %u%s received", link, Q931TypeName(m.type), unsigned(m.cr), m.cr_flag ? " (flag)" : "");
  if (m.cr_length == 0) return;  // the dummy call reference carries nothing for us
  if (m.cr == 0 && (!m.cr_flag || m.type == Q931_RESTART)) {
    switch (m.type) {
      case Q931_RESTART:
        Restart(link, l, m);
        return;
      case Q931_RESTART_ACK:
      case Q931_STATUS:
        return;  // nothing to answer on the global reference
      default:
        // A call's message on the global reference.
        AnswerUnknown(link, l, m, Q931_STATUS, Q931_CAUSE_INVALID_CALL_REF);
        return;
    }
  }
  int32_t ts = -1;
  Circuit* c = FindCall(l, m, &ts);
  if (c != nullptr) {
    if (!Q931KnownType(m.type)) {
      Q931Message st = MessageOf(*c, Q931_STATUS);
      SetCause(st, Q931_CAUSE_MESSAGE_TYPE_UNKNOWN);
      st.has_call_state = true;
      st.call_state = CallStateOf(c->call.phase, c->call.outgoing);
      Send(link, l, st);
      return;
    }
    CallMessage(link, ts, l, *c, m);
    return;
  }
  switch (m.type) {
    case Q931_SETUP:
      if (!m.cr_flag) IncomingSetup(link, l, m);
      return;
    case Q931_RELEASE_COMPLETE:
    case Q931_STATUS:
      return;
    case Q931_STATUS_ENQUIRY:
      AnswerUnknown(link, l, m, Q931_STATUS, Q931_CAUSE_STATUS_ENQUIRY);
      return;
    default:
      AnswerUnknown(link, l, m, Q931_RELEASE_COMPLETE, Q931_CAUSE_INVALID_CALL_REF);
      return;
  }
}

void Q931Tick(int32_t link, Link& l) {
  for (int32_t ts = 0; ts < kTimeslots; ++ts) {
    Circuit& c = l.circuits[ts];
    if (!c.exists || c.call.timer == Timer::None) continue;
    if (--c.call.timer_left == 0) TimerExpired(link, ts, l, c);
  }
}

void Q931LinkDown(int32_t link, Link& l) {
  for (Circuit& c : l.circuits) {
    if (c.call.phase != Phase::Null) Trace("link %d: call %u ends with the data link", link, unsigned(c.call.cr));
    c.call = Call{};
  }
}

int32_t Q931Dial(int32_t link, int32_t ts, const char* number, const char* sub, uint8_t subLength) {
  Link* l = nullptr;
  Circuit* c = CallCircuit(link, ts, &l);
  if (c == nullptr) return -1;
  if (number == nullptr || std::strlen(number) > kQ931DigitsMax) return Fail("Number of link %d timeslot %d too long", link, ts);
  if (!LapdEstablished(l->lapd)) return Fail("Link %d is not established", link);
  if (c->attribute != ISDN_ATTR_OUT && c->attribute != ISDN_ATTR_BOTH) {
    return Fail("Circuit %d of link %d does not call out (attribute %d)", ts, link, c->attribute);
  }
  if (c->call.phase != Phase::Null || (c->state != ISDN_CIRCUIT_IDLE && c->state != 1 && c->state != kStateLocked)) {
    return Fail("Circuit %d of link %d is busy (state %d)", ts, link, c->state);
  }
  c->rx = Received{};
  c->call = Call{};
  c->call.cr = l->next_cr;
  c->call.outgoing = true;
  l->next_cr = l->next_cr >= kCrMax ? 1 : uint16_t(l->next_cr + 1);
  Q931Message m = MessageOf(*c, Q931_SETUP);
  m.has_bearer = true;
  m.bearer_capability = 0;                  // speech
  m.bearer_layer1 = l->card_type == 0 ? 3 : 2;  // A-law on E1, mu-law on T1
  SetChannel(m, ts);
  if (c->tx_caller_id[0] != '\0') {
    CopyNumber(m.calling, c->tx_caller_id, c->num_type[1]);
    m.calling.has_presentation = true;
    m.calling.presentation = c->presentation & 0x03;
    m.calling.screening = IsNetworkLink(link) ? 3 : 0;
  }
  CopySubAddress(m.calling_sub, c->tx_sub_address, c->tx_sub_length);
  CopyNumber(m.called, number, c->num_type[0]);
  CopySubAddress(m.called_sub, reinterpret_cast<const uint8_t*>(sub), subLength);
  if (c->tx_original_caller_id[0] != '\0') {
    CopyNumber(m.redirecting, c->tx_original_caller_id, 0);
    m.redirecting.has_presentation = true;
    m.redirecting.has_reason = true;
    m.redirecting.reason = 0;  // unknown
  }
  m.sending_complete = true;
  c->call.setup = m;
  c->call.phase = Phase::OutSetup;
  StartTimer(c->call, Timer::T303, kT303);
  Send(link, *l, m);
  ReportDialState(link, ts, kDialing);
  SetCircuitState(link, ts, *c, 81);
  return 0;
}

int32_t Q931AppendDigits(int32_t link, int32_t ts, const char* digits) {
  Link* l = nullptr;
  Circuit* c = CallCircuit(link, ts, &l);
  if (c == nullptr) return -1;
  if (c->call.phase != Phase::OutSetup && c->call.phase != Phase::OutOverlap) {
    return Fail("Circuit %d of link %d takes no digits (%s)", ts, link, PhaseName(c->call.phase));
  }
  if (digits == nullptr || digits[0] == '\0' || std::strlen(digits) > kQ931DigitsMax) {
    return Fail("Digits for circuit %d of link %d out of range", ts, link);
  }
  Q931Message m = MessageOf(*c, Q931_INFORMATION);
  CopyNumber(m.called, digits, c->num_type[0]);
  Send(link, *l, m);
  return 0;
}

int32_t Q931Alert(int32_t link, int32_t ts) {
  Link* l = nullptr;
  Circuit* c = CallCircuit(link, ts, &l);
  if (c == nullptr) return -1;
  if (c->call.phase == Phase::InOffered) {
    SendSimple(link, *l, *c, Q931_ALERTING);
    c->call.phase = Phase::InAlerted;
    SetCircuitState(link, ts, *c, 2);
    return 0;
  }
  // Alerting once the call moved on (answered, cleared) changes nothing.
  return c->call.phase == Phase::Null && c->state != 89 ? Fail("No call offered on circuit %d of link %d", ts, link) : 0;
}

int32_t Q931Answer(int32_t link, int32_t ts) {
  Link* l = nullptr;
  Circuit* c = CallCircuit(link, ts, &l);
  if (c == nullptr) return -1;
  switch (c->call.phase) {
    case Phase::InOffered:
    case Phase::InAlerted:
      SendSimple(link, *l, *c, Q931_CONNECT);
      c->call.phase = Phase::Active;
      SetCircuitState(link, ts, *c, 3);
      return 0;
    case Phase::Null:
      // An idle circuit is seized for a call out.
      if (c->state == ISDN_CIRCUIT_IDLE) {
        SetCircuitState(link, ts, *c, kStateLocked);
        return 0;
      }
      if (c->state == kStateLocked) return 0;
      return Fail("Circuit %d of link %d cannot be picked up in state %d", ts, link, c->state);
    default:
      return Fail("Circuit %d of link %d cannot be picked up (%s)", ts, link, PhaseName(c->call.phase));
  }
}

int32_t Q931Hangup(int32_t link, int32_t ts, int32_t reason) {
  Link* l = nullptr;
  Circuit* c = CallCircuit(link, ts, &l);
  if (c == nullptr) return -1;
  const uint8_t cause = kHangupCause[reason >= 0 && reason <= 3 ? reason : 0];
  switch (c->call.phase) {
    case Phase::Null:
      // A seized circuit, or one whose call already ended, is idle again.
      if (c->state == kStateLocked || c->state == kStatePending || c->state == 1) {
        SetCircuitState(link, ts, *c, ISDN_CIRCUIT_IDLE);
      }
      return 0;
    case Phase::DisconnectRecvd:
      SendWithCause(link, *l, *c, Q931_RELEASE, c->call.answer_cause != 0 ? c->call.answer_cause : cause);
      c->call.phase = Phase::ReleaseSent;
      c->call.local_clear = true;
      c->call.retries = 0;
      StartTimer(c->call, Timer::T308, kT308);
      return 0;
    case Phase::DisconnectSent:
    case Phase::ReleaseSent:
      c->call.local_clear = true;
      return 0;
    default:
      SendWithCause(link, *l, *c, Q931_DISCONNECT, cause);
      c->call.phase = Phase::DisconnectSent;
      c->call.local_clear = true;
      StartTimer(c->call, Timer::T305, kT305);
      return 0;
  }
}

}  // namespace isdn
