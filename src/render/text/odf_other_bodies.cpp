// The spreadsheet body of OpenDocument packages, until its reader exists:
// an empty document of the right kind, so the package is still answered.
#include "render/text/odf_reader.h"

namespace vemra::render {

Document odf_calc_sheets(formats::XmlReader& /*xml*/, OdfReader& /*reader*/) {
  Document document;
  document.content = Sheets{};
  return document;
}

} // namespace vemra::render
