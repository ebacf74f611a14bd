// Format sniffing, and `sniff_and_extract`, the body of the reader thread: read the file, choose
// its reader, run it, finish its result.
#include "extract/sniff.h"
#include "base/ascii.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "base/deadline.h"
#include "base/utf8.h"
#include "extract/dispatch.h"
#include "extract/document_file.h"
#include "extract/extract.h"
#include "formats/text_decoding.h"

namespace vemra::extract {
namespace {

// The PDF signature may stand anywhere inside the first kilobyte (some files carry a preamble).
constexpr std::size_t kPdfSearchSpan = 1024;

constexpr std::string_view kPdfSignature = "%PDF-";

// Extensions of plain text read as such when no signature matched; "rtf" too, so that a file
// named .rtf that is not RTF is still indexed as text.
constexpr std::string_view kPlainTextExtensions[] = {"md", "markdown", "txt", "rtf"};
// Extensions of formats with a signature: such a file without one is damaged.
constexpr std::string_view kSignedExtensions[] = {"pdf", "doc", "xls", "ppt",  "odt",  "ods", "odp",
                                                  "ott", "ots", "otp", "docx", "xlsx", "pptx"};

bool has_pdf_signature(FileBytes content) {
  const std::size_t span = std::min(content.size(), kPdfSearchSpan);
  const std::string_view head(reinterpret_cast<const char*>(content.data()), span);
  return head.find(kPdfSignature) != std::string_view::npos;
}

template <std::size_t N>
bool is_one_of(const std::string& extension, const std::string_view (&list)[N]) {
  return std::find(std::begin(list), std::end(list), extension) != std::end(list);
}

// The result of a failure that happened before any reader ran, through the finishing step.
Extraction failed_read(const FileReadError& error, std::size_t max_chars) {
  switch (error.kind) {
  case FileReadError::Kind::TooLarge:
  case FileReadError::Kind::DeadlinePassed:
    return Extraction::failed(Outcome::too_large());
  case FileReadError::Kind::System:
    break;
  }
  return finish_extraction(
      vemra::unexpected(ReadError::corrupt("the file could not be read (" +
                                           file_failure_reason(error.error_number) + ")")),
      max_chars);
}

} // namespace

Format sniff_format(FileBytes content, const std::optional<std::string>& extension) {
  if (formats::has_word2_signature(content))
    return Format::Word2;
  if (formats::has_compound_file_signature(content))
    return Format::CompoundFile;
  if (formats::has_zip_signature(content))
    return Format::ZipDocument;
  if (formats::has_rtf_signature(content))
    return Format::Rtf;
  if (has_pdf_signature(content))
    return Format::Pdf;
  if (extension && is_one_of(*extension, kPlainTextExtensions))
    return Format::PlainText;
  if (content.empty())
    return Format::Empty;
  if (extension && is_one_of(*extension, kSignedExtensions))
    return Format::TypeMismatch;
  return Format::Unsupported;
}

Extraction sniff_and_extract(const std::filesystem::path& path, std::size_t max_chars,
                             std::uint64_t max_bytes) {
  auto content = read_document_file(path, max_bytes);
  if (!content)
    return failed_read(content.error(), max_chars);
  const Format format = sniff_format(*content, file_extension(path));
  ReadResult result = read_as(format, *content, max_chars);
  // The file's bytes are not needed past the reader; free them before the text is finished.
  content->clear();
  content->shrink_to_fit();
  return finish_extraction(std::move(result), max_chars);
}

} // namespace vemra::extract
