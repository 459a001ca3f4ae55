// INI profile files, read and written as the Windows profile functions do:
// section and key names matched without regard to case, ';' comments,
// blanks around keys and values trimmed, matching quotes removed, CRLF or LF.
//
// How a file is read:
// - A line is "[name]" (a section; the name ends at the first ']', so it may
//   hold '=' as in "[BoardId=0]"), "key=value" (the key ends at the first
//   '=', so it may hold brackets and dashes as in "AppCh[3]" or "CRC-4[0]"),
//   or anything else, which is ignored: blank lines, lines whose first
//   non-blank character is ';', a '[' line without ']', a line without '='.
// - A ';' after a value is part of the value ("a ; b" reads "a ; b").
// - A value in matching single or double quotes loses them; blanks inside
//   the quotes stay.
// - Lines before the first section belong to no section and are never found.
// - Only the first section of a name is looked at, and in it only the first
//   line of a key.
// - A UTF-8 byte-order mark at the start of the file is skipped.
// - The path is used as given (see platform/paths.h to turn an application's
//   name into one); a parsed copy of the file is kept and checked against
//   the file (inode, size, times) on every call, so changes are seen at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace plat {

// Copies the value of key in section into buf (size bytes, cut to size - 1
// characters and terminated) and returns the characters stored. An absent
// key gives def (null counts as ""); a key present with an empty value
// gives "". An absent or unreadable file gives def.
//
// A null section lists the file's section names, a null key the key names
// of section: each name ends with a zero and the list with a second one.
// A list that does not fit is cut, still ends with two zeros, and the call
// returns size - 2. Otherwise the count excludes the final zero.
uint32_t GetPrivateProfileStringA(const char* section, const char* key, const char* def, char* buf, uint32_t size,
                                  const char* path);

// The value as an integer: optional blanks and sign, then decimal digits up
// to the first non-digit ("55zz" is 55, "abc" is 0); an absent key gives def.
// Returned as 32 bits, so "-1" stored unsigned reads as 4294967295.
// A key present with an empty value gives 0, not def (as Windows does).
// Only decimal digits count: "0x10" is 0.
// Numbers too large for 32 bits stop growing: above 4294967295 reads as
// 4294967295, below -2147483648 as -2147483648.
uint32_t GetPrivateProfileIntA(const char* section, const char* key, int32_t def, const char* path);

// Writes key=value into section, creating the file, section or key as
// needed; a null value removes the key, a null key removes the section.
// Returns true when the file was written.
//
// A key already present has its line replaced where it stands; a new key
// goes after the last key of its section; a new section goes at the end.
// Every other line and comment stays as it was, but the whole file is
// written back with LF line ends. Removing a key removes every line of it in
// the section; removing a section removes its header and everything up to
// its last key. Removing what is not there leaves the file alone and
// returns true.
//
// A value with blanks at either end, or one that begins and ends with the
// same quote, is written in double quotes so that it reads back exactly.
// Names or values holding a line break, a section name holding ']' or empty,
// and a key name holding '=', empty or starting with '[' or ';' are refused
// (false, file untouched): they could not be read back as written.
// The file is replaced as a whole (a new file renamed over the old one), so
// a reader never sees it half written; where its folder does not let us
// create that new file, the file is rewritten in place. Writers within the
// process take turns; the file is not locked against other processes.
bool WritePrivateProfileStringA(const char* section, const char* key, const char* value, const char* path);

}  // namespace plat
