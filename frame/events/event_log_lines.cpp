#include "frame/events/event_log_lines.h"

#include "frame/events/app_events.h"
#include "frame/logs/log_mode.h"
#include "frame/logs/log_writer.h"
#include "platform/debug_output.h"
#include "platform/format.h"

namespace vxq {

namespace {

constexpr size_t kEventLineSize = 1024;
// Data bytes shown in an extended line; the rest is left out.
constexpr uint32_t kShownDataBytes = 128;

// A channel line is kept only inside the channel range of the log.
bool ChannelLogged(int32_t ch) {
  const int32_t lo = ApiLogRange.chMin.load(std::memory_order_relaxed);
  const int32_t hi = ApiLogRange.chMax.load(std::memory_order_relaxed);
  return (lo == -1 || ch >= lo) && (hi == -1 || ch <= hi);
}

void WriteEventText(uint16_t code, int32_t reference, const char* text, bool toDebugger) {
  if (EventHasNoChannel(code)) {
    if (toDebugger) {
      plat::OutputDebugStringA(text);
    } else {
      WriteLogFile(-1, -1, -1, 0, text, 0);
    }
    return;
  }
  if (!ChannelLogged(reference)) return;
  // Channel lines carry the channel in front, in the file as on the debugger.
  char line[kEventLineSize];
  plat::FormatText(line, sizeof line, " ch=%04d %s", reference, text);
  if (toDebugger) {
    plat::OutputDebugStringA(line);
  } else {
    WriteLogFile(reference, -1, -1, 1, line, 0);
  }
}

void FormatPlain(char* text, uint16_t code, int32_t reference, uint32_t param) {
  plat::FormatText(text, kEventLineSize, "Event:%22s(0x%x) Ref:0x%x Param:0x%x", AppEventNameText(code), code,
                   static_cast<uint32_t>(reference), param);
}

}  // namespace

bool EventHasNoChannel(uint16_t code) {
  switch (code) {
    case E_CHG_ISDNStatus:
    case E_RCV_Ss7Msu:
    case E_CHG_Mtp3State:
    case E_CHG_PcmLinkStatus:
    case E_CHG_RemotePCMBlock:
    case E_SYS_TIMEOUT:
    case E_CHG_SpyState:
    case E_CHG_CICRxPhoNumBuf:
    case E_CHG_CICState:
    case E_PROC_CICAutoDial:
    case E_RCV_Ss7SpyMsu:
    case E_CHG_SpyHangupInfo:
      return true;
    default:
      return false;
  }
}

int WriteEventLog(uint16_t code, int32_t reference, uint32_t param) {
  char text[kEventLineSize];
  FormatPlain(text, code, reference, param);
  WriteEventText(code, reference, text, false);
  return 1;
}

int WriteEventLogEx(uint16_t code, int32_t reference, uint32_t param, uint32_t subReason, uint32_t xtraInfo,
                    uint32_t eventFlag, const void* data, uint32_t dataLength) {
  char hex[kShownDataBytes * 3 + 1] = "";
  const auto* bytes = static_cast<const uint8_t*>(data);
  const uint32_t shown = bytes == nullptr ? 0 : (dataLength < kShownDataBytes ? dataLength : kShownDataBytes);
  for (uint32_t i = 0; i < shown; ++i) plat::AppendText(hex, sizeof hex, "%02x ", bytes[i]);
  char text[kEventLineSize];
  plat::FormatText(
      text, sizeof text,
      EventHasNoChannel(code)
          ? "Event:%22s(0x%x) Ref:0x%x Param:0x%x SubReason:0x%x XtraInfo:0x%x EventFlag:0x%x pvBuffer:%s"
          : "Event:%22s(0x%x) Ref:0x%x Param:0x%x SubReason:0x%x XtraInfo:0x%x EventFlag:0x%x pvBuffer:%s:",
      AppEventNameText(code), code, static_cast<uint32_t>(reference), param, subReason, xtraInfo, eventFlag, hex);
  WriteEventText(code, reference, text, false);
  return 1;
}

int WriteEventDebug(uint16_t code, int32_t reference, uint32_t param) {
  char text[kEventLineSize];
  FormatPlain(text, code, reference, param);
  WriteEventText(code, reference, text, true);
  return 1;
}

}  // namespace vxq
