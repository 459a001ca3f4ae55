#include "frame/api/api_call.h"

#include <cstdarg>

#include "frame/api/api_open.h"
#include "frame/api/app_channel_check.h"
#include "frame/api/last_error.h"
#include "frame/logs/log_mode.h"

namespace vxq {

ApiCall::ApiCall(const LineForm& form, const char* headFmt, ...) : form_(form), headFormed_(false) {
  if (!ApiLogOn()) return;
  va_list args;
  va_start(args, headFmt);
  headFormed_ = FormApiHeadV(headFmt, args);
  va_end(args);
}

bool ApiCall::Logging() const { return headFormed_ && !finished_ && ApiLogOn(); }

bool ApiCall::TakeResultLine() {
  if (!Logging()) return false;
  finished_ = true;
  return true;
}

bool ApiCall::CheckOpen() {
  if (CheckApiOpen(Logging()) == 1) return true;
  finished_ = true;
  return false;
}

bool ApiCall::CheckCh(int32_t ch) {
  if (CheckAppCh(ch) == 1) return true;
  finished_ = true;
  return false;
}

bool ApiCall::CheckBoard(int32_t board) {
  if (CheckBoardId(board, 1) == 1) return true;
  finished_ = true;
  return false;
}

int32_t ApiCall::Fail(uint16_t code, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  SetLastErrMsgV(fmt, args);
  va_end(args);
  SetLastErrCode(code);
  return ReturnError();
}

int32_t ApiCall::FailText(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  SetLastErrMsgV(fmt, args);
  va_end(args);
  return ReturnError();
}

int32_t ApiCall::ReturnError() {
  if (TakeResultLine()) LogFormReturnError(form_);
  return -1;
}

int32_t ApiCall::Ok() {
  if (TakeResultLine()) FinishApiLine(form_, "return=OK");
  return 0;
}

int32_t ApiCall::ReturnInt(int32_t value) {
  if (TakeResultLine()) FinishApiLine(form_, "return=%d", value);
  return value;
}

uint32_t ApiCall::ReturnUInt(uint32_t value) {
  if (TakeResultLine()) FinishApiLine(form_, "return=%u", value);
  return value;
}

void ApiCall::Finish(const char* fmt, ...) {
  if (!TakeResultLine()) return;
  va_list args;
  va_start(args, fmt);
  FinishApiLineV(form_, fmt, args);
  va_end(args);
}

}  // namespace vxq
