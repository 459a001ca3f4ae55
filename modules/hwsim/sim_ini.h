// A small INI reader of the simulator's own: the module shares no code with
// the driver, so it reads its sections itself. Section and key names match
// without regard to case; ';' starts a comment line; blanks around keys and
// values are trimmed. Only the first section of a name counts.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace sim {

using IniKeys = std::vector<std::pair<std::string, std::string>>;

// The keys of section in file order; false when the file cannot be read
// or has no such section.
bool ReadIniSection(const char* path, const std::string& section, IniKeys* keys);

bool EqualNoCase(const std::string& a, const std::string& b);

}  // namespace sim
