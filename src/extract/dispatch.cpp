// The branches of the dispatch. A branch whose reader is not built yet answers what that reader
// answers for a file it cannot read at all, so such files are stored as that reader would store
// them until it lands.
#include "extract/dispatch.h"

#include "extract/pdf.h"
#include "extract/plain_text.h"

namespace vemra::extract {

ReadResult word2_branch(FileBytes) {
  return vemra::unexpected(ReadError::corrupt("the Word document header is damaged"));
}

ReadResult compound_file_branch(FileBytes) {
  return vemra::unexpected(ReadError::corrupt("the Office file's container is damaged"));
}

ReadResult zip_document_branch(FileBytes) {
  return vemra::unexpected(
      ReadError::corrupt("the Office file is damaged (its zip container could not be opened)"));
}

// The RTF reader never fails: what it cannot interpret it skips, so a file it can make nothing
// of yields empty text.
ReadResult rtf_branch(FileBytes) {
  return DocText{};
}

ReadResult pdf_branch(FileBytes content) {
  return read_pdf(content);
}

ReadResult plain_text_branch(FileBytes content) {
  return decode_plain_text(content);
}

ReadResult read_as(Format format, FileBytes content) {
  switch (format) {
  case Format::Word2:
    return word2_branch(content);
  case Format::CompoundFile:
    return compound_file_branch(content);
  case Format::ZipDocument:
    return zip_document_branch(content);
  case Format::Rtf:
    return rtf_branch(content);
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
