// RTF and the Office 97-2003 and Word for Windows 2 formats need no ZIP, so the program that reads
// only them leaves libzip out; a ZIP-based document that reached the dispatch here would be
// answered as a format without a reader.
#include "extract/ooxml_text.h"

namespace vemra::extract {

ReadResult read_zip_document(FileBytes, std::size_t) {
  return vemra::unexpected(ReadError::unsupported());
}

} // namespace vemra::extract
