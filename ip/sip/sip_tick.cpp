// The per-tick service of a SIP channel (8-ms board ticks): the OPTIONS
// outside calls of the driver, the automatic hang-up while dialling, the
// answer wait of an outgoing call, the OPTIONS check of a talking call and
// the paced INFO digits.
#include <atomic>
#include <cstring>
#include <thread>

#include "callctl/call_model.h"
#include "frame/tables/shared_word.h"
#include "frame/tables/channel_record.h"
#include "ip/ip_tick_seams.h"
#include "ip/sip/sip_binding.h"
#include "ip/sip/sip_call.h"
#include "ip/sip/sip_call_texts.h"
#include "ip/sip/sip_card_mgr.h"
#include "ip/sip/sip_channel.h"
#include "ip/sip/sip_channel_ops.h"
#include "ip/sip/sip_config.h"
#include "ip/sip/sip_event_dispatch.h"
#include "ip/sip/sip_managers.h"
#include "ip/sip/sip_utils.h"

namespace vxq {

namespace {

constexpr uint32_t kTicksPerSecond = 125;
constexpr uint32_t kInfoPacingTicks = 30;
constexpr uint32_t kRing = 100;

uint32_t Hex(const void* p) { return unsigned(reinterpret_cast<uintptr_t>(p)); }

// The OPTIONS check of a talking call, one interval at a time. The answer
// is noted by an event thread: the two flags are shared words, and the
// check is marked outstanding before the request leaves, so that an answer
// quicker than this tick is not overwritten.
void CheckTalkingCall(SipCall* call) {
  const uint32_t interval = SipConfig.sip_call_check_interval;
  if (interval != 0 && call->OptionsTicks >= interval * kTicksPerSecond) {
    if (__atomic_load_n(&call->OptionsOutstanding, __ATOMIC_ACQUIRE) == 0) {
      __atomic_store_n(&call->OptionsAnswered, 0u, __ATOMIC_RELEASE);
      __atomic_store_n(&call->OptionsOutstanding, 1u, __ATOMIC_RELEASE);
      SipCallSendOptions(call);
    } else if (__atomic_load_n(&call->OptionsAnswered, __ATOMIC_ACQUIRE) != 0) {
      __atomic_store_n(&call->OptionsOutstanding, 0u, __ATOMIC_RELEASE);
      __atomic_store_n(&call->OptionsAnswered, 0u, __ATOMIC_RELEASE);
    } else {
      OptionsHangup(call->AppCh);
      __atomic_store_n(&call->OptionsOutstanding, 0u, __ATOMIC_RELEASE);
      __atomic_store_n(&call->OptionsAnswered, 0u, __ATOMIC_RELEASE);
    }
    call->OptionsTicks = 0;
  }
  ++call->OptionsTicks;
}

void PaceInfoDigit(ChannelRecord* ch) {
  IpChFields& ip = ch->Ip;
  const uint32_t r = ip.SipInfoRead.load(std::memory_order_acquire) % kRing;
  const char digit = ip.SipInfoDtmfRing[r].load(std::memory_order_acquire);
  if (digit == 'x') return;
  SipChannel* obj = SipChannelOf(ch->AppCh);
  if (obj != nullptr && __atomic_load_n(&obj->StopDtmf, __ATOMIC_ACQUIRE) != 0) {
    // A stop drops every digit not handed on yet.
    SipInfoDtmfReset(ch);
    return;
  }
  if (ip.SipInfoTicks.fetch_add(1, std::memory_order_relaxed) + 1 < kInfoPacingTicks) return;
  SipCall* call = SipActiveCallOf(ch->AppCh);
  if (call == nullptr || SipCallSendInfoDtmf(call, digit) != 0) return;
  ip.SipInfoTicks.store(0, std::memory_order_relaxed);
  ip.SipInfoDtmfRing[r].store('x', std::memory_order_release);
  ip.SipInfoRead.store((r + 1) % kRing, std::memory_order_release);
}

uint32_t WaitAnswerMs(const ChannelRecord* ch) {
  const int32_t own = ch->CallData->WaitAnswerTime;
  return own < 1 ? SipConfig.max_wait_autodial_answer_ms : uint32_t(own);
}

}  // namespace

void SipSendOptionsOutCall() {
  char target[512] = "";
  char local[512] = "";
  QorSipCommonUpdateUriScheme(SipConfig.options_out_call_ip, target, sizeof target);
  QorSipCommonUpdateUriScheme(SipConfig.local_sip_ip, local, sizeof local);
  SipMessage* msg = nullptr;
  QorSipMsgBuildOptionsOutCall(target, local, 0, int32_t(SipConfig.local_sip_port), &msg);
  if (msg != nullptr) QorSipMsgSendOptionsOutCall(msg);
}

int32_t SipChPending(ChannelRecord* ch) {
  SipChannel* obj = SipChannelOf(ch->AppCh);
  if (obj == nullptr) {
    SipLog(2, "LC: not found channel(chid=%d) in Pending\n", int(ch->AppCh));
    return 0;
  }
  SipCall* call = SipActiveCallOf(ch->AppCh);
  if (call == nullptr) {
    if (SipChGetState(obj) == SIP_CH_LOCK) {
      SipChSetState(obj, SIP_CH_IDLE, 1);
      return 1;
    }
    SipLog(2, "LC: not found call in Pending(chid=%d)\n", int(ch->AppCh));
    return 0;
  }
  int32_t state = 0;
  uint32_t direction = 0;
  if (SipCallGetState(call, &state) != 0) {
    SipLog(2, "LC: get call state fail in Pending(call=0x%x,chid=%d)\n", Hex(call), int(ch->AppCh));
    return 0;
  }
  if (SipCallGetDirection(call, &direction) != 0) {
    SipLog(2, "LC: get direction fail in SipHangup(call=0x%x,chid=%d)\n", Hex(call), int(ch->AppCh));
    return 0;
  }
  const int32_t withAutoDial = direction == 1 ? 1 : 0;
  if (state == SIP_CALL_RINGBACK) {
    if (direction == 1) {
      SipCallSetStateAndAutoDial(call, SIP_CALL_TERMINATED, REASON_WAIT_PICKUP_TIMEOUT, DIAL_NOANSWER,
                                 ATDL_WaitRemotePickupTimeout);
      StoreShared<uint16_t>(ch->CallData->ChState, uint16_t(S_CALL_PENDING));
      StoreShared<int32_t>(obj->PendingReason, int32_t(IP_DIAL_TIMEOUT));
      SipLog(4, "LC: pending ok(chid=%d)\n", int(ch->AppCh));
    } else if (SipUtilsCallDetachWithChannel(obj, SIP_CALL_IDLE, REASON_PROCESS_RELEASE, 0, 0, 0) != 0) {
      SipLog(2, "LC: deatch fail in pending state(call=0x%x,chid=%d)\n", Hex(call), int(ch->AppCh));
      return 0;
    }
    QorSipEventReportHangup(call->Cid);
    SipCallTerminateMsg(call);
    return 1;
  }
  if (SipUtilsCallDetachWithChannel(obj, SIP_CALL_IDLE, REASON_CLOSE_CALL, 0, 0, withAutoDial) != 0) {
    SipLog(2, "LC: deatch fail in pending state(call=0x%x,chid=%d)\n", Hex(call), int(ch->AppCh));
    return 0;
  }
  SipCallTerminateMsg(call);
  SipCallRelease(call);
  return 1;
}

namespace {

// The ticks serving SIP channels now, and the hold-offs alive (sequentially
// consistent: each side's write comes before its read of the other's).
std::atomic<int32_t> SipTicksRunning{0};
std::atomic<int32_t> SipHoldOffs{0};

}  // namespace

SipTickHoldOff::SipTickHoldOff() {
  SipHoldOffs.fetch_add(1);
  while (SipTicksRunning.load() != 0) std::this_thread::yield();
}

SipTickHoldOff::~SipTickHoldOff() { SipHoldOffs.fetch_sub(1); }

void SipChOnTimer(ChannelRecord* ch) {
  SipTicksRunning.fetch_add(1);
  struct Done {
    ~Done() { SipTicksRunning.fetch_sub(1); }
  } done;
  if (SipHoldOffs.load() != 0) return;
  ServeSipChannelTick(ch);
}

void ServeSipChannelTick(ChannelRecord* ch) {
  if (SipCardMgrPtr == nullptr || TheSipChMgr() == nullptr) return;
  if (SipConfig.options_out_call_interval >= 1 && SipConfig.last_ip_board >= 0 &&
      int32_t(ch->Board) == SipConfig.last_ip_board && ch->BoardCh == 2) {
    if (SipConfig.options_out_call_ticks >= SipConfig.options_out_call_interval * kTicksPerSecond) {
      SipSendOptionsOutCall();
      SipLog(4, "Send Out call Options\n");
      SipConfig.options_out_call_ticks = 0;
    }
    ++SipConfig.options_out_call_ticks;
  }
  if (GetAutoDialState(ch) == DIAL_DIALING) {
    SipCall* call = SipActiveCallOf(ch->AppCh);
    if (call == nullptr) return;
    const uint32_t interval = SipConfig.auto_hangup_interval;
    if (interval != 0 && call->AutoHangupTicks >= interval * kTicksPerSecond) {
      if (SipChannelOf(ch->AppCh) == nullptr) {
        SipLog(2, "LC: not found channel(chid=%d) in SipHangup\n", int(ch->AppCh));
        return;
      }
      SipCallSetStateAndAutoDial(call, SIP_CALL_TERMINATED, REASON_REMOTE_REJECTED, DIAL_FAILURE, 70);
      call->AutoHangupTicks = 0;
    }
    ++call->AutoHangupTicks;
  }
  switch (ReadChState(*ch->CallData)) {
    case S_CALL_WAIT_REMOTE_PICKUP: {
      CallDataBlock& b = *ch->CallData;
      CountStateTick(b);
      if (uint64_t(ReadStateTicks(b)) * 8 > WaitAnswerMs(ch)) SipChPending(ch);
      break;
    }
    case S_CALL_TALKING: {
      SipCall* call = SipActiveCallOf(ch->AppCh);
      if (call == nullptr) break;
      CheckTalkingCall(call);
      PaceInfoDigit(ch);
      break;
    }
    default:
      break;
  }
}

}  // namespace vxq
