// A small INI reader of the simulator's own: the module shares no code with
// the driver, so it reads its sections itself. Section and key names match
// without regard to case; ';' starts a comment line; blanks around keys and
// values are trimmed. Only the first section of a name counts.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace sim {

using IniKeys = std::vector<std::pair<std::string, std::string>>;

// The keys of section in file order; false when the file cannot be read
// or has no such section.
bool ReadIniSection(const char* path, const std::string& section, IniKeys* keys);

bool EqualNoCase(const std::string& a, const std::string& b);

// A whole integer in C notation (0x.. hex, 0.. octal), blanks around it
// allowed; false for anything else.
bool ParseInt(const std::string& text, int64_t* out);

// Calls item(text) for each item of a list separated by commas or blanks;
// false as soon as one call is.
template <class Fn>
bool ForEachItem(const std::string& list, Fn item) {
  std::string current;
  for (char c : list) {
    if (c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (!current.empty() && !item(current)) return false;
      current.clear();
    } else {
      current += c;
    }
  }
  return current.empty() || item(current);
}

}  // namespace sim
