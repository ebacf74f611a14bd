// Compound-file documents: container, encryption, summary title, main stream, counts.
#include "extract/compound_file.h"

#include "extract/ppt_text.h"
#include "extract/word97_text.h"
#include "extract/workbook_text.h"
#include "formats/ole.h"

namespace vemra::extract {

namespace {
using formats::kPidPageCount;
using formats::kPidSlideCount;

std::optional<std::uint32_t> count_of(const std::vector<formats::Property>& properties,
                                      std::uint32_t id) {
  auto count = formats::ole_count(properties, id);
  if (!count)
    return std::nullopt;
  return static_cast<std::uint32_t>(*count);
}
} // namespace

vemra::expected<formats::StreamBytes, ReadError> read_ole_stream(const formats::CompoundFile& file,
                                                                 std::string_view path) {
  auto bytes = file.stream_bytes(path);
  if (bytes)
    return std::move(*bytes);
  if (bytes.error() == formats::CfbError::NotFound)
    return vemra::unexpected(ReadError::corrupt(std::string(kOlePartMissing)));
  return vemra::unexpected(ReadError::corrupt(std::string(kOlePartDamaged)));
}

ReadResult read_ole(FileBytes content, std::size_t max_chars) {
  auto opened = formats::CompoundFile::open(content);
  if (!opened) {
    return vemra::unexpected(ReadError::corrupt(std::string(kOleContainerDamaged)));
  }
  const formats::CompoundFile& file = *opened;
  if (file.has_stream(formats::kEncryptedPackageStream)) {
    return vemra::unexpected(ReadError::encrypted());
  }
  // Only what the title and the page count read.
  constexpr std::uint32_t kSummaryIds[] = {formats::kPidCodePage, formats::kPidTitle,
                                           kPidPageCount};
  auto summary =
      formats::read_property_stream(file, formats::kSummaryInformationStream, kSummaryIds);
  DocText result;
  result.title = formats::summary_title(summary, formats::extraction_title_decoding());
  switch (formats::ole_main_stream(file)) {
  case formats::OleMainStream::WordDocument: {
    auto text = read_legacy_doc(file, max_chars);
    if (!text)
      return vemra::unexpected(text.error());
    result.text = std::move(*text);
    result.pages = count_of(summary, kPidPageCount);
    return result;
  }
  case formats::OleMainStream::PowerPointDocument: {
    auto text = read_legacy_ppt(file, max_chars);
    if (!text)
      return vemra::unexpected(text.error());
    result.text = std::move(*text);
    constexpr std::uint32_t kDocumentSummaryIds[] = {kPidSlideCount};
    auto document_summary = formats::read_property_stream(
        file, formats::kDocumentSummaryInformationStream, kDocumentSummaryIds);
    result.pages = count_of(document_summary, kPidSlideCount);
    return result;
  }
  case formats::OleMainStream::Workbook: {
    auto text = read_xls(content, max_chars);
    if (!text)
      return vemra::unexpected(text.error());
    result.text = std::move(*text);
    return result;
  }
  case formats::OleMainStream::None:
    break;
  }
  return vemra::unexpected(ReadError::unsupported());
}

} // namespace vemra::extract
