// Where module files are and how they are loaded: a bare module name is
// looked for in a folder chosen by the caller first, then in the folder of
// the code itself, never on the loader's search path.
#pragma once

#include <string>

namespace plat {

// The folder of the file holding this code: the library's, or the program's
// for code linked into a program. No final '/' ("/" for the root).
const char* CodeDir();

// A folder setting as a path: absolute as it stands, relative to CodeDir().
// Empty for an empty value.
std::string FolderBesideCode(const char* value);

// The file a module name stands for. A name containing '/' is that file.
// A bare name is the file of that name in firstDir when firstDir is not
// empty and holds it (then *inFirstDir is true), else the one in CodeDir().
std::string FindModuleFile(const char* name, const std::string& firstDir, bool* inFirstDir);

// Loads a module file with its symbols resolved now and kept to itself; on
// failure null, and *reason holds the loader's own text.
void* OpenModuleFile(const std::string& file, std::string* reason);

}  // namespace plat
