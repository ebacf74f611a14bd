// The routes of the custom scheme, tried in this order. A feature that serves from the scheme adds
// its line here, e.g. {"preview/", preview_route}.
#include <vector>

#include "app/preview_handler.h"
#include "app/scheme.h"

namespace vemra::app {

std::span<const SchemeRoute> scheme_routes() {
  static const std::vector<SchemeRoute> routes = {{"preview/", preview_route},
                                                  {"preview-info/", preview_route}};
  return routes;
}

} // namespace vemra::app
