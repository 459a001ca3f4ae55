// What the parts of the SIP stack module share: the configuration the
// library handed over, the module's log and the helpers every part uses.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

#include "modules/contract/sip_contract.h"

namespace sipmod {

// The library's configuration block as QorSipStackReadCfg last saw it.
SipStackConfig& Config();
bool ConfigRead();
void SetConfigRead(bool read);

// The module's log: a line at a level, written when the level is at most
// the configured LogLevel. Secrets the module knows are never written.
void Log(int32_t level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void LogV(int32_t level, const char* fmt, va_list ap);
// Opens the configured log file (again); closes it when log is false.
void OpenLog(bool log);
// A text the log must never show (a password): every line is cleared of it.
void AddLogSecret(const std::string& secret);
void ClearLogSecrets();
// Sofia's own logs into ours, at levels that never print tag lists.
void RedirectStackLogs();

// Copies at most size-1 bytes and terminates; the copied length.
size_t CopyText(char* out, size_t size, const char* text);
// A fresh copy that QorSipCommonFreeResource frees.
char* DupText(const std::string& text);

}  // namespace sipmod
