// Where files are: the executable's folder, "the Windows directory", and
// names as an application gives them turned into paths of this system.
//
// Every call writes a terminated path into buf (size bytes) and returns
// true, or returns false and leaves buf empty when the path does not fit
// or cannot be found; it never writes past buf.
#pragma once

#include <cstddef>

namespace plat {

// The folder of the running executable (from /proc/self/exe), without a
// final '/' ("/" itself for a program in the root).
bool GetExeDir(char* buf, size_t size);

// The system configuration folder standing in for the Windows directory:
// the environment variable VXQ_WINDIR when set and not empty (a final '/'
// dropped), else "/etc".
bool GetWindowsDir(char* buf, size_t size);

// dir + "/" + name, without doubling a '/' that dir ends with.
bool JoinPath(const char* dir, const char* name, char* buf, size_t size);

// A file name as an application gives it:
// - '\' and '/' both separate; the result uses '/'.
// - A drive letter is dropped: "C:\dir\x.ini" is "/dir/x.ini", and
//   "C:x.ini" (no folder after the drive) counts as a name without a drive.
// - A name that then starts with '/' is used as it stands; any other is
//   taken relative to the executable's folder, not the current one.
// A null or empty name gives false.
bool ResolveAppPath(const char* name, char* buf, size_t size);

}  // namespace plat
