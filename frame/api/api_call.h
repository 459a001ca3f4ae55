// The frame every export runs in, written once. An export reads as its head,
// its checks and its call:
//
//   int32_t TqmGetChType(int32_t ch) {
//     ApiCall call(ChLine(ch), "<API> TqmGetChType(%d): ", ch);
//     if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
//     ...
//     return call.ReturnInt(type);
//   }
//
// The head is formed only while LogMode is not 0, so with logging off an
// export spends one load of LogMode on its line. The line's form (plain,
// channel, pair, triple, circuit) picks the writer of every result. A call
// writes at most one result line; later results only return their value.
#pragma once

#include <cstdint>

#include "frame/logs/api_log.h"

namespace vxq {

class ApiCall {
 public:
  ApiCall(const LineForm& form, const char* headFmt, ...) __attribute__((format(printf, 3, 4)));
  ApiCall(const ApiCall&) = delete;
  ApiCall& operator=(const ApiCall&) = delete;

  // True while a result would be written: the head was formed, LogMode is
  // still not 0 and no result line has been written yet.
  bool Logging() const;

  // The API is open; otherwise the last error is set, the refusal written
  // and the export returns -1.
  bool CheckOpen();
  // The application channel is defined and its board usable; otherwise the
  // check has set the last error and written its own line.
  bool CheckCh(int32_t ch);
  // The board is valid and usable (board exports); likewise.
  bool CheckBoard(int32_t board);

  // A failing check: sets code and text, writes "return=ERROR: %s", returns -1.
  int32_t Fail(uint16_t code, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
  // The same, leaving LastErrCode as it is.
  int32_t FailText(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  // The operation failed and has set the last error itself.
  int32_t ReturnError();

  int32_t Ok();                         // "return=OK", returns 0
  int32_t ReturnInt(int32_t value);     // "return=%d", returns the value
  uint32_t ReturnUInt(uint32_t value);  // "return=%u", returns the value
  // A result text of the export's own, e.g. "return=OK:  lValue = %d".
  void Finish(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

 private:
  // True once for the one result line the call may write.
  bool TakeResultLine();

  LineForm form_;
  bool headFormed_;
  bool finished_ = false;
};

}  // namespace vxq
