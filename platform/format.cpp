#include "platform/format.h"

#include <cstdio>
#include <cstring>

namespace plat {

int FormatTextV(char* buf, size_t size, const char* fmt, va_list args) {
  if (buf == nullptr || size == 0) return 0;
  int n = std::vsnprintf(buf, size, fmt, args);
  if (n < 0) {
    buf[0] = '\0';
    return 0;
  }
  return static_cast<size_t>(n) >= size ? static_cast<int>(size - 1) : n;
}

int FormatText(char* buf, size_t size, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int n = FormatTextV(buf, size, fmt, args);
  va_end(args);
  return n;
}

int AppendTextV(char* buf, size_t size, const char* fmt, va_list args) {
  if (buf == nullptr || size == 0) return 0;
  size_t used = strnlen(buf, size);
  if (used >= size) {  // not terminated: terminate at the end and append nothing
    buf[size - 1] = '\0';
    return static_cast<int>(size - 1);
  }
  return static_cast<int>(used) + FormatTextV(buf + used, size - used, fmt, args);
}

int AppendText(char* buf, size_t size, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int n = AppendTextV(buf, size, fmt, args);
  va_end(args);
  return n;
}

void CopyText(char* dst, size_t size, const char* src) {
  if (dst == nullptr || size == 0) return;
  if (src == nullptr) {
    dst[0] = '\0';
    return;
  }
  size_t n = strnlen(src, size - 1);
  std::memcpy(dst, src, n);
  dst[n] = '\0';
}

}  // namespace plat
