// INI profile files, read and written as the Windows profile functions do:
// section and key names matched without regard to case, ';' comments,
// blanks around keys and values trimmed, matching quotes removed, CRLF or LF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace plat {

// Copies the value of key in section into buf (size bytes, cut to size - 1
// characters and terminated) and returns the characters stored. An absent
// key gives def (null counts as ""); a key present with an empty value
// gives "". An absent or unreadable file gives def.
uint32_t GetPrivateProfileStringA(const char* section, const char* key, const char* def, char* buf,
                                  uint32_t size, const char* path);

// The value as an integer: optional blanks and sign, then decimal digits up
// to the first non-digit ("55zz" is 55, "abc" is 0); an absent key gives def.
// Returned as 32 bits, so "-1" stored unsigned reads as 4294967295.
uint32_t GetPrivateProfileIntA(const char* section, const char* key, int32_t def, const char* path);

// Writes key=value into section, creating the file, section or key as
// needed; a null value removes the key, a null key removes the section.
// Returns true when the file was written.
bool WritePrivateProfileStringA(const char* section, const char* key, const char* value, const char* path);

}  // namespace plat
