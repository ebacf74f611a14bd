// PowerPoint 97-2003 text: the shared forward walk, containers entered, MainMaster passed over.
#include "extract/ppt_text.h"

#include <unordered_set>

#include "base/deadline.h"
#include "base/utf8.h"
#include "extract/compound_file.h"
#include "formats/office_record_walk.h"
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

namespace {

// Every text atom outside the masters, each distinct trimmed text once.
class TextWalk {
public:
  TextWalk(const formats::ByteReader& stream, std::size_t max_chars)
      : stream_(stream), sink_(max_chars) {}

  formats::RecordStep container(const formats::OfficeRecord& record, std::size_t) {
    if (should_stop())
      return formats::RecordStep::Stop;
    seen_ = true;
    return record.header.type == kMainMaster ? formats::RecordStep::Skip
                                             : formats::RecordStep::Enter;
  }
  void container_end(std::uint16_t) {}
  bool atom(const formats::OfficeRecord& record) {
    if (should_stop())
      return false;
    seen_ = true;
    const auto body = *stream_.bytes(record.body_start, record.header.length);
    std::string text;
    if (record.header.type == kTextCharsAtom) {
      text = vemra::utf16le_to_utf8(body);
    } else if (record.header.type == kTextBytesAtom) {
      text = latin1_to_string(body);
    }
    if (text.empty())
      return true;
    std::string cleaned = clean_ppt_text(text);
    std::string_view trimmed = vemra::trim_white_space(cleaned);
    if (trimmed.empty())
      return true;
    auto [it, inserted] = written_.emplace(trimmed);
    if (!inserted)
      return true;
    sink_.append(trimmed);
    sink_.append("\n");
    return true;
  }

  bool seen() const { return seen_; }
  std::string take() { return sink_.take(); }

private:
  // Once the sink is done no later text can matter, and the error below needs only `seen`.
  bool should_stop() { return deadline_.passed() || (seen_ && sink_.done()); }

  const formats::ByteReader& stream_;
  TextSink sink_;
  std::unordered_set<std::string> written_;
  bool seen_ = false;
  DeadlinePoll deadline_;
};

} // namespace

vemra::expected<std::string, ReadError> ppt_stream_text(formats::Bytes bytes,
                                                        std::size_t max_chars) {
  formats::ByteReader stream(bytes);
  TextWalk walk(stream, max_chars);
  formats::walk_office_stream(stream, walk);
  if (!walk.seen() && stream.size() > 0)
    return vemra::unexpected(ReadError::corrupt(std::string(kDamaged)));
  return walk.take();
}

vemra::expected<std::string, ReadError> read_legacy_ppt(const formats::CompoundFile& file,
                                                        std::size_t max_chars) {
  if (file.has_stream(kEncryptedSummaryStream))
    return vemra::unexpected(ReadError::encrypted());
  auto stream = read_ole_stream(file, formats::powerpoint_streams(file).document);
  if (!stream)
    return vemra::unexpected(std::move(stream).error());
  return ppt_stream_text(stream->bytes(), max_chars);
}

} // namespace vemra::extract
