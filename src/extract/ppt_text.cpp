// PowerPoint 97-2003 text: one forward walk, containers entered, MainMaster passed over.
#include "extract/ppt_text.h"

#include <unordered_set>

#include "base/deadline.h"
#include "base/utf8.h"
#include "extract/compound_file.h"
#include "formats/office_records.h"
#include "formats/ole.h"
#include "formats/text_decoding.h"

namespace vemra::extract {

namespace {
constexpr std::uint16_t kMainMaster = 0x03F8;
constexpr std::uint16_t kTextCharsAtom = 0x0FA0;
constexpr std::uint16_t kTextBytesAtom = 0x0FA8;
constexpr std::string_view kEncryptedSummaryStream = "/EncryptedSummary";
constexpr std::string_view kDamaged = "the PowerPoint file is damaged";

bool is_control(char32_t c) {
  return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
}
} // namespace

std::string latin1_to_string(formats::Bytes bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::uint8_t b : bytes)
    vemra::append_utf8(out, b);
  return out;
}

std::string clean_ppt_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      if (b == 0x0B || b == 0x0D || b == '\n') {
        out += '\n';
      } else if (b == '\t' || !is_control(b)) {
        out += static_cast<char>(b);
      }
      ++i;
      continue;
    }
    // U+0080 to U+009F are C2 80 to C2 9F in UTF-8.
    if (b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      i += 2;
      continue;
    }
    out += static_cast<char>(b);
    ++i;
  }
  return out;
}

vemra::expected<std::string, ReadError> ppt_stream_text(formats::Bytes bytes,
                                                        std::size_t max_chars) {
  formats::ByteReader stream(bytes);
  const std::uint64_t n = stream.size();
  TextSink sink(max_chars);
  std::unordered_set<std::string> written;
  bool seen = false;
  std::uint64_t p = 0;
  DeadlinePoll deadline;
  while (n - p >= formats::kOfficeRecordHeaderSize) {
    // Once the sink is done no later text can matter, and the error below needs only `seen`.
    if (deadline.passed() || (seen && sink.done()))
      break;
    auto header = formats::read_office_record_header(stream, p);
    std::uint64_t end = p + formats::kOfficeRecordHeaderSize + header->length;
    if (!header->container() && end > n)
      break;
    seen = true;
    if (header->type == kMainMaster) {
      if (end > n)
        break;
      p = end;
      continue;
    }
    if (header->container()) {
      p += formats::kOfficeRecordHeaderSize;
      continue;
    }
    std::string text;
    if (header->type == kTextCharsAtom) {
      text = vemra::utf16le_to_utf8(*stream.bytes(p + 8, header->length));
    } else if (header->type == kTextBytesAtom) {
      text = latin1_to_string(*stream.bytes(p + 8, header->length));
    }
    p = end;
    if (text.empty())
      continue;
    std::string cleaned = clean_ppt_text(text);
    std::string_view trimmed = vemra::trim_white_space(cleaned);
    if (trimmed.empty())
      continue;
    auto [it, inserted] = written.emplace(trimmed);
    if (!inserted)
      continue;
    sink.append(trimmed);
    sink.append("\n");
  }
  if (!seen && n > 0)
    return vemra::unexpected(ReadError::corrupt(std::string(kDamaged)));
  return sink.take();
}

vemra::expected<std::string, ReadError> read_legacy_ppt(const formats::CompoundFile& file,
                                                        std::size_t max_chars) {
  if (file.has_stream(kEncryptedSummaryStream))
    return vemra::unexpected(ReadError::encrypted());
  auto stream = read_ole_stream(file, formats::kPowerPointDocumentStream);
  if (!stream)
    return vemra::unexpected(std::move(stream).error());
  return ppt_stream_text(stream->bytes(), max_chars);
}

} // namespace vemra::extract
