// The presentation body of OpenDocument packages, until its reader exists: an empty document of
// the right kind, so the package is still answered.
#include "render/text/odf_reader.h"

namespace vemra::render {

Document odf_draw_pages(formats::XmlReader& /*xml*/, OdfReader& /*reader*/,
                        std::string_view /*styles_xml*/) {
  Document document;
  document.content = Slides{};
  return document;
}

} // namespace vemra::render
