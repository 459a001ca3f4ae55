// The process-wide last error: a 16-bit code and a text of at most 299
// characters, written by the failing operation of any thread.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace vxq {

inline constexpr size_t kLastErrMsgSize = 300;

// Error codes of the exported interface.
enum LastErrorCode : uint16_t {
  ERR_CONFIG = 0,          // start-up and configuration errors
  ERR_API_DISABLED = 1,    // API not open, or the operation is not offered
  ERR_CHANNEL = 2,         // channel number out of range, undefined or not usable
  ERR_NOT_SUPPORTED = 3,   // not supported by the channel, board or configuration
  ERR_STATE = 6,           // wrong state, busy or queue full
  ERR_CODEC = 7,           // voice coding format not supported
  ERR_PARAM = 8,           // parameter out of range
  ERR_FILE = 9,            // file error, or channel not idle
  ERR_MEMORY = 10,         // memory allocation failed
  ERR_HARDWARE = 12,       // board or hardware operation failed
  ERR_NO_IDLE_CH = 13,     // no idle channel found
  ERR_SIGNALLING = 14,     // failure in a signalling or IP channel
  ERR_CIRCUIT = 15,        // monitored circuit number out of range
  ERR_FAX_FILE_TYPE = 16,  // fax file type not supported
  ERR_VOICE_EFFECT = 17,   // voice-effect parameter out of range
  ERR_DTMF_MODE = 18,      // DTMF sending mode not supported
};

void SetLastErrCode(uint16_t code);
uint16_t GetLastErrCode();

// Formats the text into a local buffer and publishes it with a bounded copy,
// so that a reader on another thread always finds a terminated text.
void SetLastErrMsg(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void SetLastErrMsgV(const char* fmt, va_list args);
void SetLastErrMsgText(const char* text);  // the text as it stands, cut to 299
// Code and text together, as most failures report.
void SetLastError(uint16_t code, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// Copies the text with its terminating zero into buf (at least 300 bytes).
void CopyLastErrMsg(char* buf);
// The text itself: one address for the life of the library.
const char* LastErrMsgAddress();

}  // namespace vxq
