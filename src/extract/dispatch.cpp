// The branches of the dispatch. A branch whose reader is not built yet answers what that reader
// answers for a file it cannot read at all, so such files are stored as that reader would store
// them until it lands.
#include "extract/dispatch.h"

#include "extract/compound_file.h"
#include "extract/ooxml_text.h"
#include "extract/pdf.h"
#include "extract/plain_text.h"
#include "extract/rtf_text.h"
#include "extract/word2_text.h"

namespace vemra::extract {

ReadResult word2_branch(FileBytes content, std::size_t max_chars) {
  return read_word2(content, max_chars);
}

ReadResult compound_file_branch(FileBytes content, std::size_t max_chars) {
  return read_ole(content, max_chars);
}

ReadResult zip_document_branch(FileBytes content, std::size_t max_chars) {
  return read_zip_document(content, max_chars);
}

ReadResult rtf_branch(FileBytes content, std::size_t max_chars) {
  return rtf_to_text(content, max_chars);
}

ReadResult pdf_branch(FileBytes content) {
  return read_pdf(content);
}

ReadResult plain_text_branch(FileBytes content) {
  return decode_plain_text(content);
}

ReadResult read_as(Format format, FileBytes content, std::size_t max_chars) {
  switch (format) {
  case Format::Word2:
    return word2_branch(content, max_chars);
  case Format::CompoundFile:
    return compound_file_branch(content, max_chars);
  case Format::ZipDocument:
    return zip_document_branch(content, max_chars);
  case Format::Rtf:
    return rtf_branch(content, max_chars);
  case Format::Pdf:
    return pdf_branch(content);
  case Format::PlainText:
    return plain_text_branch(content);
  case Format::Empty:
    return vemra::unexpected(ReadError::corrupt("the file is empty"));
  case Format::TypeMismatch:
    return vemra::unexpected(ReadError::corrupt("the file's contents do not match its type"));
  case Format::Unsupported:
    break;
  }
  return vemra::unexpected(ReadError::unsupported());
}

} // namespace vemra::extract
