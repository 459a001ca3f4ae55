// A small INI reader of the module's own: it shares no code with the
// driver, so it reads the keys it needs itself. Section and key names match
// without regard to case; ';' starts a comment line; the first section of a
// name counts.
#pragma once

#include <map>
#include <string>

namespace isdn {

// The keys of the section, names in lower case; false when the file cannot
// be read or has no such section.
bool ReadIniSection(const char* path, const std::string& section, std::map<std::string, std::string>* keys);

// The leading integer of the key's value (sign and decimal digits, as the library reads them), or
// def when the key is absent or has none.
long IniInt(const std::map<std::string, std::string>& keys, const std::string& key, long def);

}  // namespace isdn
