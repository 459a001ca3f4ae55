// The exported hardware-layer functions, one per name of the contract list.
//
// A failure-path variant of the module is built from this same file with a
// compile definition per name it must not export (HWSIM_OMIT_<name>=1): the
// function is still compiled, but stays hidden, so the binding cannot find
// it. HWSIM_VERSION_* give the version the variant reports.
#include "modules/hwsim/sim_exports.h"

#include "modules/hwsim/sim_model.h"

// HWSIM_IS_SET(HWSIM_OMIT_x) is 1 when HWSIM_OMIT_x is defined as 1, else 0.
#define HWSIM_PLACEHOLDER_1 0,
#define HWSIM_SECOND(ignored, value, ...) value
#define HWSIM_IS_SET(macro) HWSIM_IS_SET_(macro)
#define HWSIM_IS_SET_(value) HWSIM_IS_SET__(HWSIM_PLACEHOLDER_##value)
#define HWSIM_IS_SET__(arg_or_junk) HWSIM_SECOND(arg_or_junk 1, 0, 0)
#define HWSIM_VIS(omitted) HWSIM_VIS_(omitted)
#define HWSIM_VIS_(omitted) HWSIM_VIS_##omitted
#define HWSIM_VIS_0 __attribute__((visibility("default")))
#define HWSIM_VIS_1 __attribute__((visibility("hidden")))
#define HWSIM_UNPAREN(...) __VA_ARGS__

#ifndef HWSIM_VERSION_MAJOR
#define HWSIM_VERSION_MAJOR 4
#define HWSIM_VERSION_MINOR 3
#define HWSIM_VERSION_BUILD 0
#define HWSIM_VERSION_REVISION 0
#endif

namespace sim {
extern const uint32_t kBuiltVersion[4] = {HWSIM_VERSION_MAJOR, HWSIM_VERSION_MINOR, HWSIM_VERSION_BUILD,
                                          HWSIM_VERSION_REVISION};
}  // namespace sim

extern "C" {

#define HW_FN(group, ret, name, params, args)                           \
  HWSIM_VIS(HWSIM_IS_SET(HWSIM_OMIT_##name)) ret name params {          \
    return ::sim::Route<ret>(                                           \
        HWF_##name, #name,                                              \
        [&]() -> ret {                                                  \
          if constexpr (::sim::kHand<HWF_##name>) {                     \
            return ::sim::hand::name args;                              \
          } else {                                                      \
            return ::sim::Generic<ret>(HWF_##name, HWSIM_UNPAREN args); \
          }                                                             \
        },                                                              \
        HWSIM_UNPAREN args);                                            \
  }
#include "modules/contract/hw_functions.def"

}  // extern "C"
