// Format sniffing and reader dispatch: the content decides before the name; the four
// password-protected forms the sniffer can recognise are refused before any reader runs.
#include <algorithm>
#include <string>
#include <variant>

#include "formats/file_signature.h"
#include "formats/text_decoding.h"
#include "render/package.h"
#include "render/render.h"
#include "render/sheets/xls/xls_reader.h"
#include "render/sheets/xlsx/xlsx_reader.h"
#include "render/slides/ppt/ppt_reader.h"
#include "render/slides/pptx/pptx_reader.h"
#include "render/text/docx/docx_reader.h"
#include "render/text/odf/odf_reader.h"
#include "render/text/rtf/rtf_reader.h"
#include "render/text/text_reader.h"
#include "render/text/word2/word2_reader.h"
#include "render/text/word97/word97_reader.h"

namespace vemra::render {
namespace {

constexpr std::string_view kEmpty = "the file is empty";
constexpr std::string_view kWordHeaderDamaged = "the Word document header is damaged";
constexpr std::string_view kTypeMismatch = "the file contents do not match its type";

// The Word for Windows 2 flags word (offset 10) holds the encrypted flag in its bit 0x0100.
constexpr std::size_t kWord2FlagsOffset = 10;
constexpr std::uint16_t kEncryptedFlag = 0x0100;
// A Word 97-2003 FIB must reach through its flags word at offset 10.
constexpr std::size_t kWordFibMinSize = 12;

// Extensions of formats with a signature: such a file without one is damaged.
constexpr std::string_view kSignedExtensions[] = {"doc", "xls", "ppt", "rtf",  "odt",  "ods", "odp",
                                                  "ott", "ots", "otp", "docx", "xlsx", "pptx"};

std::uint16_t u16_at(formats::Bytes bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

vemra::expected<SniffedFormat, RenderError>
sniff_compound_streams(const formats::CompoundFile& file) {
  if (ole_has_stream(file, "/EncryptedPackage") || ole_has_stream(file, "/EncryptedSummary"))
    return vemra::unexpected(RenderError::password_protected());
  if (ole_has_stream(file, "/WordDocument")) {
    // Only the header's start is looked at; the whole stream is checked all the same, but not
    // copied (it is read again by the reader).
    const auto stream = file.stream_bytes("/WordDocument", kWordFibMinSize);
    if (!stream)
      return vemra::unexpected(RenderError::unreadable(std::string(kOleStreamDamaged)));
    const formats::Bytes fib = stream->bytes();
    if (fib.size() < kWordFibMinSize)
      return vemra::unexpected(RenderError::unreadable(std::string(kWordHeaderDamaged)));
    if (u16_at(fib, kWord2FlagsOffset) & kEncryptedFlag)
      return vemra::unexpected(RenderError::password_protected());
    return SniffedFormat::Doc;
  }
  if (ole_has_stream(file, "/PowerPoint Document"))
    return SniffedFormat::Ppt;
  if (ole_has_stream(file, "/Workbook") || ole_has_stream(file, "/Book"))
    return SniffedFormat::Xls;
  return vemra::unexpected(RenderError::unsupported());
}

vemra::expected<SniffedFormat, RenderError> sniff_compound_file(formats::Bytes bytes) {
  auto file = open_ole(bytes);
  if (!file)
    return vemra::unexpected(file.error());
  return sniff_compound_streams(*file);
}

vemra::expected<SniffedFormat, RenderError> sniff_zip(formats::Bytes bytes,
                                                      const RenderOptions& options) {
  auto archive = open_zip(bytes, options);
  if (!archive)
    return vemra::unexpected(archive.error());
  if (zip_has_part(*archive, "word/document.xml"))
    return SniffedFormat::Docx;
  if (zip_has_part(*archive, "xl/workbook.xml"))
    return SniffedFormat::Xlsx;
  if (zip_has_part(*archive, "ppt/presentation.xml"))
    return SniffedFormat::Pptx;
  if (!zip_has_part(*archive, "content.xml") || !zip_has_part(*archive, "mimetype"))
    return vemra::unexpected(RenderError::unsupported());
  auto manifest = read_zip_part_bytes(*archive, "META-INF/manifest.xml", options.max_part_bytes);
  if (!manifest)
    return vemra::unexpected(manifest.error());
  if (*manifest) {
    const std::string text = formats::decode(formats::Encoding::Utf8, **manifest);
    if (manifest_has_encryption(text))
      return vemra::unexpected(RenderError::password_protected());
  }
  return SniffedFormat::Odf;
}

} // namespace

bool zip_has_part(const formats::ZipArchive& archive, std::string_view name) {
  // The entry names are already UTF-8 (code page 437 decoded where they were not).
  const auto& entries = archive.entries();
  return std::any_of(entries.begin(), entries.end(),
                     [name](const formats::ZipEntry& entry) { return entry.name == name; });
}

bool manifest_has_encryption(std::string_view manifest) {
  return manifest.find("encryption-data") != std::string_view::npos;
}

vemra::expected<SniffedFormat, RenderError>
sniff_format(formats::Bytes bytes, std::string_view extension, const RenderOptions& options) {
  if (bytes.empty())
    return vemra::unexpected(RenderError::unreadable(std::string(kEmpty)));
  if (formats::has_word2_signature(bytes)) {
    if (u16_at(bytes, kWord2FlagsOffset) & kEncryptedFlag)
      return vemra::unexpected(RenderError::password_protected());
    return SniffedFormat::Word2;
  }
  if (formats::has_compound_file_signature(bytes))
    return sniff_compound_file(bytes);
  if (formats::has_zip_signature(bytes))
    return sniff_zip(bytes, options);
  if (formats::has_rtf_signature(bytes))
    return SniffedFormat::Rtf;

  if (extension == "txt")
    return SniffedFormat::Text;
  if (extension == "md" || extension == "markdown")
    return SniffedFormat::Markdown;
  if (std::find(std::begin(kSignedExtensions), std::end(kSignedExtensions), extension) !=
      std::end(kSignedExtensions))
    return vemra::unexpected(RenderError::unreadable(std::string(kTypeMismatch)));
  return vemra::unexpected(RenderError::unsupported());
}

RenderResult read_format(SniffedFormat format, formats::Bytes bytes, const RenderOptions& options) {
  switch (format) {
  case SniffedFormat::Text:
    return render_plain_text(bytes);
  case SniffedFormat::Markdown:
    return render_markdown(bytes);
  case SniffedFormat::Rtf:
    return render_rtf(bytes, options);
  case SniffedFormat::Word2:
    return render_word2(bytes, options);
  case SniffedFormat::Doc:
    return render_legacy_doc(bytes, options);
  case SniffedFormat::Odf:
    return render_odf(bytes, options);
  case SniffedFormat::Docx:
    return render_docx(bytes, options);
  case SniffedFormat::Xls:
    return render_xls(bytes, options);
  case SniffedFormat::Xlsx:
    return render_xlsx(bytes, options);
  case SniffedFormat::Pptx:
    return render_pptx(bytes, options);
  case SniffedFormat::Ppt:
    return render_legacy_ppt(bytes, options);
  }
  return vemra::unexpected(RenderError::unsupported());
}

RenderResult read_compound_file(const formats::CompoundFile& file, const RenderOptions& options) {
  auto format = sniff_compound_streams(file);
  if (!format)
    return vemra::unexpected(format.error());
  if (*format == SniffedFormat::Doc)
    return render_legacy_doc(file, options);
  if (*format == SniffedFormat::Xls)
    return render_xls(file, options);
  if (*format == SniffedFormat::Ppt)
    return render_legacy_ppt(file, options);
  return vemra::unexpected(RenderError::unsupported());
}

RenderResult sniff_and_read(formats::Bytes bytes, std::string_view extension,
                            const RenderOptions& options) {
  auto format = sniff_format(bytes, extension, options);
  if (!format)
    return vemra::unexpected(format.error());
  return read_format(*format, bytes, options);
}

} // namespace vemra::render
