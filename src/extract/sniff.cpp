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

// A Word for Windows 2 file is at least its 384-byte header long.
constexpr std::size_t kWord2MinSize = 384;
// The PDF signature may stand anywhere inside the first kilobyte (some files carry a preamble).
constexpr std::size_t kPdfSearchSpan = 1024;

constexpr std::array<std::uint8_t, 8> kCompoundFileSignature = {0xD0, 0xCF, 0x11, 0xE0,
                                                                0xA1, 0xB1, 0x1A, 0xE1};
constexpr std::array<std::uint8_t, 4> kZipSignature = {0x50, 0x4B, 0x03, 0x04};
constexpr std::string_view kRtfSignature = "{\\rtf";
constexpr std::string_view kPdfSignature = "%PDF-";

// Extensions of plain text read as such when no signature matched; "rtf" too, so that a file
// named .rtf that is not RTF is still indexed as text.
constexpr std::string_view kPlainTextExtensions[] = {"md", "markdown", "txt", "rtf"};
// Extensions of formats with a signature: such a file without one is damaged.
constexpr std::string_view kSignedExtensions[] = {"pdf", "doc", "xls", "ppt",  "odt",  "ods", "odp",
                                                  "ott", "ots", "otp", "docx", "xlsx", "pptx"};

bool starts_with(FileBytes content, std::span<const std::uint8_t> prefix) {
  return content.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), content.begin());
}

bool starts_with(FileBytes content, std::string_view prefix) {
  return content.size() >= prefix.size() &&
         std::memcmp(content.data(), prefix.data(), prefix.size()) == 0;
}

bool is_word2_header(FileBytes content) {
  if (content.size() < kWord2MinSize)
    return false;
  const unsigned magic = content[0] | (content[1] << 8);
  const unsigned version = content[2] | (content[3] << 8);
  return (magic == 0xA59B || magic == 0xA5DB) && (version == 0x0021 || version == 0x002D);
}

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

std::optional<std::string> file_extension(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0)
    return std::nullopt;
  std::string extension = name.substr(dot + 1);
  const auto* data = reinterpret_cast<const std::uint8_t*>(extension.data());
  if (!vemra::is_valid_utf8({data, extension.size()}))
    return std::nullopt;
  for (char& c : extension)
    c = ascii_lower(c);
  return extension;
}

Format sniff_format(FileBytes content, const std::optional<std::string>& extension) {
  if (is_word2_header(content))
    return Format::Word2;
  if (starts_with(content, kCompoundFileSignature))
    return Format::CompoundFile;
  if (starts_with(content, kZipSignature))
    return Format::ZipDocument;
  if (starts_with(content, kRtfSignature))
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
