// The spreadsheet and presentation bodies of OpenDocument packages, until their readers exist:
// an empty document of the right kind, so the package is still answered.
#include "render/text/odf_reader.h"

namespace vemra::render {

Document odf_calc_sheets(formats::XmlReader& /*xml*/, OdfReader& /*reader*/) {
  Document document;
  document.content = Sheets{};
  return document;
}

Document odf_draw_pages(formats::XmlReader& /*xml*/, OdfReader& /*reader*/,
                        std::string_view /*styles_xml*/) {
  Document document;
  document.content = Slides{};
  return document;
}

} // namespace vemra::render
