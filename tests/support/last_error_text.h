// The last error text as a string, for comparing in tests.
#pragma once

#include <string>

#include "frame/api/last_error.h"

namespace vxqtest {

inline std::string LastErrText() {
  char text[vxq::kLastErrMsgSize];
  vxq::CopyLastErrMsg(text);
  return text;
}

}  // namespace vxqtest
