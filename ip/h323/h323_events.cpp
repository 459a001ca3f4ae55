// The module's events, one at a time on the module's threads: each to the
// channel its token names and to the state machine.
#include <algorithm>
#include <cstring>

#include "callctl/call_model.h"
#include "frame/api/last_error.h"
#include "ip/h323/h323_module.h"
#include "signal/dtmf_tx.h"

namespace vxq {

namespace {

// The block's texts come from the far end: at most the room of the field
// and of the block's own text is copied, with the terminator.
uint32_t CopyBounded(char* dst, size_t dstSize, const char* src, size_t srcRoom) {
  const size_t n = std::min(strnlen(src, srcRoom), dstSize - 1);
  std::memcpy(dst, src, n);
  std::memset(dst + n, 0, dstSize - n);
  return uint32_t(n);
}

void TakeCallerNumber(CallDataBlock& b, const H323EventBlock& e) {
  b.CallerIdLen = CopyBounded(b.CallerId, sizeof b.CallerId, e.CallingNumber, sizeof e.CallingNumber);
}
void TakeAlias(CallDataBlock& b, const H323EventBlock& e) {
  b.RemoteNameLen = int32_t(CopyBounded(b.RemoteName, sizeof b.RemoteName, e.RemoteAlias, sizeof e.RemoteAlias));
}

int32_t Refuse(const char* text) {
  SetLastErrMsgText(text);
  return -1;
}

int32_t OnSetup(ChannelRecord* related, const char* token, const H323EventBlock& e) {
  if (related != nullptr) {
    WriteH323Log(2, "Warning :: Ch[%d] received SignalSetup after send setup on state %u!\n", related->AppCh,
                 uint32_t(ReadChState(*related->CallData)));
    return related->AppCh;
  }
  ChannelRecord* ch = H323FindIdleCh();
  if (ch == nullptr) return Refuse("OnReceivedSignalSetup->No more idle H323 channels for answer call!");
  CallDataBlock& b = *ch->CallData;
  {
    std::lock_guard<std::recursive_mutex> guard(H323TokenMapLock);
    H323SetToken(ch, token);
    ch->Ring.RingCount = 1;
    TakeCallerNumber(b, e);
    b.RxPhoNumLen = int32_t(CopyBounded(b.RxPhoNum, sizeof b.RxPhoNum, e.CalledNumber, sizeof e.CalledNumber));
    TakeAlias(b, e);
  }
  H323CallProc(ch, kE_H323_OnReceivedSignalSetup);
  return ch->AppCh;
}

void OnDataPath(ChannelRecord* ch, int32_t event, const H323EventBlock& e) {
  const int32_t codec = int32_t(e.Codec), user = int32_t(e.User);
  if (event == H323_EV_START_RX) {
    if (IpStartRxFromRtp(ch->AppCh, codec, user) == 0) {
      WriteH323Log(1, "Error : Ch[%d] startRxIPDataFromRtp failed!\n", ch->AppCh);
    }
  } else if (IpStartTxToRtp(ch->AppCh, codec, user) == 0) {
    WriteH323Log(1, "Error : Ch[%d] startTxIPDataToRtp failed!\n", ch->AppCh);
  }
}

}  // namespace

int32_t H323CallbackOnEvent(int32_t event, const char* token, H323EventBlock* block) {
  if (block == nullptr) return -1;
  std::lock_guard<std::recursive_mutex> guard(H323EventLock);
  ChannelRecord* ch = GetRelatedCh(token);
  const H323EventBlock& e = *block;
  auto need = [&](const char* text) { return ch == nullptr ? Refuse(text) : 0; };
  switch (event) {
    case H323_EV_CLEARED_UNANSWERED:
      if (need("ClearCall->H323 token Error:Can't get related ch!") != 0) return -1;
      // A call cleared in ring-back becomes a dial time-out.
      H323CallProc(ch, kE_APP_AUTODIAL);
      break;
    case H323_EV_SETUP:
      return OnSetup(ch, token, e);
    case H323_EV_ALERTING_NOTICE:
    case H323_EV_ALERTING:
    case H323_EV_ALIAS:
      if (need("OnAlerting->H323 token Error:Can't get related ch!") != 0) return -1;
      if (event == H323_EV_ALERTING) H323CallProc(ch, kE_H323_OnAlerting);
      if (event == H323_EV_ALIAS) {
        std::lock_guard<std::recursive_mutex> texts(H323TokenMapLock);
        TakeAlias(*ch->CallData, e);
      }
      break;
    case H323_EV_ANSWER_NOTICE:
      if (need("OnAnswerCall->H323 token Error:Can't get related ch!") != 0) return -1;
      break;
    case H323_EV_RELEASE_COMPLETE:
      if (need("OnReceivedReleaseComplete->H323 token Error:Can't get related ch!") != 0) return -1;
      H323CallProc(ch, kE_H323_OnReceivedReleaseComplete);
      break;
    case H323_EV_CLEARED:
      if (need("OnConnectionCleared->H323 token Error:Can't get related ch!") != 0) return -1;
      H323CallProc(ch, kE_H323_OnConnectCleared);
      H323ClearToken(ch);
      break;
    case H323_EV_MEDIA_CLOSED:
      if (ch != nullptr) IpCloseChan(ch->AppCh);
      break;
    case H323_EV_ESTABLISHED:
      if (need("OnConnectionEstablished->H323 token Error:Can't get related ch!") != 0) return -1;
      {
        std::lock_guard<std::recursive_mutex> texts(H323TokenMapLock);
        TakeCallerNumber(*ch->CallData, e);
        if (ch->CallData->RemoteName[0] == '\0') TakeAlias(*ch->CallData, e);
      }
      H323CallProc(ch, kE_H323_OnConnectEstablished);
      break;
    default:
      break;
  }
  if (ch == nullptr) return -2;
  CallDataBlock& b = *ch->CallData;
  switch (event) {
    case H323_EV_CALLING_TEXTS: {
      std::lock_guard<std::recursive_mutex> texts(H323TokenMapLock);
      if (b.TxCallerId[0] != '\0') CopyBounded(block->TxCallerId, sizeof block->TxCallerId, b.TxCallerId, sizeof b.TxCallerId);
      CopyBounded(block->SecondText, sizeof block->SecondText, b.IpCallAlias, sizeof b.IpCallAlias);
      break;
    }
    case H323_EV_CAPABILITY_FAILED:
      WriteH323Log(2, "Warning :: channel[%d] capability exchange failed!\n", ch->AppCh);
      break;
    case H323_EV_CODEC: {
      std::lock_guard<std::recursive_mutex> texts(H323TokenMapLock);
      b.IpMediaCodec = e.Codec;
      block->AppCh = uint32_t(ch->AppCh);
      break;
    }
    case H323_EV_GENERATE_DTMF: {
      char digits[sizeof e.Dtmf];
      const uint32_t n = CopyBounded(digits, sizeof digits, e.Dtmf, sizeof e.Dtmf);
      if (CheckTxFlashChars(ch, digits, n) == 0) return -1;
      AppendTxDtmf(ch, digits);
      break;
    }
    case H323_EV_DTMF_STRING:
      for (size_t i = 0; i < sizeof e.Dtmf && e.Dtmf[i] != '\0'; ++i) IpOnRxDtmf(ch->AppCh, e.Dtmf[i]);
      break;
    case H323_EV_DTMF_DIGIT:
    case H323_EV_DTMF_DIGIT2:
      if (e.Dtmf[0] != '\0') IpOnRxDtmf(ch->AppCh, e.Dtmf[0]);
      break;
    case H323_EV_START_RX:
    case H323_EV_START_TX:
      OnDataPath(ch, event, e);
      break;
    default:
      break;
  }
  return ch->AppCh;
}

}  // namespace vxq
