// The start-up check of each board's PCM signalling settings ([BoardId=n]
// PcmNumber and PcmSSx[i]) against what its model can run: links of a
// multi-link E1 model share their framer in groups of four, the others in
// pairs.
#include <strings.h>

#include "e1/pcm/pcm_link_table.h"
#include "frame/config/board_config.h"
#include "frame/api/last_error.h"
#include "frame/config/system_config.h"
#include "platform/format.h"
#include "platform/ini.h"

namespace vxq {

namespace {

// Our multi-link E1 models: their links are set up four at a time.
constexpr const char* kGroupOfFourModels[] = {"VXQ-E1-2", "VXQ-E1-4", "VXQ-E1-8", "VXQ-SPY4"};

// More keys than a board's local-PCM table holds name no link of it.
constexpr int32_t kMaxBoardPcm = 16;

bool GroupOfFourModel(const char* name) {
  for (const char* model : kGroupOfFourModels) {
    if (strcasecmp(model, name) == 0) return true;
  }
  return false;
}

constexpr char kNotEqual[] =
    "Initialization failed because PcmSSx[%d]'s Configuration is not equal to PcmSSx[%d]'s Configuration!\n";

struct BoardSsx {
  const char* file;
  char section[32];
  int32_t Setting(int32_t i) const {
    char key[24];
    plat::FormatText(key, sizeof key, "PcmSSx[%d]", i);
    return static_cast<int32_t>(plat::GetPrivateProfileIntA(section, key, 0, file));
  }
};

bool CheckGroupsOfFour(const BoardSsx& b, int32_t n) {
  if (n < 2) return true;
  if (n == 2) {
    if (b.Setting(0) == b.Setting(1)) return true;
    SetLastError(ERR_CONFIG, kNotEqual, 0, 1);
    return false;
  }
  for (int32_t i = 0; i < n; i += 4) {
    const int32_t s0 = b.Setting(i), s1 = b.Setting(i + 1), s2 = b.Setting(i + 2), s3 = b.Setting(i + 3);
    if (s0 != s1) {
      SetLastError(ERR_CONFIG, kNotEqual, i, i + 1);
      return false;
    }
    if (s0 == PCM_SS1) {
      if (s2 == PCM_SS1 && s3 == PCM_SS1) continue;
      SetLastError(ERR_CONFIG,
                   "Initialization failed because PcmSSx[%d]'s Configuration is 1, but PcmSSx[%d]'s Configuration "
                   "is not equal to PcmSSx[%d]'s Configuration or PcmSSx[%d]'s Configuration isn't equal to 1!\n",
                   i, i + 2, i + 3, i + 2);
      return false;
    }
    if (s2 != s0 || s3 != s0) {
      SetLastError(ERR_CONFIG,
                   "Initialization failed because PcmSSx[%d]'s Configuration is %d, PcmSSx[%d]'s Configuration, "
                   "PcmSSx[%d]'s Configuration, PcmSSx[%d]'s Configuration must be equal to PcmSSx[%d]'s "
                   "Configuration!\n",
                   i, s0, i + 1, i + 2, i + 3, i);
      return false;
    }
  }
  return true;
}

bool CheckPairs(const BoardSsx& b, int32_t n) {
  if (n < 2) return true;
  for (int32_t i = 0; i < n; i += 2) {
    if (b.Setting(i) == b.Setting(i + 1)) continue;
    SetLastError(ERR_CONFIG, kNotEqual, i, i + 1);
    return false;
  }
  return true;
}

}  // namespace

uint32_t CheckPcmSSxConfig(const char* file) {
  for (int32_t board = 0; board < TotalBoards && board < kMaxBoards; ++board) {
    BoardSsx b{file, {}};
    plat::FormatText(b.section, sizeof b.section, "BoardId=%d", board);
    if (plat::GetPrivateProfileIntA(b.section, "UsageMode", 0, file) == 1) continue;
    int32_t n = static_cast<int32_t>(plat::GetPrivateProfileIntA(b.section, "PcmNumber", 0, file));
    if (n > kMaxBoardPcm) n = kMaxBoardPcm;
    const bool ok = GroupOfFourModel(BoardModelName[board]) ? CheckGroupsOfFour(b, n) : CheckPairs(b, n);
    if (!ok) return 0;
  }
  return 1;
}

}  // namespace vxq
