// The SIP stack's library, once loaded with this module, stays loaded for
// the life of the process: its unload deletes a thread-local key it never
// made (the first one of the process, someone else's), so a module that is
// loaded and freed again would break whatever owns that key.
#include <dlfcn.h>

#include <sofia-sip/su_alloc.h>

namespace {

__attribute__((constructor)) void PinStackLibrary() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&su_home_new), &info) != 0 && info.dli_fname != nullptr) {
    dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  }
}

}  // namespace
