// The API lines exports write, as tests compare them: written to the
// debugger output (LogMode 1) while a call runs, and the channel form of a
// line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/debug_output.h"
#include "vxq_j8/driver_api.h"

namespace vxqtest {

// " ch=%04d " and the line: what the channel's writer makes of it.
inline std::string OnCh(int32_t ch, const std::string& line) {
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, " ch=%04d ", int(ch));
  return prefix + line;
}

// f's result and the lines written while it ran with API lines on; the
// log mode is 0 again afterwards.
template <typename F>
auto WithApiLines(F&& f) -> std::pair<decltype(f()), std::vector<std::string>> {
  TqmSetDV(1);
  plat::DebugCapture debug;
  auto result = f();
  TqmSetDV(0);
  return {result, debug.Lines()};
}

// The lines of a call without a result.
template <typename F>
std::vector<std::string> ApiLinesOf(F&& f) {
  return WithApiLines([&] {
           f();
           return 0;
         })
      .second;
}

}  // namespace vxqtest
