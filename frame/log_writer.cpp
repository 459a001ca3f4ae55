#include "frame/log_writer.h"

namespace vxq {

// The log files are not built yet: no file is configured, so a line routed
// to the file goes nowhere.
int WriteLogFile(int32_t ch1, int32_t ch2, int32_t ch3, int32_t chCount, const char* text, int32_t flush) {
  (void)ch1;
  (void)ch2;
  (void)ch3;
  (void)chCount;
  (void)text;
  (void)flush;
  return 0;
}

}  // namespace vxq
