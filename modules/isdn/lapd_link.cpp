#include "modules/isdn/lapd_link.h"

#include "modules/contract/isdn_contract.h"

namespace isdn {
namespace {

uint8_t Mod(int v) { return static_cast<uint8_t>(v & 0x7F); }
uint8_t Dist(uint8_t from, uint8_t to) { return Mod(to - from); }

void PushCommand(LapdLink& l, uint8_t code) {
  if (l.commands.size() >= kCommandLimit) l.commands.pop_front();
  l.commands.push_back({code, l.state, l.tei, l.sapi});
}

void SetState(LapdLink& l, uint8_t state) {
  if (l.state == state) return;
  const bool was_up = LapdEstablished(l);
  l.state = state;
  if (!was_up && LapdEstablished(l)) ++l.counters.establishments;
  PushCommand(l, ISDN_LAPD_CMD_STATE);
}

// Commands carry C/R 1 from the network side and 0 from the user side;
// responses the other way round.
bool CrOf(const LapdLink& l, bool command) { return command == l.network; }
bool IsCommand(const LapdLink& l, const LapdFrame& f) { return f.cr != l.network; }

void Emit(LapdLink& l, const uint8_t* frame, size_t len) {
  if (l.out.size() >= kOutFrameLimit) l.out.pop_front();
  l.out.emplace_back(frame, frame + len);
  ++l.counters.frames_out;
}

void SendU(LapdLink& l, FrameKind kind, bool command, bool pf) {
  uint8_t f[kMaxFrame];
  Emit(l, f, BuildUFrame(f, l.sapi, l.tei, CrOf(l, command), kind, pf));
}

void SendS(LapdLink& l, FrameKind kind, bool command, bool pf) {
  uint8_t f[kMaxFrame];
  Emit(l, f, BuildSFrame(f, l.sapi, l.tei, CrOf(l, command), kind, l.vr, pf));
  l.ack_pending = false;
}

void SendI(LapdLink& l, uint8_t ns, bool p) {
  uint8_t f[kMaxFrame];
  const Bytes& info = l.sent[ns];
  Emit(l, f, BuildIFrame(f, l.sapi, l.tei, CrOf(l, true), ns, l.vr, p, info.data(), info.size()));
  l.ack_pending = false;
}

void StartT200(LapdLink& l) { l.t200_left = l.timers.t200; }
void StopT200(LapdLink& l) { l.t200_left = 0; }
void StartT203(LapdLink& l) { l.t203_left = l.timers.t203; }
void StopT203(LapdLink& l) { l.t203_left = 0; }

void DiscardUnacked(LapdLink& l) {
  for (Bytes& b : l.sent) b.clear();
  l.vs = l.va = l.vr = l.vmax = 0;
}

void Establish(LapdLink& l) {
  l.peer_busy = l.reject_exception = l.ack_pending = false;
  l.rc = 0;
  SendU(l, FrameKind::SABME, true, true);
  StopT203(l);
  StartT200(l);
  l.retry_left = 0;
  SetState(l, ISDN_L2_ESTABLISHING);
}

// Multiple-frame operation starts afresh (SABME taken or UA received).
void EnterEstablished(LapdLink& l) {
  DiscardUnacked(l);
  l.peer_busy = l.reject_exception = l.ack_pending = false;
  l.rc = 0;
  StopT200(l);
  StartT203(l);
  SetState(l, ISDN_L2_ESTABLISHED);
}

void EnterReleased(LapdLink& l) {
  StopT200(l);
  StopT203(l);
  DiscardUnacked(l);
  SetState(l, l.started ? ISDN_L2_RELEASED : ISDN_L2_STOPPED);
  // A started link with layer 1 up tries again after a pause.
  l.retry_left = l.started && l.l1_up ? l.timers.retry : 0;
}

bool NrValid(const LapdLink& l, uint8_t nr) { return Dist(l.va, nr) <= Dist(l.va, l.vs); }

void AckUpTo(LapdLink& l, uint8_t nr) {
  while (l.va != nr) {
    l.sent[l.va].clear();
    l.va = Mod(l.va + 1);
  }
}

// Sends what the window allows: frames to retransmit first, then new ones.
void TrySend(LapdLink& l) {
  if (l.state != ISDN_L2_ESTABLISHED || l.peer_busy) return;
  while (Dist(l.va, l.vs) < l.timers.k) {
    if (l.vs == l.vmax) {
      if (l.i_queue.empty()) break;
      l.sent[l.vs] = std::move(l.i_queue.front());
      l.i_queue.pop_front();
      l.vmax = Mod(l.vmax + 1);
      ++l.counters.i_frames_out;
    } else {
      ++l.counters.retransmissions;
    }
    SendI(l, l.vs, false);
    l.vs = Mod(l.vs + 1);
    if (l.t200_left == 0) {
      StopT203(l);
      StartT200(l);
    }
  }
}

// T200 ran out in multiple-frame operation or in timer recovery: ask the
// peer where it stands, by the last I-frame again or by an RR enquiry.
void Enquire(LapdLink& l) {
  if (l.vs != l.va) {
    const uint8_t last = Mod(l.vs - 1);
    ++l.counters.retransmissions;
    SendI(l, last, true);
  } else {
    SendS(l, FrameKind::RR, true, true);
  }
  ++l.rc;
  StartT200(l);
}

// N(R) of an I- or S-frame in multiple-frame operation.
bool TakeNr(LapdLink& l, uint8_t nr) {
  if (!NrValid(l, nr)) {
    // A sequence error: the link starts again.
    Establish(l);
    return false;
  }
  if (l.state == ISDN_L2_TIMER_RECOVERY) {
    AckUpTo(l, nr);
    return true;
  }
  if (nr == l.vs) {
    AckUpTo(l, nr);
    StopT200(l);
    StartT203(l);
  } else if (nr != l.va) {
    AckUpTo(l, nr);
    StartT200(l);
  }
  return true;
}

void OnIFrame(LapdLink& l, const LapdFrame& f) {
  if (!IsCommand(l, f)) return;  // an I-frame is always a command
  if (f.ns == l.vr) {
    l.vr = Mod(l.vr + 1);
    l.reject_exception = false;
    if (l.l3_in.size() >= kQueueLimit) l.l3_in.pop_front();
    l.l3_in.emplace_back(f.info, f.info + f.info_len);
    ++l.counters.i_frames_in;
    if (f.pf) {
      SendS(l, FrameKind::RR, false, true);
    } else {
      l.ack_pending = true;
    }
  } else if (!l.reject_exception) {
    l.reject_exception = true;
    SendS(l, FrameKind::REJ, false, f.pf);
  } else if (f.pf) {
    SendS(l, FrameKind::RR, false, true);
  }
  TakeNr(l, f.nr);
}

void OnSFrame(LapdLink& l, const LapdFrame& f) {
  const bool command = IsCommand(l, f);
  l.peer_busy = f.kind == FrameKind::RNR;
  if (command && f.pf) SendS(l, FrameKind::RR, false, true);
  if (l.state == ISDN_L2_TIMER_RECOVERY && !command && f.pf) {
    // The answer to the enquiry: back to normal, resending what it lacks.
    if (!NrValid(l, f.nr)) {
      Establish(l);
      return;
    }
    AckUpTo(l, f.nr);
    StopT200(l);
    StartT203(l);
    l.vs = f.nr;
    l.rc = 0;
    SetState(l, ISDN_L2_ESTABLISHED);
    return;
  }
  if (!TakeNr(l, f.nr)) return;
  if (f.kind == FrameKind::REJ && l.state == ISDN_L2_ESTABLISHED) {
    l.vs = f.nr;
    StopT203(l);
    StartT200(l);
  }
  if (l.peer_busy && l.t200_left == 0) StartT200(l);
}

}  // namespace

void LapdInit(LapdLink& l, bool network, const LapdTimers& timers) {
  l = LapdLink{};
  l.network = network;
  l.timers = timers;
  l.state = ISDN_L2_STOPPED;
}

void LapdStart(LapdLink& l) {
  l.started = true;
  if (l.state == ISDN_L2_STOPPED) l.state = ISDN_L2_RELEASED;
  PushCommand(l, ISDN_LAPD_CMD_OPEN);
  if (l.l1_up && l.state == ISDN_L2_RELEASED) Establish(l);
}

void LapdStop(LapdLink& l) {
  if (LapdEstablished(l)) SendU(l, FrameKind::DISC, true, true);
  l.started = false;
  l.i_queue.clear();
  StopT200(l);
  StopT203(l);
  l.retry_left = 0;
  DiscardUnacked(l);
  SetState(l, ISDN_L2_STOPPED);
  PushCommand(l, ISDN_LAPD_CMD_CLOSE);
}

void LapdSetLayer1(LapdLink& l, bool up) {
  if (up == l.l1_up) return;
  l.l1_up = up;
  if (!up) {
    // Nothing gets through any more: what was under way is lost.
    l.out.clear();
    l.i_queue.clear();
    if (l.state != ISDN_L2_STOPPED) EnterReleased(l);
    l.retry_left = 0;
    return;
  }
  if (l.started && l.state == ISDN_L2_RELEASED) Establish(l);
}

void LapdReceive(LapdLink& l, const uint8_t* data, size_t len) {
  LapdFrame f;
  if (!ParseLapdFrame(data, len, &f) || f.sapi != l.sapi || f.tei != l.tei) {
    ++l.counters.bad_frames;
    return;
  }
  ++l.counters.frames_in;
  const bool command = IsCommand(l, f);
  switch (l.state) {
    case ISDN_L2_STOPPED:
      break;
    case ISDN_L2_RELEASED:
      switch (f.kind) {
        case FrameKind::SABME:
          SendU(l, FrameKind::UA, false, f.pf);
          EnterEstablished(l);
          break;
        case FrameKind::DISC:
          SendU(l, FrameKind::DM, false, f.pf);
          break;
        case FrameKind::DM:
          if (!f.pf && l.l1_up) Establish(l);
          break;
        case FrameKind::I:
        case FrameKind::RR:
        case FrameKind::RNR:
        case FrameKind::REJ:
          if (command && f.pf) SendU(l, FrameKind::DM, false, true);
          break;
        default:
          break;
      }
      break;
    case ISDN_L2_ESTABLISHING:
      switch (f.kind) {
        case FrameKind::SABME:
          // Both ends asked at once: each answers and waits for its own UA.
          SendU(l, FrameKind::UA, false, f.pf);
          break;
        case FrameKind::UA:
          if (f.pf) EnterEstablished(l);
          break;
        case FrameKind::DM:
          if (f.pf) EnterReleased(l);
          break;
        case FrameKind::DISC:
          SendU(l, FrameKind::DM, false, f.pf);
          break;
        default:
          break;
      }
      break;
    case ISDN_L2_RELEASING:
      switch (f.kind) {
        case FrameKind::SABME:
          SendU(l, FrameKind::DM, false, f.pf);
          break;
        case FrameKind::DISC:
          SendU(l, FrameKind::UA, false, f.pf);
          break;
        case FrameKind::UA:
        case FrameKind::DM:
          if (f.pf) EnterReleased(l);
          break;
        default:
          break;
      }
      break;
    case ISDN_L2_ESTABLISHED:
    case ISDN_L2_TIMER_RECOVERY:
      switch (f.kind) {
        case FrameKind::I:
          OnIFrame(l, f);
          break;
        case FrameKind::RR:
        case FrameKind::RNR:
        case FrameKind::REJ:
          OnSFrame(l, f);
          break;
        case FrameKind::SABME:
          SendU(l, FrameKind::UA, false, f.pf);
          EnterEstablished(l);
          break;
        case FrameKind::DISC:
          SendU(l, FrameKind::UA, false, f.pf);
          EnterReleased(l);
          break;
        case FrameKind::DM:
          if (!f.pf) Establish(l);
          break;
        case FrameKind::FRMR:
          Establish(l);
          break;
        default:
          break;
      }
      break;
    default:
      break;
  }
  TrySend(l);
  if (l.ack_pending && LapdEstablished(l)) SendS(l, FrameKind::RR, false, false);
}

void LapdTick(LapdLink& l) {
  if (l.retry_left != 0 && --l.retry_left == 0 && l.started && l.l1_up && l.state == ISDN_L2_RELEASED) {
    Establish(l);
  }
  if (l.t203_left != 0 && --l.t203_left == 0 && l.state == ISDN_L2_ESTABLISHED) {
    // Quiet for T203: check the peer is still there.
    l.rc = 0;
    SendS(l, FrameKind::RR, true, true);
    StartT200(l);
    SetState(l, ISDN_L2_TIMER_RECOVERY);
  }
  if (l.t200_left != 0 && --l.t200_left == 0) {
    ++l.counters.t200_expiries;
    switch (l.state) {
      case ISDN_L2_ESTABLISHING:
        if (l.rc < l.timers.n200) {
          ++l.rc;
          SendU(l, FrameKind::SABME, true, true);
          StartT200(l);
        } else {
          EnterReleased(l);
        }
        break;
      case ISDN_L2_RELEASING:
        if (l.rc < l.timers.n200) {
          ++l.rc;
          SendU(l, FrameKind::DISC, true, true);
          StartT200(l);
        } else {
          EnterReleased(l);
        }
        break;
      case ISDN_L2_ESTABLISHED:
        l.rc = 0;
        Enquire(l);
        SetState(l, ISDN_L2_TIMER_RECOVERY);
        break;
      case ISDN_L2_TIMER_RECOVERY:
        if (l.rc < l.timers.n200) {
          Enquire(l);
        } else {
          Establish(l);
        }
        break;
      default:
        break;
    }
  }
  TrySend(l);
}

bool LapdSendL3(LapdLink& l, const uint8_t* data, size_t len) {
  if (!l.started || len == 0 || len > kMaxInfo || l.i_queue.size() >= kQueueLimit) return false;
  l.i_queue.emplace_back(data, data + len);
  if (l.state == ISDN_L2_RELEASED && l.l1_up) Establish(l);
  TrySend(l);
  return true;
}

bool LapdEstablished(const LapdLink& l) {
  return l.state == ISDN_L2_ESTABLISHED || l.state == ISDN_L2_TIMER_RECOVERY;
}

const char* LapdStateName(uint8_t state) {
  switch (state) {
    case ISDN_L2_STOPPED: return "stopped";
    case ISDN_L2_RELEASED: return "released";
    case ISDN_L2_ESTABLISHING: return "establishing";
    case ISDN_L2_RELEASING: return "releasing";
    case ISDN_L2_ESTABLISHED: return "established";
    case ISDN_L2_TIMER_RECOVERY: return "timer recovery";
    default: return "?";
  }
}

}  // namespace isdn
