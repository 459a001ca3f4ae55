// Where the driver finds the modules it loads by name (the hardware layer
// of each board, and every other module of ours): the simulator's folder
// first when [SystemConfig] HwSimFolder names one, then the library's own
// folder. A module of ours is installed beside the library; the simulated
// hardware layer only in its own folder, so that it is never taken for a
// board's real module unless the configuration asks for it.
#pragma once

#include <string>

namespace vxq {

// The folder HwSimFolder names, as a path (relative values lie under the
// library's folder); empty when the configuration names none.
std::string SimulatorFolder();

// The file to load for a module name; *simulated tells whether it lies in
// the simulator's folder.
std::string FindDriverModule(const char* name, bool* simulated);

// Every file the search above looks at for the name, in order, as
// "a, b" (one for a name with a folder in it).
std::string ModuleFilesTried(const char* name);

// A module that did not load: its name, the files tried and the loader's
// reason go to the debugger output and the API log, beside whatever text
// the caller leaves as the last error.
void ReportModuleLoadFailure(const char* name, const std::string& file, const std::string& reason);

// Finds and loads a module of ours by name with the rule above; on failure
// null, with the failure reported as ReportModuleLoadFailure does. The
// caller leaves its own text as the last error.
void* OpenDriverModule(const char* name);

}  // namespace vxq
