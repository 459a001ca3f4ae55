// The call state machine of an H.323 channel: application requests and the
// module's events to call states, autodial results and log lines.
#include "callctl/call_model.h"
#include "frame/api/last_error.h"
#include "frame/events/app_events.h"
#include "frame/tables/shared_word.h"
#include "ip/h323/h323_module.h"
#include "signal/dtmf_rx.h"
#include "voice/play_engine.h"

namespace vxq {

namespace {

uint32_t StateOf(const ChannelRecord* ch) { return ReadChState(*ch->CallData); }
const char* Name(const ChannelRecord* ch) { return H323StateName(StateOf(ch)); }
const char* Alias(const ChannelRecord* ch) { return ch->CallData->RemoteName; }

void Reason(ChannelRecord* ch, uint16_t reason) { ch->CallData->AutoDialFailureReason = reason; }

// An event the state does not expect: a text for the application and a
// warning in the log, nothing else.
void Unexpected(ChannelRecord* ch, uint32_t event) {
  const uint32_t s = StateOf(ch);
  const int32_t c = ch->AppCh;
  switch (event) {
    case kE_APP_PICKUP:
      SetLastErrMsg("received E_APP_PICKUP on state %u!", s);
      WriteH323Log(2, "Warning :: Ch[%d] received E_APP_PICKUP on state %s!\n", c, Name(ch));
      break;
    case kE_APP_HANGUP:
      H323ClearToken(ch);
      SetLastErrMsg("received E_APP_HANGUP on state %u!", s);
      WriteH323Log(2, "Warning :: Ch[%d] received E_APP_HANGUP on state %s!-->S_CALL_STANDBY\n", c, Name(ch));
      break;
    case kE_APP_AUTODIAL:
      SetLastErrMsg("received E_APP_AUTODIAL on state %u!", s);
      WriteH323Log(2, "Warning :: Ch[%d] received E_APP_AUTODIAL on state [%s]!\n", c, Name(ch));
      break;
    case kE_H323_OnReceivedSignalSetup:
      SetLastErrMsg("received E_H323_OnReceivedSignalSetup on state %u!", s);
      WriteH323Log(2, "Warning :: Ch[%d] received E_H323_OnReceivedSignalSetup on state [%s]!\n", c, Name(ch));
      break;
    case kE_H323_OnReceivedReleaseComplete:
      SetLastErrMsg("received E_H323_OnReceivedReleaseComplete on state %u!", s);
      WriteH323Log(2, "Warning :: Ch[%d] received E_H323_OnReceivedReleaseComplete on state [%s]!\n", c, Name(ch));
      break;
    case kE_H323_OnAlerting:
      SetLastErrMsg("received E_H323_OnAlerting on state %u!", s);
      WriteH323Log(2, "Warning :: Ch[%d] received E_H323_OnAlerting on state %s!\n", c, Name(ch));
      break;
    case kE_H323_OnConnectEstablished:
      WriteH323Log(2, "Warning :: Ch[%d] received E_H323_OnConnectEstablished on state %u!\n", c, s);
      SetLastErrMsg("received E_H323_OnConnectEstablished on state %s!", Name(ch));
      break;
    case kE_H323_OnConnectCleared:
      WriteH323Log(2, "Warning :: Ch[%d] received E_H323_OnConnectCleared on state %u!-->S_CALL_STANDBY\n", c, s);
      SetLastErrMsg("received E_H323_OnConnectCleared on state %s!", Name(ch));
      break;
    default:
      break;
  }
}

void HangupLog(ChannelRecord* ch) {
  WriteH323Log(3, "Ch[%d] Hangup on State [%s] for E_APP_HANGUP!\n", ch->AppCh, Name(ch));
}
void ClearedLog(ChannelRecord* ch, const char* tail) {
  WriteH323Log(3, "Ch[%d] Connection Cleared on State [%s] for E_H323_OnConnectCleared!-->S_CALL_STANDBY\n%s",
               ch->AppCh, Name(ch), tail);
}
void TalkLog(ChannelRecord* ch) {
  WriteH323Log(3, "Ch[%d] Start Talk With [%s] on State [%s] for E_H323_OnConnectEstablished!\n", ch->AppCh,
               Alias(ch), Name(ch));
}
void RemoteHangup(ChannelRecord* ch) {
  WriteH323Log(3, "Ch[%d] Remote Hangup on State [%s] for E_H323_OnReceivedReleaseComplete!\n", ch->AppCh, Name(ch));
  StopChannelMedia(ch);
  SetAutoDialState(ch, DIAL_STANDBY);
  SetChCallState(ch, S_CALL_PENDING);
}
void StartDialing(ChannelRecord* ch) {
  WriteH323Log(3, "Ch[%d] Start Dialing on State [%s] for E_APP_AUTODIAL!\n", ch->AppCh, Name(ch));
  SetChCallState(ch, S_CALL_VOIP_DIALING);
  SetAutoDialState(ch, DIAL_DIALING);
}

}  // namespace

const char* H323StateName(uint32_t state) {
  switch (state) {
    case S_CALL_STANDBY: return "S_CALL_STANDBY";
    case S_CALL_RINGING: return "S_CALL_RINGING";
    case S_CALL_TALKING: return "S_CALL_TALKING";
    case S_CALL_PENDING: return "S_CALL_PENDING";
    case S_CALL_WAIT_REMOTE_PICKUP: return "S_CALL_WAIT_REMOTE_PICKUP";
    case S_CALL_UNAVAILABLE: return "S_CALL_UNAVAILABLE";
    case S_CALL_LOCKED: return "S_CALL_LOCKED";
    case S_CALL_VOIP_DIALING: return "S_CALL_VOIP_DIALING";
    case S_CALL_VOIP_WAIT_CONNECTED: return "S_CALL_VOIP_WAIT_CONNECTED";
    default: return "Unkown State";
  }
}

// The token map's lock is taken before the call lock (the order every
// holder of both keeps), so that a dial holding the map while it enters its
// token and moves to dialing is never overtaken by the call's first event.
void H323CallProc(ChannelRecord* ch, uint32_t event) {
  std::lock_guard<std::recursive_mutex> tokens(H323TokenMapLock);
  std::lock_guard<std::recursive_mutex> guard(H323CallLock);
  const int32_t c = ch->AppCh;
  switch (StateOf(ch)) {
    case S_CALL_STANDBY:
      switch (event) {
        case kE_APP_PICKUP:
          WriteH323Log(3, "Ch[%d] Locked on State [%s] for E_APP_PICKUP!\n", c, Name(ch));
          H323SetState(ch, S_CALL_LOCKED);
          return;
        case kE_APP_HANGUP:
        case kE_H323_OnReceivedReleaseComplete:
        case kE_H323_OnConnectCleared:
          return;
        case kE_APP_AUTODIAL:
          StartDialing(ch);
          return;
        case kE_H323_OnReceivedSignalSetup:
          WriteH323Log(3, "Ch[%d] have a incoming Call from [%s] on State [%s] for E_H323_OnReceivedSignalSetup!\n", c,
                       Alias(ch), Name(ch));
          SetChCallState(ch, S_CALL_RINGING);
          return;
        default:
          break;
      }
      break;
    case S_CALL_RINGING:
      switch (event) {
        case kE_APP_PICKUP:
          WriteH323Log(3, "Ch[%d] Answered Call form Ch[%s] on State [%s] for E_APP_PICKUP!\n", c, Alias(ch),
                       Name(ch));
          SetChCallState(ch, S_CALL_VOIP_WAIT_CONNECTED);
          return;
        case kE_APP_HANGUP:
          HangupLog(ch);
          SetChCallState(ch, S_CALL_STANDBY);
          return;
        case kE_H323_OnReceivedReleaseComplete:
          WriteH323Log(3,
                       "Ch[%d] local ep ringing  ,remote ep hangup on State[%s] for "
                       "E_H323_OnReceivedReleaseComplete!-->S_CALL_STANDBY\n",
                       c, Name(ch));
          SetChCallState(ch, S_CALL_STANDBY);
          return;
        case kE_H323_OnConnectCleared:
          ClearedLog(ch, "");
          SetChCallState(ch, S_CALL_STANDBY);
          return;
        default:
          break;
      }
      break;
    case S_CALL_TALKING:
      switch (event) {
        case kE_APP_HANGUP:
          HangupLog(ch);
          SetChCallState(ch, S_CALL_STANDBY);
          return;
        case kE_H323_OnReceivedReleaseComplete:
          RemoteHangup(ch);
          return;
        case kE_H323_OnConnectCleared:
          ClearedLog(ch, "");
          SetAutoDialState(ch, DIAL_STANDBY);
          SetChCallState(ch, S_CALL_STANDBY);
          return;
        default:
          break;
      }
      break;
    case S_CALL_PENDING:
      switch (event) {
        case kE_APP_HANGUP:
          SetChCallState(ch, S_CALL_STANDBY);
          return;
        case kE_H323_OnReceivedReleaseComplete:
          return;
        case kE_H323_OnConnectCleared:
          // The application hangs up from here; only the digit reception ends.
          ClearedLog(ch, "\n");
          CancelWaitDtmf(ch);
          ClearRxDtmfBuf(ch);
          SetAutoDialState(ch, DIAL_STANDBY);
          return;
        default:
          break;
      }
      break;
    case S_CALL_WAIT_REMOTE_PICKUP:
      switch (event) {
        case kE_APP_HANGUP:
          HangupLog(ch);
          SetChCallState(ch, S_CALL_STANDBY);
          return;
        case kE_APP_AUTODIAL:
          WriteH323Log(3, "Ch[%d] Dial Timeout on State [%s]\n!", c, Name(ch));
          SetChCallState(ch, S_CALL_STANDBY);
          Reason(ch, ATDL_WaitRemotePickupTimeout);
          SetAutoDialState(ch, DIAL_NOANSWER);
          return;
        case kE_H323_OnReceivedReleaseComplete:
          WriteH323Log(3,
                       "Ch[%d] Be refused on State [%s] for E_H323_OnReceivedReleaseComplete!-->S_CALL_STANDBY\n", c,
                       Name(ch));
          Reason(ch, 70);
          H323ClearToken(ch);
          SetChCallState(ch, S_CALL_STANDBY);
          SetAutoDialState(ch, DIAL_FAILURE);
          return;
        case kE_H323_OnConnectEstablished:
          SetAutoDialState(ch, DIAL_VOICE);
          TalkLog(ch);
          SetChCallState(ch, S_CALL_TALKING);
          return;
        case kE_H323_OnConnectCleared:
          ClearedLog(ch, "");
          SetChCallState(ch, S_CALL_STANDBY);
          return;
        default:
          break;
      }
      break;
    case S_CALL_UNAVAILABLE:
      switch (event) {
        case kE_APP_HANGUP:
        case kE_H323_OnReceivedReleaseComplete:
        case kE_H323_OnConnectCleared:
          return;
        default:
          break;
      }
      break;
    case S_CALL_LOCKED:
      switch (event) {
        case kE_APP_HANGUP:
          WriteH323Log(3, "Ch[%d] Hangup on State [%s] for E_APP_HANGUP!-->S_CALL_STANDBY\n", c, Name(ch));
          SetChCallState(ch, S_CALL_STANDBY);
          break;  // and as for a state that does not expect it
        case kE_APP_AUTODIAL:
          StartDialing(ch);
          return;
        default:
          break;
      }
      break;
    case S_CALL_VOIP_DIALING:
      switch (event) {
        case kE_APP_HANGUP:
          Reason(ch, ATDL_Cancel);
          HangupLog(ch);
          SetChCallState(ch, S_CALL_STANDBY);
          return;
        case kE_H323_OnReceivedReleaseComplete:
          WriteH323Log(3,
                       "Ch[%d] Remote Busy on State [%s] for E_H323_OnReceivedReleaseComplete!-->S_CALL_STANDBY\n", c,
                       Name(ch));
          Reason(ch, 69);
          H323ClearToken(ch);
          SetChCallState(ch, S_CALL_STANDBY);
          SetAutoDialState(ch, DIAL_BUSYTONE);
          return;
        case kE_H323_OnAlerting:
          WriteH323Log(3, "Ch[%d] Get Ringback from [%s] on State [%s] for E_H323_OnAlerting!\n", c, Alias(ch),
                       Name(ch));
          SetChCallState(ch, S_CALL_WAIT_REMOTE_PICKUP);
          SetAutoDialState(ch, DIAL_ECHOTONE);
          return;
        case kE_H323_OnConnectEstablished:
          SetAutoDialState(ch, DIAL_VOICE);
          TalkLog(ch);
          SetChCallState(ch, S_CALL_TALKING);
          return;
        case kE_H323_OnConnectCleared:
          ClearedLog(ch, "");
          SetChCallState(ch, S_CALL_STANDBY);
          SetAutoDialState(ch, DIAL_INVALID_PHONUM);
          Reason(ch, 68);
          return;
        default:
          break;
      }
      break;
    case S_CALL_VOIP_WAIT_CONNECTED:
      switch (event) {
        case kE_H323_OnReceivedReleaseComplete:
          RemoteHangup(ch);
          return;
        case kE_H323_OnConnectEstablished:
          TalkLog(ch);
          SetChCallState(ch, S_CALL_TALKING);
          return;
        case kE_H323_OnConnectCleared:
          ClearedLog(ch, "");
          SetChCallState(ch, S_CALL_STANDBY);
          return;
        default:
          break;
      }
      break;
    default:
      break;
  }
  Unexpected(ch, event);
}

void H323SetState(ChannelRecord* ch, uint32_t state) {
  CallDataBlock& b = *ch->CallData;
  const uint32_t old = ReadChState(b);
  if (old == state) return;
  // Past the tick service's 7500: a lock taken by a pick-up never frees itself.
  SetStateTicks(b, 7501);
  StoreShared<uint16_t>(b.ChState, uint16_t(state));
  if (EventOutputOn()) PostEvent(E_CHG_ChState, ch->AppCh, (old << 16) | state);
}

}  // namespace vxq
