// A shared-memory prefix of the test's own (VXQ_SHM_PREFIX), and the
// removal of everything made under it: a helper the test killed leaves its
// objects behind, and every test must leave /dev/shm as it found it.
#pragma once

#include <string>

namespace vxqtest {

// Sets VXQ_SHM_PREFIX to UniqueName(stem) + "_" and returns it; the
// helpers the test starts inherit it.
std::string BeginShmPrefix(const std::string& stem);
// Closes this process's load section, removes every object in /dev/shm
// under the current prefix (events and semaphores too, whoever made them)
// and unsets the prefix. Without a prefix of a test's own, nothing is
// removed: the default names are no test's to clear.
void EndShmPrefix();
// The removal alone, for a prefix that UniqueName made.
void RemoveShmObjects(const std::string& prefix);

}  // namespace vxqtest
