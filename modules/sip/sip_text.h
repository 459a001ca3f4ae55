// URI texts and the module's small helpers (sip_text.cpp).
#pragma once

#include <cstdint>
#include <string>

#include "modules/contract/sip_contract.h"

namespace sipmod {

// The parts of a SIP URI text (bare or inside a name-addr's angle brackets).
struct UriParts {
  std::string scheme, user, host, port, params;
};
bool ParseUriText(const std::string& text, UriParts* out);
// "user@host:port" (no scheme): the form the library keeps numbers in.
std::string UriShortForm(const SipUri* uri);

int32_t UpdateUriScheme(const char* text, char* out, int32_t size);
int32_t UpdateHostScheme(const char* text, const char* host, char* out, int32_t size);
int32_t CheckUrl(const char* url);
char* Clrspace(char* text);

SipMutex* MutexInit();
int32_t MutexDestroy(SipMutex* m);
int32_t MutexLock(SipMutex* m);
int32_t MutexUnlock(SipMutex* m);

}  // namespace sipmod
