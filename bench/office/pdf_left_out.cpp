// The benchmark reads no PDF, so its program leaves the PDF library out; a PDF that reached the
// dispatch here would be answered as a format without a reader.
#include "extract/pdf.h"

namespace vemra::extract {

ReadResult read_pdf(FileBytes) {
  return vemra::unexpected(ReadError::unsupported());
}

} // namespace vemra::extract
