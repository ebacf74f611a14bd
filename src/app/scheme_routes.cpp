// The routes of the custom scheme, tried in this order. A feature that serves from the scheme adds
// its line here, e.g. {"preview/", preview_route}.
#include <vector>

#include "app/scheme.h"

namespace vemra::app {

std::span<const SchemeRoute> scheme_routes() {
  static const std::vector<SchemeRoute> routes = {};
  return routes;
}

} // namespace vemra::app
