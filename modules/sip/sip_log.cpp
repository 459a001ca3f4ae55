// The module's log file (LogFile at LogLevel) and the redirection of the
// SIP stack's own logs into it. Passwords the module was given are cleared
// from every line, whoever wrote it; the stack's logs are kept below the
// levels at which it prints whole tag lists (which carry credentials).
#include <sys/time.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <sofia-sip/su_log.h>

#include "modules/sip/sip_module.h"

// Exported by the stack's library, declared in none of its headers.
extern "C" {
extern su_log_t nua_log[];
extern su_log_t nta_log[];
extern su_log_t tport_log[];
extern su_log_t soa_log[];
extern su_log_t stun_log[];
}

namespace sipmod {

namespace {

std::mutex g_logMu;
FILE* g_file = nullptr;
std::vector<std::string> g_secrets;
SipStackConfig g_config;
bool g_configRead = false;

std::string Scrub(std::string line) {
  for (const std::string& s : g_secrets) {
    if (s.empty()) continue;
    for (size_t at = line.find(s); at != std::string::npos; at = line.find(s, at + 3)) line.replace(at, s.size(), "***");
  }
  return line;
}

void WriteLine(int32_t level, const char* text) {
  std::lock_guard<std::mutex> lk(g_logMu);
  if (g_file == nullptr) return;
  timeval tv{};
  gettimeofday(&tv, nullptr);
  tm t{};
  localtime_r(&tv.tv_sec, &t);
  std::string line = Scrub(text);
  if (line.empty() || line.back() != '\n') line += '\n';
  std::fprintf(g_file, "%04d-%02d-%02d %02d:%02d:%02d.%03ld [%d] %s", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
               t.tm_hour, t.tm_min, t.tm_sec, long(tv.tv_usec / 1000), int(level), line.c_str());
  std::fflush(g_file);
}

// The stack's lines go in at level 6; the stack's level follows ours but
// stays at 3 at most, below its tag-list traces.
void StackLogger(void*, char const* fmt, va_list ap) {
  char text[1024];
  std::vsnprintf(text, sizeof text, fmt, ap);
  // A tag list names its tags with "::"; such lines are never passed on.
  if (std::strstr(text, "::") != nullptr && std::strstr(text, "nua::") != nullptr) return;
  if (std::strstr(text, "auth") != nullptr && std::strstr(text, "Digest:") != nullptr) return;
  if (int32_t(g_config.log_level) >= 6) WriteLine(6, text);
}

}  // namespace

SipStackConfig& Config() { return g_config; }
bool ConfigRead() { return g_configRead; }
void SetConfigRead(bool read) { g_configRead = read; }

void LogV(int32_t level, const char* fmt, va_list ap) {
  if (level > int32_t(g_config.log_level)) return;
  char text[2048];
  std::vsnprintf(text, sizeof text, fmt, ap);
  WriteLine(level, text);
}

void Log(int32_t level, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  LogV(level, fmt, ap);
  va_end(ap);
}

void OpenLog(bool log) {
  std::lock_guard<std::mutex> lk(g_logMu);
  if (g_file != nullptr) {
    std::fclose(g_file);
    g_file = nullptr;
  }
  if (!log || g_config.log_file[0] == '\0') return;
  g_file = std::fopen(g_config.log_file, "a");
}

void AddLogSecret(const std::string& secret) {
  std::lock_guard<std::mutex> lk(g_logMu);
  if (secret.empty()) return;
  if (std::find(g_secrets.begin(), g_secrets.end(), secret) == g_secrets.end()) g_secrets.push_back(secret);
}

void ClearLogSecrets() {
  std::lock_guard<std::mutex> lk(g_logMu);
  g_secrets.clear();
}

void RedirectStackLogs() {
  const unsigned level = std::min(3u, g_config.log_level > 3 ? g_config.log_level - 2 : 0u);
  su_log_t* logs[] = {su_log_default, nua_log, nta_log, tport_log, soa_log, stun_log};
  for (su_log_t* l : logs) {
    su_log_redirect(l, StackLogger, nullptr);
    su_log_set_level(l, level);
  }
}

size_t CopyText(char* out, size_t size, const char* text) {
  if (out == nullptr || size == 0) return 0;
  const size_t n = text == nullptr ? 0 : std::min(std::strlen(text), size - 1);
  if (n > 0) std::memcpy(out, text, n);
  out[n] = '\0';
  return n;
}

char* DupText(const std::string& text) {
  char* p = static_cast<char*>(std::malloc(text.size() + 1));
  if (p != nullptr) std::memcpy(p, text.c_str(), text.size() + 1);
  return p;
}

}  // namespace sipmod
