// The log-control block as another process sees it: read and written word by
// word through the helper program.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/helper_process.h"
#include "vxq_j8/log_api.h"

namespace vxqtest {

// The block's 77 words (308 bytes), read by the helper.
inline std::vector<int32_t> LogBlockWords(const char* block) {
  HelperResult r = RunHelper({"read-shm-i32", block, "0", "77"});
  EXPECT_EQ(r.exit_code, 0) << Describe(r);
  std::istringstream in(r.out);
  std::vector<int32_t> words;
  int32_t w;
  while (in >> w) words.push_back(w);
  return words;
}

// What a started driver leaves in it: kind, switch and mode 0, 24 hours, 7
// kept, 30 in all, the folder untouched, open ranges, the reserved word, 1.
inline std::vector<int32_t> InitialLogBlockWords() {
  std::vector<int32_t> words = {0, 0, 0, 24, 7, 30};
  words.resize(6 + 65, 0);
  words.insert(words.end(), {-1, -1, -1, -1, 0, 1});
  return words;
}

// One helper step that writes a word at a byte offset.
inline std::vector<std::string> LogBlockWord(const char* block, int offset, int32_t value) {
  return {"write-shm-i32", block, std::to_string(offset), std::to_string(value), "--"};
}

// The driver's log attributes, as the export reads them back, are these.
inline void ExpectLogAttributes(int32_t hours, int32_t keep, int32_t total, const std::string& folder) {
  int32_t h = 0, k = 0, t = 0;
  char got[260] = {};
  ASSERT_EQ(TqmGetLogAttribute(&h, &k, &t, got), 0);
  EXPECT_EQ(h, hours);
  EXPECT_EQ(k, keep);
  EXPECT_EQ(t, total);
  EXPECT_EQ(std::string(got), folder);
}

}  // namespace vxqtest
