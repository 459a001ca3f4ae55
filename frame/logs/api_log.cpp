#include "frame/logs/api_log.h"

#include "frame/api/last_error.h"
#include "frame/logs/log_mode.h"
#include "frame/logs/log_writer.h"
#include "frame/queues/pass_pool.h"
#include "platform/debug_output.h"
#include "platform/format.h"

namespace vxq {

namespace {

bool ToDebugger(uint32_t mode, bool circuit) { return mode == 1 || (mode == 5 && !circuit); }
bool ToFile(uint32_t mode) { return mode == 2 || mode == 4; }

// Sends a writer's text on; chCount channels of ch go to the file writer.
void Route(uint32_t mode, bool circuit, const char* text, int32_t chCount, const int32_t* ch) {
  if (ToDebugger(mode, circuit) || ToFile(mode)) WaitPassTurn();
  if (ToDebugger(mode, circuit)) {
    plat::OutputDebugStringA(text);
  } else if (ToFile(mode)) {
    WriteLogFile(chCount > 0 ? ch[0] : 0, chCount > 1 ? ch[1] : 0, chCount > 2 ? ch[2] : 0, chCount, text, 0);
  }
}

const char* OrEmpty(const char* line) { return line != nullptr ? line : ""; }

// The writers with channels: the text goes into a buffer of the writer's own
// (at most 1023 characters), formed only when the mode sends it somewhere.
__attribute__((format(printf, 4, 5))) int WriteWithChannels(bool circuit, int32_t chCount, const int32_t* ch,
                                                            const char* fmt, ...) {
  uint32_t mode = LogMode.load(std::memory_order_relaxed);
  if (!ToDebugger(mode, circuit) && !ToFile(mode)) return 1;
  char text[kApiWriterTextSize];
  va_list args;
  va_start(args, fmt);
  plat::FormatTextV(text, sizeof text, fmt, args);
  va_end(args);
  Route(mode, circuit, text, chCount, ch);
  return 1;
}

}  // namespace

int WriteApiLog(const char* line) {
  Route(LogMode.load(std::memory_order_relaxed), false, OrEmpty(line), 0, nullptr);
  return 1;
}

int WriteChApiLog(int32_t ch, const char* line) {
  const int32_t chs[1] = {ch};
  return WriteWithChannels(false, 1, chs, " ch=%04d %s", ch, OrEmpty(line));
}

int WriteCicApiLog(int32_t cic, const char* line) {
  const int32_t chs[1] = {cic};
  return WriteWithChannels(true, 1, chs, " CIC=%04d %s", cic, OrEmpty(line));
}

int WriteChPairApiLog(int32_t ch1, int32_t ch2, const char* line) {
  const int32_t chs[2] = {ch1, ch2};
  return WriteWithChannels(false, 2, chs, " ch=%04d ch=%04d %s", ch1, ch2, OrEmpty(line));
}

int WriteChTripleApiLog(int32_t ch1, int32_t ch2, int32_t ch3, const char* line) {
  const int32_t chs[3] = {ch1, ch2, ch3};
  return WriteWithChannels(false, 3, chs, " ch=%04d ch=%04d ch=%04d %s", ch1, ch2, ch3, OrEmpty(line));
}

int WriteApiLine(const LineForm& form, const char* line) {
  switch (form.kind) {
    case LineKind::kPlain:
      return WriteApiLog(line);
    case LineKind::kCh:
      return WriteChApiLog(form.ch[0], line);
    case LineKind::kChPair:
      return WriteChPairApiLog(form.ch[0], form.ch[1], line);
    case LineKind::kChTriple:
      return WriteChTripleApiLog(form.ch[0], form.ch[1], form.ch[2], line);
    case LineKind::kCic:
      return WriteCicApiLog(form.ch[0], line);
  }
  return 1;
}

int FinishApiLineV(const LineForm& form, const char* fmt, va_list args) {
  ApiLogBuffers& buffers = ThreadApiLogBuffers();
  if (buffers.line == nullptr || buffers.result == nullptr) return 0;
  plat::FormatTextV(buffers.result, kApiResultTextSize, fmt, args);
  plat::AppendText(buffers.line, kApiLogLineSize, "%s", buffers.result);
  WriteApiLine(form, buffers.line);
  return 1;
}

int FinishApiLine(const LineForm& form, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int done = FinishApiLineV(form, fmt, args);
  va_end(args);
  return done;
}

bool FormApiHeadV(const char* fmt, va_list args) {
  ApiLogBuffers& buffers = ThreadApiLogBuffers();
  if (buffers.line == nullptr) return false;
  plat::FormatTextV(buffers.line, kApiLogLineSize, fmt, args);
  return true;
}

bool FormApiHead(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  bool formed = FormApiHeadV(fmt, args);
  va_end(args);
  return formed;
}

int LogFormReturnError(const LineForm& form) {
  char msg[kLastErrMsgSize];
  CopyLastErrMsg(msg);
  return FinishApiLine(form, "return=ERROR: %s", msg);
}

int LogChReturnError(int32_t ch) { return LogFormReturnError(ChLine(ch)); }
int LogChReturnOk(int32_t ch) { return FinishApiLine(ChLine(ch), "return=OK"); }
int LogChReturnInt(int32_t ch, int32_t value) { return FinishApiLine(ChLine(ch), "return=%d", value); }
int LogChReturnUInt(int32_t ch, uint32_t value) { return FinishApiLine(ChLine(ch), "return=%u", value); }
int LogReturnError() { return LogFormReturnError(PlainLine()); }
int LogReturnOk() { return FinishApiLine(PlainLine(), "return=OK"); }
int LogReturnInt(int32_t value) { return FinishApiLine(PlainLine(), "return=%d", value); }
int LogReturnUInt(uint32_t value) { return FinishApiLine(PlainLine(), "return=%u", value); }

int LogLineChReturnError() {
  int32_t ch = LogLineCh();
  return ch != -1 ? LogChReturnError(ch) : LogReturnError();
}

}  // namespace vxq
