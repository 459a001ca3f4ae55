// The monitoring exports: the export frame, the spy CIC check, the back end
// and the result line each export's own way.
#include "vxq_j8/spy_api.h"

#include <cstdio>
#include <cstring>

#include "frame/api/api_call.h"
#include "frame/api/last_error.h"
#include "frame/life/driver_start.h"
#include "frame/logs/api_log.h"
#include "frame/logs/api_log_buffers.h"
#include "frame/logs/log_mode.h"
#include "frame/tables/app_channel_map.h"
#include "frame/tables/board_table.h"
#include "frame/tables/channel_record.h"
#include "monitor/spy_backends.h"
#include "monitor/spy_frame_path.h"
#include "monitor/spy_tables.h"
#include "voice/codec.h"
#include "voice/record_engine.h"

namespace vxq {

namespace {

constexpr size_t kNameSize = 260;
constexpr uint32_t kNoTimeLimit = 0x20000000;
constexpr int kMsuLogBytes = 50;
// A monitored MSU as handed over: the largest frame the frame path carries.
constexpr size_t kMsuHandOver = 1024;

thread_local uint8_t t_msu[kMsuHandOver];

bool Checked(ApiCall& call, int32_t cic) { return call.CheckOpen() && CheckSpyCic(cic) != 0; }

// "return=%d:  received phone-number=%s" with a number, else "return=%d".
int32_t NumberResult(ApiCall& call, int32_t n, const char* buffer) {
  if (!call.Logging()) return n;
  if (n >= 1) {
    call.Finish("return=%d:  received phone-number=%s", n, buffer);
  } else {
    call.Finish("return=%d", n);
  }
  return n;
}

int32_t ChannelResult(ApiCall& call, int32_t cic, int32_t ch) {
  if (ch == -1) {
    if (call.Logging()) LogChReturnError(cic);
    return -1;
  }
  return call.ReturnInt(ch);
}

bool OnMonitoringBoard(int32_t ch) {
  if (AppChTable == nullptr || ch < 0 || ch >= TotalAppCh) return false;
  return GetSpyPcmOfPcm(AppChTable[ch].PcmLink) >= 0;
}

}  // namespace

}  // namespace vxq

using namespace vxq;

extern "C" VXQ_API int32_t SpyGetState(int32_t cic) {
  ApiCall call(CicLine(cic), "<API> SpyGetState(%d): ", cic);
  if (!Checked(call, cic)) return -1;
  return call.ReturnInt(GetSpyCicState(cic));
}

extern "C" VXQ_API int32_t SpyGetHangupInfo(int32_t cic) {
  ApiCall call(PlainLine(), "<API> SpyGetHangupInfo(%d): ", cic);
  if (!Checked(call, cic)) return -1;
  return call.ReturnInt(GetSpyHangupInfo(cic));
}

extern "C" VXQ_API int32_t SpyGetCallerId(int32_t cic, char* buffer) {
  ApiCall call(CicLine(cic), "<API> SpyGetCallerId(%d): ", cic);
  if (!Checked(call, cic)) return -1;
  return NumberResult(call, GetSpyCallerId(cic, buffer), buffer);
}

extern "C" VXQ_API int32_t SpyGetCalleeId(int32_t cic, char* buffer) {
  ApiCall call(CicLine(cic), "<API> SpyGetCalleeId(%d): ", cic);
  if (!Checked(call, cic)) return -1;
  return NumberResult(call, GetSpyCalleeId(cic, buffer), buffer);
}

extern "C" VXQ_API int32_t SpyGetConId(int32_t cic, char* buffer) {
  ApiCall call(PlainLine(), "<API> SpyGetConId(%d): ", cic);
  if (!Checked(call, cic)) return -1;
  return NumberResult(call, GetSpyConId(cic, buffer), buffer);
}

extern "C" VXQ_API int32_t SpyGetCallerType(int32_t cic) {
  ApiCall call(PlainLine(), "<API> SpyGetCallerType(%d): ", cic);
  if (!Checked(call, cic)) return -1;
  return call.ReturnInt(GetSpyCallerType(cic));
}

extern "C" VXQ_API int32_t SpyGetCalleeType(int32_t cic) {
  ApiCall call(PlainLine(), "<API> SpyGetCalleeType(%d): ", cic);
  if (!Checked(call, cic)) return -1;
  return call.ReturnInt(GetSpyCalleeType(cic));
}

extern "C" VXQ_API int32_t SpyGetCallInCh(int32_t cic) {
  ApiCall call(CicLine(cic), "<API> SpyGetCallInCh(%d): ", cic);
  if (!Checked(call, cic)) return -1;
  return ChannelResult(call, cic, GetSpyCallInCh(cic));
}

extern "C" VXQ_API int32_t SpyGetCallOutCh(int32_t cic) {
  ApiCall call(CicLine(cic), "<API> SpyGetCallOutCh(%d): ", cic);
  if (!Checked(call, cic)) return -1;
  return ChannelResult(call, cic, GetSpyCallOutCh(cic));
}

extern "C" VXQ_API int32_t SpyGetLinkStatus(int32_t trunk, uint8_t direction) {
  ApiCall call(PlainLine(), "<API> SpyGetLinkStatus(%d,%d): ", trunk, int32_t(direction));
  if (!call.CheckOpen()) return -1;
  return call.ReturnInt(GetSpyLinkStatus(trunk, direction));
}

extern "C" VXQ_API int32_t SpyGetMaxCic(void) {
  ApiCall call(PlainLine(), "<API> SpyGetMaxCic(): ");
  if (!call.CheckOpen()) return -1;
  return call.ReturnInt(TotalAppSpyCIC);
}

extern "C" VXQ_API int32_t SpyRecToFile(int32_t cic, uint16_t directionMode, const char* fileName, int32_t format,
                                        uint32_t startPos, uint32_t byteLimit, uint32_t timeLimit,
                                        uint32_t limitMode) {
  if (fileName != nullptr && std::strlen(fileName) >= kNameSize) {
    ApiCall refused(PlainLine(), "<API> SpyRecToFile(%d, %d, %s, %d, %ld, %ld, %ld, %d): ", cic,
                    int32_t(directionMode), fileName, format, long(startPos), long(byteLimit), long(timeLimit),
                    int32_t(limitMode));
    return refused.Fail(ERR_PARAM, "Length of pszFileName must less than %d", int32_t(kNameSize));
  }
  ApiCall call(ChLine(cic), "<API> SpyRecToFile(%d, %d, %s, %d, %ld, %ld, %ld, %d): ", cic, int32_t(directionMode),
               fileName != nullptr ? fileName : "(null)", format, long(startPos), long(byteLimit), long(timeLimit),
               int32_t(limitMode));
  if (!Checked(call, cic)) return -1;
  if (format == kCodecG729ATag16) format = CODEC_G729A;
  if (limitMode == 1 && timeLimit >= kNoTimeLimit) timeLimit = 0xFFFFFFFFu;
  if (SpyStartRecord(cic, directionMode, fileName, format, startPos, byteLimit, timeLimit, limitMode) == 0) {
    return call.ReturnError();
  }
  return call.Ok();
}

extern "C" VXQ_API int32_t SpyStopRecToFile(int32_t cic) {
  ApiCall call(ChLine(cic), "<API> SpyStopRecToFile(%d) ", cic);
  if (!Checked(call, cic)) return -1;
  const ChannelRecord* ch = SpyRecordingCh(cic);
  const uint32_t type = ch != nullptr ? LoadRecType(ch->Record) : REC_NONE;
  if (type != REC_FILE && type != REC_FILE_PAUSED) return call.Fail(ERR_STATE, "Cic is not recording To File!");
  SpyStopRecord(cic, 1);
  return call.Ok();
}

extern "C" VXQ_API int32_t SpyChToCic(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> SpyChToCic(%d): ", ch);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  // A channel of another board: no error and no line.
  if (!OnMonitoringBoard(ch)) return -1;
  int32_t found = -1;
  for (int32_t c = 0; c < TotalAppSpyCIC && found < 0; ++c) {
    const SpyTimeslotRecord* slot = SpyCicSlot(c);
    if (slot == nullptr || slot->Ch0 == nullptr || slot->Ch1 == nullptr) continue;
    if (slot->Ch0->AppCh == ch || slot->Ch1->AppCh == ch) found = c;
  }
  return call.ReturnInt(found);
}

extern "C" VXQ_API int32_t TqmGetSs7SpyMsu(uint8_t** msu) {
  if (ApiLogOn()) SetLogLineCh(-1);
  ApiCall call(PlainLine(), "<API> TqmGetSs7SpyMsu(0x%08lx): ", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(msu)));
  if (!call.CheckOpen()) return -1;
  if (SpyActive == 0) return -1;  // without an error or a line
  uint8_t type = 0;
  // Copied under the queue's lock into this thread's buffer.
  const uint16_t n = FifoPop(&Q_SPYSS7, &type, t_msu, sizeof t_msu);
  if (msu != nullptr) *msu = t_msu;
  if (call.Logging()) {
    if (n == 0) {
      call.Finish("return=%d", 0);
    } else {
      char hex[kMsuLogBytes * 3 + 8] = {};
      size_t at = 0;
      for (int i = 0; i < n && i < kMsuLogBytes; ++i) at += size_t(std::snprintf(hex + at, sizeof hex - at, "%02x ", t_msu[i]));
      call.Finish("return=%d: data=%s%s", int32_t(n), hex, n > kMsuLogBytes ? "......" : "");
    }
  }
  return n;
}
