#include "platform/ini.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace plat {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

std::string_view Unquote(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    return v.substr(1, v.size() - 2);
  }
  return v;
}

enum class LineKind { kOther, kSection, kKey };

struct Line {
  LineKind kind = LineKind::kOther;
  std::string_view name;   // section or key name, trimmed
  std::string_view value;  // key value, trimmed and unquoted
};

// raw is one line without its line end.
Line ClassifyLine(std::string_view raw) {
  Line line;
  std::string_view s = Trim(raw);
  if (s.empty() || s.front() == ';') return line;
  if (s.front() == '[') {
    size_t close = s.find(']');
    if (close == std::string_view::npos) return line;
    line.kind = LineKind::kSection;
    line.name = Trim(s.substr(1, close - 1));
    return line;
  }
  size_t eq = s.find('=');
  if (eq == std::string_view::npos) return line;
  line.kind = LineKind::kKey;
  line.name = Trim(s.substr(0, eq));
  line.value = Unquote(Trim(s.substr(eq + 1)));
  return line;
}

// Splits at LF and drops the CRs before it (a stray CR there would otherwise
// end the value until the writer, which ends lines with LF alone, made the
// next read drop it); a final line end adds no empty line.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

enum class ReadResult { kRead, kAbsent, kFailed };

// What identifies one version of a file: a rewrite changes the inode (the
// writer renames a new copy over the old one) or the size and times.
struct FileIdentity {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{};
  timespec ctime{};

  static FileIdentity Of(const struct stat& st) {
    return FileIdentity{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
  }
  bool operator==(const FileIdentity& o) const {
    return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
  }
};

ReadResult ReadWholeFile(const char* path, std::string* out, FileIdentity* identity = nullptr) {
  out->clear();
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);  // a FIFO must not hang us
  if (fd < 0) return errno == ENOENT ? ReadResult::kAbsent : ReadResult::kFailed;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return ReadResult::kFailed;
  }
  if (identity != nullptr) *identity = FileIdentity::Of(st);
  char chunk[8192];
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return ReadResult::kFailed;
    }
    if (n == 0) break;
    out->append(chunk, static_cast<size_t>(n));
  }
  close(fd);
  return ReadResult::kRead;
}

// A file parsed once into its searchable form: the first section of each
// name with the first line of each key in it, as the lookups see them.
// Start-up reads a few hundred keys (a channel map can hold thousands) from
// one file; parsing it again for each key would make that quadratic.
struct ParsedIni {
  std::string text;
  std::unordered_map<std::string, std::unordered_map<std::string, std::string_view>> sections;
};

std::string LowerName(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) c = Lower(c);
  return lower;
}

std::shared_ptr<const ParsedIni> Parse(std::string text) {
  auto parsed = std::make_shared<ParsedIni>();
  parsed->text = std::move(text);
  std::unordered_map<std::string, std::string_view>* current = nullptr;
  for (std::string_view raw : SplitLines(parsed->text)) {
    Line line = ClassifyLine(raw);
    if (line.kind == LineKind::kSection) {
      auto [it, fresh] = parsed->sections.try_emplace(LowerName(line.name));
      current = fresh ? &it->second : nullptr;  // a later section of the same name is never searched
    } else if (line.kind == LineKind::kKey && current != nullptr) {
      current->try_emplace(LowerName(line.name), line.value);
    }
  }
  return parsed;
}

// The last parsed version of each file read, checked against the file's
// identity on every lookup so that a change by anyone is seen at once.
//
// File times come from a clock that may run up to a tick behind, so a change
// made just after our read can leave size and times as they were (a rewrite
// in place, same length). An entry is trusted on its identity alone only
// once the file's times lie well before the read: any later change must then
// show in them. Until then every lookup reads the file again and compares
// the text, reusing the parsed form while it is the same.
constexpr int64_t kTimestampSlackNs = 50'000'000;  // several ticks of the coarsest kernel clock

int64_t Nanoseconds(const timespec& t) { return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; }

int64_t NowNs() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return Nanoseconds(now);
}

struct CacheEntry {
  FileIdentity identity;
  std::shared_ptr<const ParsedIni> parsed;
  bool settled;  // the identity alone tells whether the file changed
};
std::mutex cache_lock;
std::unordered_map<std::string, CacheEntry> cache;
constexpr size_t kCacheFiles = 16;

ReadResult LoadParsed(const char* path, std::shared_ptr<const ParsedIni>* out) {
  std::shared_ptr<const ParsedIni> unsettled;
  struct stat st;
  if (stat(path, &st) == 0 && S_ISREG(st.st_mode)) {
    std::lock_guard<std::mutex> hold(cache_lock);
    auto it = cache.find(path);
    if (it != cache.end() && it->second.identity == FileIdentity::Of(st)) {
      if (it->second.settled) {
        *out = it->second.parsed;
        return ReadResult::kRead;
      }
      unsettled = it->second.parsed;
    }
  }
  const int64_t readAt = NowNs();
  std::string text;
  FileIdentity identity;
  ReadResult read = ReadWholeFile(path, &text, &identity);
  if (read != ReadResult::kRead) return read;
  if (unsettled != nullptr && unsettled->text == text) {
    *out = unsettled;
  } else {
    *out = Parse(std::move(text));
  }
  const bool settled = std::max(Nanoseconds(identity.mtime), Nanoseconds(identity.ctime)) + kTimestampSlackNs < readAt;
  std::lock_guard<std::mutex> hold(cache_lock);
  if (cache.size() >= kCacheFiles && cache.count(path) == 0) cache.clear();
  cache[path] = CacheEntry{identity, *out, settled};
  return ReadResult::kRead;
}

void ForgetParsed(const char* path) {
  std::lock_guard<std::mutex> hold(cache_lock);
  cache.erase(path);
}

std::optional<std::string_view> FindParsedValue(const ParsedIni& ini, std::string_view section, std::string_view key) {
  auto sec = ini.sections.find(LowerName(section));
  if (sec == ini.sections.end()) return std::nullopt;
  auto value = sec->second.find(LowerName(key));
  if (value == sec->second.end()) return std::nullopt;
  return value->second;
}

uint32_t CopyValue(std::string_view value, char* buf, uint32_t size) {
  size_t n = value.size() < size - 1 ? value.size() : size - 1;
  memcpy(buf, value.data(), n);
  buf[n] = '\0';
  return static_cast<uint32_t>(n);
}

// Section names (section null) or the key names of section, each once,
// zero-separated and ended by a second zero.
uint32_t ListNames(std::string_view text, const char* section, char* buf, uint32_t size) {
  if (size < 2) {
    buf[0] = '\0';
    return 0;
  }
  std::vector<std::string_view> names;
  bool in_section = false;
  bool section_done = false;
  for (std::string_view raw : SplitLines(text)) {
    Line line = ClassifyLine(raw);
    bool take = false;
    if (line.kind == LineKind::kSection) {
      if (section == nullptr) {
        take = true;
      } else if (!section_done) {
        section_done = in_section;
        in_section = !section_done && SameName(line.name, section);
      }
    } else if (line.kind == LineKind::kKey) {
      take = section != nullptr && in_section && !section_done;
    }
    if (!take) continue;
    bool seen = false;
    for (std::string_view n : names) seen = seen || SameName(n, line.name);
    if (!seen) names.push_back(line.name);
  }
  uint32_t used = 0;
  for (std::string_view n : names) {
    if (used + n.size() + 2 > size) {  // cut: what fits, then the two zeros
      uint32_t room = used < size - 2 ? size - 2 - used : 0;
      memcpy(buf + used, n.data(), room);
      buf[size - 2] = '\0';
      buf[size - 1] = '\0';
      return size - 2;
    }
    memcpy(buf + used, n.data(), n.size());
    used += static_cast<uint32_t>(n.size());
    buf[used++] = '\0';
  }
  buf[used] = '\0';
  return used;
}

uint32_t ParseProfileInt(std::string_view v) {
  v = Trim(v);
  bool negative = false;
  if (!v.empty() && (v.front() == '-' || v.front() == '+')) {
    negative = v.front() == '-';
    v.remove_prefix(1);
  }
  const uint64_t limit = negative ? 2147483648ULL : 4294967295ULL;
  uint64_t n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') break;
    n = n * 10 + static_cast<uint64_t>(c - '0');
    if (n > limit) n = limit;  // stays far below overflow of 64 bits
  }
  uint32_t low = static_cast<uint32_t>(n);
  return negative ? 0U - low : low;
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

bool ValidNames(const char* section, const char* key, const char* value) {
  std::string_view sec = Trim(section);
  if (sec.empty() || HasLineBreak(sec) || sec.find(']') != std::string_view::npos) return false;
  if (key != nullptr) {
    std::string_view k = Trim(key);
    if (k.empty() || HasLineBreak(k) || k.find('=') != std::string_view::npos || k.front() == '[' || k.front() == ';')
      return false;
  }
  return value == nullptr || !HasLineBreak(value);
}

// The value as written to the file: quoted when reading it back would
// otherwise lose blanks at its ends or a pair of quotes around it.
std::string FileValue(std::string_view value) {
  bool needs_quotes = !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()) || Unquote(value) != value);
  if (!needs_quotes) return std::string(value);
  return "\"" + std::string(value) + "\"";
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// A new file is created in place; an existing one is replaced by a renamed
// copy carrying its owner and permissions, so that readers see the old or the new text.
// A symbolic link is followed, so the link stays and its target changes.
bool StoreFile(const char* path, const std::string& text, bool exists) {
  if (!exists) {
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, text);
    ok = close(fd) == 0 && ok;
    if (!ok) unlink(path);
    return ok;
  }
  char resolved[PATH_MAX];
  std::string target = realpath(path, resolved) != nullptr ? std::string(resolved) : std::string(path);
  struct stat st;
  if (stat(target.c_str(), &st) != 0) return false;
  std::string temp = target + ".XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) {
    // A folder we may not create in, holding a file we may write: rewrite it in place.
    fd = open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, text);
    return close(fd) == 0 && ok;
  }
  if (fchown(fd, st.st_uid, st.st_gid) != 0) {
    // Only a privileged writer can keep another owner; the file is still ours to write.
  }
  bool ok = fchmod(fd, st.st_mode & 07777) == 0 && WriteAll(fd, text);
  ok = close(fd) == 0 && ok;
  ok = ok && rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) unlink(temp.c_str());
  return ok;
}

// One writer at a time, so two threads changing one file lose nothing.
std::mutex write_lock;

}  // namespace

uint32_t GetPrivateProfileStringA(const char* section, const char* key, const char* def, char* buf, uint32_t size,
                                  const char* path) {
  if (buf == nullptr || size == 0) return 0;
  std::shared_ptr<const ParsedIni> ini;
  bool read = path != nullptr && LoadParsed(path, &ini) == ReadResult::kRead;
  if (section == nullptr || key == nullptr) return ListNames(read ? ini->text : std::string_view(), section, buf, size);
  std::optional<std::string_view> value;
  if (read) value = FindParsedValue(*ini, Trim(section), Trim(key));
  return CopyValue(value ? *value : std::string_view(def != nullptr ? def : ""), buf, size);
}

uint32_t GetPrivateProfileIntA(const char* section, const char* key, int32_t def, const char* path) {
  const uint32_t fallback = static_cast<uint32_t>(def);
  if (section == nullptr || key == nullptr || path == nullptr) return fallback;
  std::shared_ptr<const ParsedIni> ini;
  if (LoadParsed(path, &ini) != ReadResult::kRead) return fallback;
  std::optional<std::string_view> value = FindParsedValue(*ini, Trim(section), Trim(key));
  return value ? ParseProfileInt(*value) : fallback;
}

bool WritePrivateProfileStringA(const char* section, const char* key, const char* value, const char* path) {
  if (section == nullptr || path == nullptr || path[0] == '\0') return false;
  if (!ValidNames(section, key, value)) return false;
  std::string_view sec = Trim(section);
  std::string_view k = key != nullptr ? Trim(key) : std::string_view();

  std::lock_guard<std::mutex> hold(write_lock);
  std::string text;
  ReadResult read = ReadWholeFile(path, &text);
  if (read == ReadResult::kFailed) return false;

  std::vector<std::string> lines;
  for (std::string_view l : SplitLines(text)) lines.emplace_back(l);

  // The first section of the name: its header, the line after its last key
  // (or after the header) and the start of the next section.
  size_t header = lines.size();
  size_t after_keys = lines.size();
  size_t next = lines.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    Line line = ClassifyLine(lines[i]);
    if (line.kind == LineKind::kSection) {
      if (header != lines.size()) {
        next = i;
        break;
      }
      if (SameName(line.name, sec)) {
        header = i;
        after_keys = i + 1;
      }
    } else if (line.kind == LineKind::kKey && header != lines.size()) {
      after_keys = i + 1;
    }
  }
  const bool have_section = header != lines.size();

  if (key == nullptr) {
    if (!have_section) return true;
    size_t end = after_keys;
    if (end < next && Trim(lines[end]).empty()) ++end;  // and the blank line that set it apart
    lines.erase(lines.begin() + static_cast<long>(header), lines.begin() + static_cast<long>(end));
  } else if (value == nullptr) {
    if (!have_section) return true;
    bool removed = false;
    for (size_t i = next; i-- > header + 1;) {
      Line line = ClassifyLine(lines[i]);
      if (line.kind == LineKind::kKey && SameName(line.name, k)) {
        lines.erase(lines.begin() + static_cast<long>(i));
        removed = true;
      }
    }
    if (!removed) return true;
  } else {
    std::string entry = std::string(k) + "=" + FileValue(value);
    if (!have_section) {
      if (!lines.empty() && !Trim(lines.back()).empty()) lines.emplace_back();
      lines.push_back("[" + std::string(sec) + "]");
      lines.push_back(entry);
    } else {
      size_t found = lines.size();
      for (size_t i = header + 1; i < next && found == lines.size(); ++i) {
        Line line = ClassifyLine(lines[i]);
        if (line.kind == LineKind::kKey && SameName(line.name, k)) found = i;
      }
      if (found != lines.size()) {
        lines[found] = entry;
      } else {
        lines.insert(lines.begin() + static_cast<long>(after_keys), entry);
      }
    }
  }

  std::string out;
  for (const std::string& l : lines) {
    out += l;
    out += '\n';
  }
  ForgetParsed(path);
  bool stored = StoreFile(path, out, read == ReadResult::kRead);
  ForgetParsed(path);
  return stored;
}

}  // namespace plat
