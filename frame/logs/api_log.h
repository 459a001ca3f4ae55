// The API log line: result functions that finish the calling thread's line,
// and the five writers that send a finished line on as LogMode says.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "frame/logs/api_log_buffers.h"

namespace vxq {

inline constexpr size_t kApiWriterTextSize = 1024;  // writer texts: at most 1023 characters

// What a line addresses, which decides its writer: driver-wide or board
// (plain), one channel, two or three channels (switching), or a monitored circuit.
enum class LineKind : uint8_t { kPlain, kCh, kChPair, kChTriple, kCic };

struct LineForm {
  LineKind kind;
  int32_t ch[3];
};

constexpr LineForm PlainLine() { return {LineKind::kPlain, {-1, -1, -1}}; }
constexpr LineForm ChLine(int32_t ch) { return {LineKind::kCh, {ch, -1, -1}}; }
constexpr LineForm ChPairLine(int32_t ch1, int32_t ch2) { return {LineKind::kChPair, {ch1, ch2, -1}}; }
constexpr LineForm ChTripleLine(int32_t ch1, int32_t ch2, int32_t ch3) {
  return {LineKind::kChTriple, {ch1, ch2, ch3}};
}
constexpr LineForm CicLine(int32_t cic) { return {LineKind::kCic, {cic, -1, -1}}; }

// Writers. Each sends its text to the debugger output or to the API log file
// as LogMode says, nothing for any other mode, and returns 1.
//              debugger output   file
//   plain        1, 5            2, 4    the line unchanged
//   channel      1, 5            2, 4    " ch=%04d %s"
//   circuit      1 only          2, 4    " CIC=%04d %s"
//   pair         1, 5            2, 4    " ch=%04d ch=%04d %s"
//   triple       1, 5            2, 4    " ch=%04d ch=%04d ch=%04d %s"
int WriteApiLog(const char* line);
int WriteChApiLog(int32_t ch, const char* line);
int WriteCicApiLog(int32_t cic, const char* line);
int WriteChPairApiLog(int32_t ch1, int32_t ch2, const char* line);
int WriteChTripleApiLog(int32_t ch1, int32_t ch2, int32_t ch3, const char* line);
int WriteApiLine(const LineForm& form, const char* line);

// Result functions: format the result into the thread's result text, append
// it to the thread's line and write the line. Exports call them only while
// LogMode is not 0. They return 1, or 0 when the thread's buffers could not
// be allocated and the line was skipped.
int LogChReturnError(int32_t ch);                 // "return=ERROR: %s" with LastErrMsg
int LogChReturnOk(int32_t ch);                    // "return=OK"
int LogChReturnInt(int32_t ch, int32_t value);    // "return=%d"
int LogChReturnUInt(int32_t ch, uint32_t value);  // "return=%u"
int LogReturnError();
int LogReturnOk();
int LogReturnInt(int32_t value);
int LogReturnUInt(uint32_t value);

// "return=ERROR: %s" with LastErrMsg on a line of any form.
int LogFormReturnError(const LineForm& form);

// The error line on the channel the thread's log line refers to (LogLineCh),
// or the plain line when that is -1: for checks shared by channel and board exports.
int LogLineChReturnError();

// Any result text, for the few exports whose result line is their own.
int FinishApiLine(const LineForm& form, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
int FinishApiLineV(const LineForm& form, const char* fmt, va_list args);

// Starts the thread's line with a head; false when there is no line buffer.
bool FormApiHead(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
bool FormApiHeadV(const char* fmt, va_list args);

}  // namespace vxq
