#include "app/build_info.h"

#include "app/build_revision.h" // generated at build time: VEMRA_COMMIT, VEMRA_MODIFIED

namespace vemra::app {

BuildInfo build_info() {
  return BuildInfo{VEMRA_COMMIT, VEMRA_MODIFIED};
}

bool is_debug_build() {
#ifdef NDEBUG
  return false;
#else
  return true;
#endif
}

} // namespace vemra::app
