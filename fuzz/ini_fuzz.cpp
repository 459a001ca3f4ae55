// The configuration file as outside input. Each input becomes a
// configuration file that the INI reader lists and reads whole (every
// section, key and value, also into buffers too small for them), that
// ReadSystemConfig, ReadAppChTable and ReadPcmInfo read against a fixed set
// of boards, and whose channel map CheckAppCh and PCM links CheckPcmNumber
// then answer for. Last the writer sets
// one key, which must leave every other value as it read before.
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "e1/pcm/pcm_link_table.h"
#include "frame/tables/app_channel_map.h"
#include "frame/config/board_config.h"
#include "frame/tables/board_table.h"
#include "frame/life/crash_dump.h"
#include "frame/api/last_error.h"
#include "frame/logs/log_mode.h"
#include "frame/config/system_config.h"
#include "fuzz/fuzz_check.h"
#define FUZZ_GUARD_MKDIR
#include "fuzz/fuzz_folders.h"
#include "platform/debug_output.h"
#include "platform/ini.h"
#include "voice/codec_module.h"

namespace {

std::string g_dir;
uint64_t g_run = 0;
bool g_verbose = false;  // VXQ_FUZZ_VERBOSE set: each reader's answer on stderr, for a look at one input

void Report(const char* reader, uint32_t ok) {
  if (!g_verbose) return;
  char text[vxq::kLastErrMsgSize];
  vxq::CopyLastErrMsg(text);
  std::fprintf(stderr, "%s: %u %s\n", reader, ok, text);
}

void Discard(const char*, void*) {}

std::string g_home;  // the working folder the run was started in

// The [DebugView] reader creates the log folder a file names, relative to
// the working folder: fuzzed names (some not even text) must land in the
// run's own folder, not in the folder the fuzzer was started from.
// While there, the folders the readers create must stay inside it, an
// absolute or "C:\\..." LogFilePath included.
class InRunFolder {
 public:
  InRunFolder() {
    FUZZ_CHECK(chdir(g_dir.c_str()) == 0);
    fuzzdir::FuzzGuard().active = true;
  }
  ~InRunFolder() {
    fuzzdir::FuzzGuard().active = false;
    FUZZ_CHECK(chdir(g_home.c_str()) == 0);
  }
};

// The reader keeps a parsed copy per path and trusts it while the file's
// inode, size and times agree; file times tick coarsely, so every input
// gets a path of its own rather than rewriting one file.
std::string WriteInput(const uint8_t* data, size_t size) {
  std::string path = g_dir + "/ZkConfig-" + std::to_string(g_run++) + ".ini";
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  FUZZ_CHECK(fd >= 0);
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(fd, data + done, size - done);
    FUZZ_CHECK(n > 0);
    done += static_cast<size_t>(n);
  }
  close(fd);
  return path;
}

// The names of a zero-separated list up to the empty name that ends it.
std::vector<std::string> SplitList(const char* buf) {
  std::vector<std::string> names;
  for (const char* p = buf; *p != '\0'; p += std::strlen(p) + 1) names.emplace_back(p);
  return names;
}

// Lists names into a buffer of exactly size bytes and checks the promise of
// the list form: two zeros at its end, cut to what fits.
std::vector<std::string> List(const char* section, uint32_t size, const std::string& path, bool* cut) {
  std::vector<char> buf(size);
  const uint32_t n = plat::GetPrivateProfileStringA(section, nullptr, "ignored", buf.data(), size, path.c_str());
  if (size < 2) {
    FUZZ_CHECK(n == 0 && buf[0] == '\0');
    *cut = true;
    return {};
  }
  // Cut: size - 2 and two zeros. Else the count excludes the final zero,
  // which follows the last name's own.
  FUZZ_CHECK(n <= size - 1 && buf[n] == '\0');
  if (n == size - 2) FUZZ_CHECK(buf[n + 1] == '\0');
  if (n != size - 2 && n > 0) FUZZ_CHECK(buf[n - 1] == '\0');
  *cut = n == size - 2;
  return SplitList(buf.data());
}

// The value of a key, found for certain: two lookups with different
// defaults cannot both come back with their own default.
bool Lookup(const std::string& s, const std::string& k, const std::string& path, size_t room, std::string* value) {
  std::vector<char> buf(room);
  for (const char* def : {"\x01", "\x02"}) {
    const uint32_t n = plat::GetPrivateProfileStringA(s.c_str(), k.c_str(), def, buf.data(), room, path.c_str());
    FUZZ_CHECK(n < room && buf[n] == '\0');
    value->assign(buf.data());
    if (*value != def) return true;
  }
  return false;
}

using Values = std::map<std::pair<std::string, std::string>, std::string>;

// Every value the lists lead to. Names holding a zero byte cannot be asked
// for by name, so a file holding one is read but not checked this way.
std::string ReadAll(const std::string& path, size_t fileSize, bool checkable, Values* values) {
  const uint32_t room = static_cast<uint32_t>(fileSize + 2);
  bool cut = false;
  const std::vector<std::string> sections = List(nullptr, room, path, &cut);
  FUZZ_CHECK(!cut || fileSize == 0);
  for (const std::string& s : sections) {
    const std::vector<std::string> keys = List(s.c_str(), room, path, &cut);
    for (const std::string& k : keys) {
      std::string v;
      const bool found = Lookup(s, k, path, room, &v);
      if (checkable) FUZZ_CHECK(found);
      if (!found) continue;
      (*values)[{s, k}] = v;
      // A plain decimal value reads as that number.
      if (!v.empty() && v.size() <= 9 && v.find_first_not_of("0123456789") == std::string::npos) {
        FUZZ_CHECK(plat::GetPrivateProfileIntA(s.c_str(), k.c_str(), -7, path.c_str()) == std::stoul(v));
      }
    }
  }
  return sections.empty() ? std::string() : sections.front();
}

// Short buffers: the value cut to size - 1 characters and terminated; a
// buffer of 0 bytes is not touched; a short list still ends in two zeros.
void ShortBuffers(const Values& values, const std::string& path, uint32_t size) {
  char untouched = 'x';
  FUZZ_CHECK(plat::GetPrivateProfileStringA("SystemConfig", "TotalBoards", "d", &untouched, 0, path.c_str()) == 0);
  FUZZ_CHECK(untouched == 'x');
  bool cut = false;
  List(nullptr, size, path, &cut);
  if (values.empty()) return;
  const auto& [name, full] = *values.begin();
  std::vector<char> buf(size);
  const uint32_t n =
      plat::GetPrivateProfileStringA(name.first.c_str(), name.second.c_str(), "", buf.data(), size, path.c_str());
  FUZZ_CHECK(n < size && buf[n] == '\0');
  FUZZ_CHECK(std::string(buf.data()) == full.substr(0, std::min<size_t>(full.size(), size - 1)));
}

// Start-up clears all of this before it reads a file; so does every run.
void ResetConfigState() {
  vxq::ClearConfigValues();
  vxq::ClearBoardTable();
  vxq::FreeAppChTable();
  vxq::TotalAppCh = 0;
  vxq::CodecModuleReady = 0;
  vxq::LogMode.store(0);
  vxq::SetLastErrMsgText("");
  vxq::SetLastErrCode(5);
}

void ReadSystem(const std::string& path) {
  uint32_t ok = 0;
  {
    InRunFolder here;
    ok = vxq::ReadSystemConfig(path.c_str());
  }
  // A file may ask for the crash-dump handler; libFuzzer's own must stay in charge.
  vxq::RemoveCrashDumpFilter();
  Report("ReadSystemConfig", ok);
  char text[vxq::kLastErrMsgSize];
  vxq::CopyLastErrMsg(text);
  if (ok == 1) {
    FUZZ_CHECK(text[0] == '\0');
    FUZZ_CHECK(vxq::TotalBoards >= 1 && vxq::TotalBoards <= vxq::kMaxBoards);
  } else {
    FUZZ_CHECK(ok == 0 && text[0] != '\0' && vxq::GetLastErrCode() == vxq::ERR_CONFIG);
  }
}

// Boards as start-up would leave them, one of them not usable, as the
// channel map's own tests set them up.
void SetBoards() {
  struct Fixture {
    uint32_t state;
    uint32_t channels;
  };
  static const Fixture kBoards[] = {
      {vxq::BOARD_USABLE, 8}, {vxq::BOARD_USABLE, 30}, {vxq::BOARD_NOT_USABLE, 0}, {vxq::BOARD_USABLE, 120}};
  vxq::ClearBoardTable();
  vxq::TotalBoards = 4;
  for (int b = 0; b < 4; ++b) {
    vxq::BoardTable[b].BoardState.store(kBoards[b].state);
    vxq::BoardTable[b].ChCount = kBoards[b].channels;
  }
}

// [PcmInfo] against the same boards, none of which has a hardware layer
// with PCM links: only links without a board can be in use, no board's
// local-PCM table and no channel's PCM words are written, and the PCM
// check answers within the table.
void ReadPcmLinks(const std::string& path, int32_t probe) {
  vxq::SetLastErrCode(5);
  const uint32_t ok = vxq::ReadPcmInfo(path.c_str());
  Report("ReadPcmInfo", ok);
  if (ok == 1) {
    FUZZ_CHECK(vxq::TotalPcm <= vxq::kMaxPcm);
    for (int32_t n = 0; n < vxq::TotalPcm; ++n) {
      const vxq::PcmLinkRecord& r = vxq::PcmLinkTable[n];
      if (r.InUse == 0) continue;
      FUZZ_CHECK(r.Board == -1 && r.BoardPcm >= 0 && r.PcmSignalingMode == vxq::PCM_SS7);
      for (int32_t ch : r.TsToBoardCh) FUZZ_CHECK(ch == -1);
    }
  } else {
    char text[vxq::kLastErrMsgSize];
    vxq::CopyLastErrMsg(text);
    FUZZ_CHECK(ok == 0 && text[0] != '\0' && vxq::GetLastErrCode() == vxq::ERR_CONFIG && vxq::TotalPcm == 0);
  }
  for (const vxq::BoardRecord& b : vxq::BoardTable) {
    for (uint8_t entry : b.PcmIndex) FUZZ_CHECK(entry == vxq::kNoLocalPcm);
  }
  for (int32_t i = 0; vxq::AppChTable != nullptr && i < vxq::TotalAppCh; ++i) {
    const vxq::AppChRecord& r = vxq::AppChTable[i];
    FUZZ_CHECK(r.PcmLink == -1 && r.LinkOnBoard == -1 && r.Timeslot == -1);
  }
  const int32_t pcms[] = {INT32_MIN, -1, 0, 255, 256, vxq::TotalPcm - 1, vxq::TotalPcm, probe};
  for (int32_t pcm : pcms) {
    const bool usable = ok == 1 && pcm >= 0 && pcm < vxq::TotalPcm && vxq::PcmLinkTable[pcm].InUse == 1;
    FUZZ_CHECK(vxq::CheckPcmNumber(static_cast<uint32_t>(pcm)) == (usable ? 1u : 0u));
  }
  vxq::TotalPcm = 0;
}

void ReadMap(const std::string& path, int32_t probe) {
  SetBoards();
  vxq::SetLastErrCode(5);
  const uint32_t ok = vxq::ReadAppChTable(path.c_str());
  Report("ReadAppChTable", ok);
  if (ok == 1) {
    FUZZ_CHECK(vxq::AppChTable != nullptr && vxq::TotalAppCh >= 1 && vxq::TotalAppCh <= vxq::kMaxAppCh);
    std::set<std::pair<int32_t, int32_t>> used;
    bool anyUsable = false;
    for (int32_t i = 0; i < vxq::TotalAppCh; ++i) {
      const vxq::AppChRecord& r = vxq::AppChTable[i];
      if (r.State == vxq::APPCH_UNDEFINED) continue;
      FUZZ_CHECK(r.Board >= 0 && r.Board < vxq::TotalBoards);
      const vxq::BoardRecord& b = vxq::BoardTable[r.Board];
      if (r.State == vxq::APPCH_NOT_USABLE) {
        FUZZ_CHECK(b.BoardState.load() != vxq::BOARD_USABLE);
        continue;
      }
      FUZZ_CHECK(r.State == vxq::APPCH_USABLE && b.BoardState.load() == vxq::BOARD_USABLE);
      FUZZ_CHECK(r.BoardCh >= 0 && static_cast<uint32_t>(r.BoardCh) < b.ChCount);
      FUZZ_CHECK(used.insert({r.Board, r.BoardCh}).second);  // no board channel twice
      anyUsable = true;
    }
    FUZZ_CHECK(anyUsable);
  } else {
    FUZZ_CHECK(ok == 0 && vxq::AppChTable == nullptr && vxq::GetLastErrCode() == vxq::ERR_CONFIG);
  }

  // The check every channel export starts with, silent and with lines on
  // the (discarded) debugger output.
  const int32_t total = vxq::TotalAppCh;
  const int32_t channels[] = {INT32_MIN, -1, 0, 1, 7, total - 1, total, total + 1, INT32_MAX, probe};
  for (uint32_t mode : {0u, 1u}) {
    vxq::LogMode.store(mode);
    for (int32_t ch : channels) {
      const bool usable = ok == 1 && ch >= 0 && ch < total && vxq::AppChTable[ch].State == vxq::APPCH_USABLE;
      const uint32_t answer = vxq::CheckAppCh(ch);
      FUZZ_CHECK(answer == (usable ? 1u : 0u));
      if (!usable) FUZZ_CHECK(vxq::GetLastErrCode() == vxq::ERR_CHANNEL);
    }
  }
  vxq::LogMode.store(0);
  ReadPcmLinks(path, probe);
  vxq::FreeAppChTable();
}

// The writer replaces or adds one key and must keep every other value.
// Into the first section of the file, or a new one when it has none.
void WriteOneKey(const std::string& path, const Values& before, const std::string& firstSection) {
  const std::string section = firstSection.empty() ? "VxqFuzz" : firstSection;
  const std::string key = "VxqFuzzKey", value = "  a ; \"b\"  ";
  if (!plat::WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), path.c_str())) return;
  std::string got;
  FUZZ_CHECK(Lookup(section, key, path, value.size() + 64, &got) && got == value);
  for (const auto& [name, v] : before) {
    if (name.second == key || strcasecmp(name.second.c_str(), key.c_str()) == 0) continue;
    std::string now;
    FUZZ_CHECK(Lookup(name.first, name.second, path, v.size() + 64, &now));
    FUZZ_CHECK(now == v);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  plat::SetDebugSink(Discard, nullptr);  // API lines and reports are expected here
  g_dir = fuzzdir::MakeWorkFolder("vxq_ini_fuzz.");
  std::error_code error;
  g_home = std::filesystem::current_path(error).string();
  FUZZ_CHECK(!error);
  g_verbose = std::getenv("VXQ_FUZZ_VERBOSE") != nullptr;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = WriteInput(data, size);
  const bool checkable = std::memchr(data, '\0', size) == nullptr;
  const uint32_t shortSize = static_cast<uint32_t>(size % 37) + 1;
  int32_t probe = 0;
  if (size >= 4) std::memcpy(&probe, data + size - 4, 4);

  Values values;
  const std::string firstSection = ReadAll(path, size, checkable, &values);
  ShortBuffers(values, path, shortSize);

  ResetConfigState();
  ReadSystem(path);
  ReadMap(path, probe);
  ResetConfigState();

  if (checkable) WriteOneKey(path, values, firstSection);
  // A write drops the reader's parsed copy of the file, so nothing this run
  // allocated outlives it and the leak check has no growth to look into.
  plat::WritePrivateProfileStringA("VxqFuzz", "Done", "1", path.c_str());
  unlink(path.c_str());
  return 0;
}
