// The SIP and IP exports: each writes its API line, checks the API, the
// channel or board and its type, and hands over to its back end. Account
// texts appear in the lines only as addresses, so a password never reaches
// an API log.
#include "vxq_j8/sip_api.h"

#include <cstdint>
#include <cstring>

#include "frame/api/api_call.h"
#include "frame/api/api_open.h"
#include "frame/api/app_channel_check.h"
#include "frame/api/last_error.h"
#include "frame/config/board_config.h"
#include "frame/config/system_config.h"
#include "frame/tables/board_table.h"
#include "frame/tables/channel_record.h"
#include "ip/sip/sip_card_mgr.h"
#include "ip/sip/sip_config.h"
#include "ip/sip/sip_register.h"
#include "vxq_j8/driver_api.h"

namespace vxq {

namespace {

unsigned Addr(const void* p) { return unsigned(reinterpret_cast<uintptr_t>(p)); }

bool Empty(const char* s) { return s == nullptr || s[0] == '\0'; }

// The account's texts fit the 512-byte fields they are kept in.
bool AccountFits(ApiCall& call, const char* server, const char* user, const char* password, const char* realm) {
  for (const char* s : {server, user, password, realm}) {
    if (s != nullptr && std::strlen(s) >= SIP_TEXT) {
      call.Fail(ERR_PARAM, "Register parameter is too long (at most %d characters)!", SIP_TEXT - 1);
      return false;
    }
  }
  return true;
}

bool SipMgrReady(ApiCall& call) {
  if (SipReady()) return true;
  call.Fail(ERR_SIGNALLING, "Sip Card Mgr is Not Ready");
  return false;
}

// The record of a channel the export checked, null with the export's
// result written.
ChannelRecord* Checked(ApiCall& call, int32_t ch) {
  if (!call.CheckOpen() || !call.CheckCh(ch)) return nullptr;
  return AppChannel(ch);
}

// The record of a checked SIP channel; other channels fail without a text
// of their own.
ChannelRecord* CheckedSip(ApiCall& call, int32_t ch) {
  ChannelRecord* r = Checked(call, ch);
  if (r == nullptr) return nullptr;
  if (r->ChType != SIP_CH) {
    call.Fail(ERR_NOT_SUPPORTED, "Operation not supported!");
    return nullptr;
  }
  return r;
}

// "return=OK" and the value, or the back end's error for -1.
int32_t Done(ApiCall& call, int32_t result) {
  if (result == -1) return call.ReturnError();
  call.Ok();
  return result;
}

// The board's first channel is of one of the two types.
bool FirstChannelIs(int32_t board, uint32_t a, uint32_t b) {
  const BoardRecord& rec = BoardTable[board];
  return rec.ChArray != nullptr && rec.ChCount > 0 && (rec.ChArray[0].ChType == a || rec.ChArray[0].ChType == b);
}

bool ValidBoard(int32_t board) { return board >= 0 && board < TotalBoards && board < kMaxBoards; }

int32_t CodecType(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmIpGetSessionCodecType/TqmIpGetUsingCodecType(%d)", ch);
  ChannelRecord* r = Checked(call, ch);
  if (r == nullptr) return -1;
  if (r->ChType == SIP_CH) return Done(call, SipGetSessionCodecType(r));
  // H.323 channels report no codec here (yet).
  return call.Fail(ERR_NOT_SUPPORTED, "Error: Operation not supported! ch=%d", int(ch));
}

}  // namespace

}  // namespace vxq

using namespace vxq;

int32_t TqmSipBoardRegister(int32_t board, const char* server, const char* user, const char* password,
                            const char* realm, int32_t expires) {
  ApiCall call(PlainLine(), "<API> TqmSipBoardRegister(%d, %08x, %08x, %08x, %08x, %d): ", board, Addr(server),
               Addr(user), Addr(password), Addr(realm), expires);
  if (!call.CheckOpen()) return -1;
  if (!ValidBoard(board)) return call.FailText("Board Id [%d] is not a Valid ID !!\n", int(board));
  if (!FirstChannelIs(board, SIP_CH, SIP_CH)) return call.FailText("Board[%d] is not a SIP Board!!\n", int(board));
  if (Empty(server) || Empty(user)) {
    return call.FailText("TqmSipBoardRegister : ServerAddress and Username can't be NULL!\n");
  }
  if (expires < 0) return call.Fail(ERR_PARAM, "Expires must not be negative!");
  if (!AccountFits(call, server, user, password, realm) || !SipMgrReady(call)) return -1;
  return Done(call, SipBoardRegister(board, server, user, password, realm, expires));
}

int32_t TqmSipMultiChRegister(int32_t ch1, int32_t ch2, const char* server, const char* user, const char* password,
                              const char* realm, int32_t expires) {
  ApiCall call(PlainLine(), "<API> TqmSipMultiChRegister(ch1=%d,ch2=%d, %08x, %08x, %08x, %08x, %d): ", ch1, ch2,
               Addr(server), Addr(user), Addr(password), Addr(realm), expires);
  if (!call.CheckOpen() || !call.CheckCh(ch1) || !call.CheckCh(ch2)) return -1;
  if (ch1 > ch2) return call.Fail(ERR_PARAM, "ch1=%d is above ch2=%d!", int(ch1), int(ch2));
  if (Empty(server) || Empty(user)) {
    return call.FailText("TqmSipChRegister : ServerAddress and Username can't be NULL!\n");
  }
  for (int32_t ch = ch1; ch <= ch2; ++ch) {
    if (CheckAppCh(ch) == 0 || AppChannel(ch)->ChType != SIP_CH) {
      return call.FailText("Channel[%d] is not a SIP Channel!!\n", int(ch));
    }
  }
  if (expires < 0) return call.Fail(ERR_PARAM, "Expires must not be negative!");
  if (!AccountFits(call, server, user, password, realm)) return -1;
  return Done(call, SipMultiChRegister(uint32_t(ch1), uint32_t(ch2), server, user, password, realm, uint32_t(expires)));
}

int32_t TqmSipChRegister(int32_t ch, const char* server, const char* user, const char* password, const char* realm,
                         int32_t expires) {
  ApiCall call(ChLine(ch), "<API> TqmSipChRegister(%d, %08x, %08x, %08x, %08x, %d): ", ch, Addr(server), Addr(user),
               Addr(password), Addr(realm), expires);
  ChannelRecord* r = Checked(call, ch);
  if (r == nullptr) return -1;
  if (Empty(server) || Empty(user)) {
    return call.FailText("TqmSipChRegister : ServerAddress and Username can't be NULL!\n");
  }
  if (r->ChType != SIP_CH) return call.FailText("Channel[%d] is not a SIP Channel!!\n", int(ch));
  if (expires < 0) return call.Fail(ERR_PARAM, "Expires must not be negative!");
  if (!AccountFits(call, server, user, password, realm)) return -1;
  return Done(call, SipChRegister(ch, server, user, password, realm, expires));
}

int32_t TqmSipGetBoardRegStatus(int32_t board, char* buffer) {
  ApiCall call(PlainLine(), "<API> TqmSipGetBoardRegStatus(%d,%08x): ", board, Addr(buffer));
  if (!call.CheckOpen() || !SipMgrReady(call)) return -1;
  const int32_t status = SipGetBoardRegStatus(board, buffer);
  if (status == -1 && !ValidBoard(board)) return call.ReturnError();
  return call.ReturnInt(status);
}

int32_t TqmSipGetChRegStatus(int32_t ch, char* buffer) {
  ApiCall call(ChLine(ch), "<API> TqmSipGetChRegStatus(%d,%08x): ", ch, Addr(buffer));
  if (!call.CheckOpen() || !SipMgrReady(call) || !call.CheckCh(ch)) return -1;
  return call.ReturnInt(SipGetChRegStatus(ch, buffer));
}

int32_t TqmSipSubScribe(int32_t ch, const char* target) {
  if (CheckApiOpen(false) == 0 || CheckAppCh(ch) == 0) return -1;
  return SipSubscribe(AppChannel(ch), target);
}

int32_t TqmIpSetForwardNum(int32_t ch, const char* number) {
  ApiCall call(ChLine(ch), "<API> TqmIpSetForwardNum(%d,%s): ", ch, number != nullptr ? number : "(null)");
  ChannelRecord* r = CheckedSip(call, ch);
  if (r == nullptr) return -1;
  return Done(call, SipSetForwardNum(r, number));
}

int32_t TqmIpInitiateTransfer(int32_t ch, const char* target) {
  ApiCall call(ChLine(ch), "<API> TqmIpInitiateTransfer(%d, %s): ", ch, target != nullptr ? target : "(null)");
  ChannelRecord* r = CheckedSip(call, ch);
  if (r == nullptr) return -1;
  return Done(call, SipInitiateTransfer(r, target));
}

int32_t TqmSipGetReferStatus(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmSipGetReferStatus(%d): ", ch);
  ChannelRecord* r = CheckedSip(call, ch);
  if (r == nullptr) return -1;
  const int32_t status = SipGetReferStatus(r);
  if (status == -1) return call.Fail(ERR_SIGNALLING, "Get Refer Status Failure(ch=%d)", int(ch));
  call.Ok();
  return status;
}

int32_t TqmIpGetSessionCodecType(int32_t ch) { return CodecType(ch); }

int32_t TqmIpGetUsingCodecType(int32_t ch) { return CodecType(ch); }

int32_t TqmIpGetMessageField(int32_t ch, int32_t field, char* buffer, uint32_t* size) {
  ApiCall call(ChLine(ch), "<API> TqmIpGetMessageField(%d, %d, %08x, %d): ", ch, field, Addr(buffer),
               size != nullptr ? int(*size) : -1);
  ChannelRecord* r = Checked(call, ch);
  if (r == nullptr) return -1;
  if (r->ChType != SIP_CH || field != 1) return call.Fail(ERR_PARAM, "Error: Operation not supported!");
  if (size == nullptr) return call.Fail(ERR_PARAM, "The size is NULL!");
  if (buffer == nullptr) *size = 0;
  return SipGetMessageField(r, buffer, size) < 0 ? call.ReturnError() : call.Ok();
}

int32_t TqmSetIpFlag(int32_t ch, int32_t type, const char* text) {
  ApiCall call(ChLine(ch), "<API> TqmSetIpFlag(%d,%d, %s): ", ch, type, text != nullptr ? text : "(null)");
  ChannelRecord* r = Checked(call, ch);
  if (r == nullptr) return -1;
  if (r->ChType != SIP_CH) return call.Fail(ERR_NOT_SUPPORTED, "Operation not supported!(chType=%d)", int(r->ChType));
  if (Empty(text)) return call.Fail(ERR_PARAM, "The String is NULL! ");
  if (type != 1) return call.Fail(ERR_NOT_SUPPORTED, "Operation not supported!\n");
  if (!IsIpAddressText(text) || std::strcmp(text, "0.0.0.0") == 0) {
    return call.Fail(ERR_PARAM, "The String is not a IP address \"szBuffer=%s\"", text);
  }
  return Done(call, SipSetIpFlag(r, text));
}

int32_t TqmIPGetStunPublicIP(int32_t board, uint16_t port, int32_t dspParam, const char* server,
                             IpStunAddress* result, int32_t natOverride) {
  ApiCall call(ChLine(0), "<API> TqmIPGetStunPublicIP(): ");
  if (!ValidBoard(board)) return call.FailText("Board Id [%d] is not a Valid ID !!\n", int(board));
  if (!FirstChannelIs(board, SIP_CH, MEDIA_CH)) {
    return call.FailText("Board[%d] is not a SIP or MEDIA Board!!\n", int(board));
  }
  if (Empty(server) || result == nullptr) return call.Fail(ERR_PARAM, "STUN server or result is NULL!");
  static_assert(sizeof(IpStunAddress) == sizeof(SipStunAddress), "the two address records agree");
  SipStunAddress found{};
  const int32_t nat = GetStunPublicIP(board, port, dspParam, server, &found, natOverride);
  result->Port = found.port;
  result->Pad = 0;
  result->Addr = found.addr;
  if (!call.Logging()) return nat;
  if (nat != 0) {
    call.Fail(ERR_SIGNALLING, "TqmIPGetStunPublicIP Failure\n");
    return nat;
  }
  call.Ok();
  return nat;
}
