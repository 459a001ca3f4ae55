// Bounded text formatting in the manner of the Windows wsprintf family:
// the result is always terminated and never passes the buffer.
#pragma once

#include <cstdarg>
#include <cstddef>

namespace plat {

// Formats into buf (size bytes, size > 0), cutting what does not fit.
// Returns the number of characters stored, without the terminating zero.
int FormatText(char* buf, size_t size, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
int FormatTextV(char* buf, size_t size, const char* fmt, va_list args);

// Appends formatted text to the zero-terminated text in buf, within size bytes.
int AppendText(char* buf, size_t size, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
int AppendTextV(char* buf, size_t size, const char* fmt, va_list args);

// Copies at most size - 1 characters of src and terminates.
void CopyText(char* dst, size_t size, const char* src);

}  // namespace plat
