#include "modules/isdn/isdn_ini.h"

#include <cctype>
#include <cstdlib>
#include <fstream>

namespace isdn {
namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  const size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

}  // namespace

bool ReadIniSection(const char* path, const std::string& section, std::map<std::string, std::string>* keys) {
  if (path == nullptr) return false;
  std::ifstream in(path);
  if (!in) return false;
  const std::string want = Lower(section);
  bool inside = false, found = false, done = false;
  std::string line;
  while (!done && std::getline(in, line)) {
    const std::string t = Trim(line);
    if (t.empty() || t[0] == ';') continue;
    if (t[0] == '[') {
      const size_t close = t.find(']');
      const std::string name = Lower(Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1)));
      if (inside) done = true;
      inside = !found && name == want;
      found = found || inside;
      continue;
    }
    if (!inside) continue;
    const size_t eq = t.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = Lower(Trim(t.substr(0, eq)));
    if (keys->count(key) == 0) (*keys)[key] = Trim(t.substr(eq + 1));
  }
  return found;
}

long IniInt(const std::map<std::string, std::string>& keys, const std::string& key, long def) {
  auto it = keys.find(Lower(key));
  if (it == keys.end()) return def;
  const char* s = it->second.c_str();
  char* end = nullptr;
  const long v = std::strtol(s, &end, 10);
  return end == s ? def : v;
}

}  // namespace isdn
