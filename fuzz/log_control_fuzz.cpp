// The shared log-control block as outside input: another process may leave
// any bytes in it (an unterminated folder, inverted ranges, kinds, switches
// and modes out of range). The input fills one block per 308 bytes (the last
// padded with zeros), and each is applied as the log-control thread applies
// it. After every block the log settings must be what the four steps allow:
// API logging off, then each of range, attributes and switch either taken
// whole or, when refused, left as it was; the base folder always terminated,
// short enough for the longest log path and made from the folder text up to
// its zero or its 259th character.
//
// Folder texts are resolved against a temporary folder (the working folder
// during a run) and every folder the driver creates must lie inside it: a
// mkdir() anywhere else is refused, as for a folder the driver may not make.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "frame/api/api_open.h"
#include "frame/config/debug_config.h"
#include "frame/logs/log_control.h"
#include "frame/logs/log_files.h"
#include "frame/logs/log_mode.h"
#include "fuzz/fuzz_check.h"
#define FUZZ_GUARD_MKDIR
#include "fuzz/fuzz_folders.h"
#include "platform/debug_output.h"

namespace {

void Discard(const char*, void*) {}

constexpr char kBasePrefix[] = "vxq_logctl_fuzz.";
int g_startDir = -1;  // the working folder to return to after a run

struct Settings {
  uint32_t logMode;
  int32_t switches[vxq::kLogKinds];
  int32_t createModes[vxq::kLogKinds];
  int32_t range[4];
  int32_t hours, keep, total;
  std::string baseDir;
};

Settings Current() {
  Settings s{};
  s.logMode = vxq::LogMode.load();
  for (int32_t k = 0; k < vxq::kLogKinds; ++k) {
    s.switches[k] = vxq::LogKindSwitch(k);
    s.createModes[k] = vxq::LogKindCreateMode(k);
  }
  s.range[0] = vxq::ApiLogRange.chMin.load();
  s.range[1] = vxq::ApiLogRange.chMax.load();
  s.range[2] = vxq::ApiLogRange.evMin.load();
  s.range[3] = vxq::ApiLogRange.evMax.load();
  s.hours = vxq::LogCreatePeriod;
  s.keep = vxq::LogMaxKeep;
  s.total = vxq::LogMaxPeriod;
  FUZZ_CHECK(strnlen(vxq::LogBaseDir, sizeof vxq::LogBaseDir) < sizeof vxq::LogBaseDir);
  s.baseDir = vxq::LogBaseDir;
  return s;
}

bool SameSwitches(const Settings& a, const Settings& b) {
  return std::memcmp(a.switches, b.switches, sizeof a.switches) == 0 &&
         std::memcmp(a.createModes, b.createModes, sizeof a.createModes) == 0;
}

// What start-up leaves: every kind off, no range, the default attributes in the base.
void Reset() {
  vxq::CloseLogFiles(vxq::LOG_ALL_KINDS);
  for (std::atomic<int32_t>* sw : {&vxq::Ss1LogEnable, &vxq::SpySs7LogEnable, &vxq::SpySs1LogEnable,
                                   &vxq::SpyIsdnLogEnable, &vxq::PcmLinkInfoLogEnable}) {
    sw->store(0);
  }
  vxq::LogMode.store(0);
  vxq::ApiLogCreateMode = 0;
  vxq::Ss1LogCreateMode = 0;
  vxq::SpySs1CreateMode = 0;
  vxq::SetApiLogRange(-1, -1, -1, -1);
  FUZZ_CHECK(vxq::ApplyLogAttribute(24, 7, 30, fuzzdir::FuzzGuard().base.c_str()) == 0);
  vxq::ResetLogCounters();
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(fuzzdir::FuzzGuard().base, ec)) {
    std::filesystem::remove_all(entry.path(), ec);
  }
}

bool ValidAttributes(int32_t hours, int32_t keep, int32_t total) {
  return hours >= 1 && (keep >= 1 || keep == -1) && (total >= 1 || total == -1);
}

// The attributes step: refused (all unchanged) or taken whole.
void CheckAttributes(const vxq::LogControlBlock& b, const Settings& before, const Settings& after) {
  const size_t n = strnlen(b.Folder, sizeof b.Folder - 1);
  const std::string text(b.Folder, n);
  const bool unchanged = after.hours == before.hours && after.keep == before.keep && after.total == before.total &&
                         after.baseDir == before.baseDir;
  if (!ValidAttributes(b.HoursPerFile, b.KeptFiles, b.TotalFiles) || n >= 201) {
    FUZZ_CHECK(unchanged);
    return;
  }
  const bool taken = after.hours == b.HoursPerFile && after.keep == b.KeptFiles && after.total == b.TotalFiles;
  FUZZ_CHECK(taken || unchanged);
  // A refusal after a round with the same numbers looks taken; the folder tells.
  if (!taken || unchanged) return;
  FUZZ_CHECK(!after.baseDir.empty() && after.baseDir.size() + vxq::kLongestLogSuffix <= vxq::kLogPathSize - 1);
  // The two kinds of text whose base is known here show which text was used.
  if (text.empty() || text == "NULL" || text == "null") FUZZ_CHECK(after.baseDir == fuzzdir::FuzzGuard().base);
  // Drive forms and two characters with a colon have rules of their own.
  const bool drive = n >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':';
  const bool twoWithColon = n == 2 && text.find(':') != std::string::npos;
  if (!drive && !twoWithColon && text.find_first_of("/\\") == std::string::npos && !text.empty() && text != "NULL" &&
      text != "null") {
    FUZZ_CHECK(after.baseDir == fuzzdir::FuzzGuard().base + "/" + text);
  }
}

// The switch step: taken when kind, switch and mode are all valid, else as step one left them.
void CheckSwitch(const vxq::LogControlBlock& b, const Settings& stepOne, const Settings& after) {
  const int32_t kind = static_cast<int32_t>(b.LogKind);
  const int32_t sw = static_cast<int32_t>(b.LogSwitch);
  const int32_t mode = static_cast<int32_t>(b.CreateMode);
  const bool kindOk = kind >= 0 && kind < vxq::kLogKinds && kind != vxq::LOG_ISDN;
  const bool channelFiles = kind == vxq::LOG_API || kind == vxq::LOG_SS1 || kind == vxq::LOG_SPY_SS1;
  const bool valid =
      kindOk && sw >= 0 && sw <= (kind == vxq::LOG_API ? 5 : 2) && mode >= 0 && mode <= (channelFiles ? 1 : 0);
  Settings want = stepOne;
  if (valid) {
    want.switches[kind] = sw;
    if (channelFiles) want.createModes[kind] = mode;
    if (kind == vxq::LOG_API) want.logMode = static_cast<uint32_t>(sw);
  }
  FUZZ_CHECK(SameSwitches(after, want));
  FUZZ_CHECK(after.logMode == want.logMode);
}

void CheckRanges(const Settings& s) {
  FUZZ_CHECK(s.logMode <= 5);
  for (int32_t k = 0; k < vxq::kLogKinds; ++k) {
    FUZZ_CHECK(s.switches[k] >= 0 && s.switches[k] <= (k == vxq::LOG_API ? 5 : 2));
    FUZZ_CHECK(s.createModes[k] == 0 || s.createModes[k] == 1);
  }
  FUZZ_CHECK(s.range[1] == -1 || s.range[0] <= s.range[1]);
  FUZZ_CHECK(s.range[3] == -1 || s.range[2] <= s.range[3]);
  FUZZ_CHECK(ValidAttributes(s.hours, s.keep, s.total));
}

void ApplyOne(const vxq::LogControlBlock& block) {
  const Settings before = Current();
  vxq::ApplyLogControlBlock(block);
  const Settings after = Current();

  // Step one: API logging off, with one file.
  Settings stepOne = before;
  stepOne.logMode = 0;
  stepOne.switches[vxq::LOG_API] = 0;
  stepOne.createModes[vxq::LOG_API] = 0;

  // Step two: the range, refused when inverted (API logging is off by now).
  const bool inverted =
      (block.ChMax != -1 && block.ChMin > block.ChMax) || (block.EvMax != -1 && block.EvMin > block.EvMax);
  const int32_t given[4] = {block.ChMin, block.ChMax, block.EvMin, block.EvMax};
  FUZZ_CHECK(std::memcmp(after.range, inverted ? before.range : given, sizeof given) == 0);

  CheckAttributes(block, before, after);
  CheckSwitch(block, stepOne, after);
  CheckRanges(after);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  plat::SetDebugSink(Discard, nullptr);  // refusals and API lines are expected here
  fuzzdir::MakeWorkFolder(kBasePrefix);
  g_startDir = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  FUZZ_CHECK(g_startDir >= 0);
  vxq::SetApiEnabled(1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kBlock = sizeof(vxq::LogControlBlock);
  FUZZ_CHECK(chdir(fuzzdir::FuzzGuard().base.c_str()) == 0);
  fuzzdir::FuzzGuard().active = true;
  Reset();
  size_t offset = 0;
  // Up to four rounds, as the thread applies one block after another.
  for (int round = 0; round < 4 && (round == 0 || offset < size); ++round) {
    vxq::LogControlBlock block;
    std::memset(&block, 0, sizeof block);
    const size_t n = size - offset < kBlock ? size - offset : kBlock;
    if (n > 0) std::memcpy(&block, data + offset, n);
    offset += n;
    ApplyOne(block);
  }
  Reset();
  fuzzdir::FuzzGuard().active = false;
  FUZZ_CHECK(fchdir(g_startDir) == 0);
  return 0;
}
