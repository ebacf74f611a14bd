// PowerPoint 97-2003 text: the shared forward walk, containers entered, the masters passed over.
#include "extract/ppt_text.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "base/deadline.h"
#include "base/utf8.h"
#include "extract/compound_file.h"
#include "formats/office_record_walk.h"
#include "formats/ole.h"
#include "formats/text_decoding.h"

namespace vemra::extract {

namespace {
constexpr std::uint16_t kDocument = 0x03E8;
constexpr std::uint16_t kDocumentAtom = 0x03E9;
constexpr std::uint16_t kMainMaster = 0x03F8;
constexpr std::uint16_t kNotes = 0x03F0;   // a slide's notes, or the notes master
constexpr std::uint16_t kHandout = 0x0FC9; // the handout master
constexpr std::uint16_t kPersistDirectoryAtom = 0x1772;
// Where the DocumentAtom's body names the notes master and the handout master by persist id.
constexpr std::uint64_t kNotesMasterRef = 24;
constexpr std::uint64_t kHandoutMasterRef = 28;
// Persist ids of those masters that are looked for: each edit's DocumentAtom names them, and
// they hardly ever change from one edit to the next.
constexpr std::size_t kMaxMasterIds = 16;
// Copies of those masters that are looked for: each edit of a file may write them anew; real
// files hold a handful. Past this many, further copies' placeholder texts are read like notes.
constexpr std::size_t kMaxNotesMasterCopies = 1024;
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

// The persist ids of the notes master and the handout master that the DocumentAtoms name.
std::vector<std::uint32_t> notes_master_ids(const formats::ByteReader& stream) {
  std::vector<std::uint32_t> ids;
  formats::for_each_office_record(
      stream, 0, stream.size(), [&](const formats::OfficeRecord& record) {
        if (record.header.type != kDocument || !record.header.container())
          return true;
        formats::for_each_office_record(
            stream, record.body_start, record.body_end, [&](const formats::OfficeRecord& child) {
              if (child.header.type == kDocumentAtom) {
                for (std::uint64_t at : {kNotesMasterRef, kHandoutMasterRef}) {
                  const auto id = child.body_start + at + 4 <= child.body_end
                                      ? stream.u32(child.body_start + at)
                                      : std::nullopt;
                  if (id && *id != 0 && ids.size() < kMaxMasterIds &&
                      std::find(ids.begin(), ids.end(), *id) == ids.end())
                    ids.push_back(*id);
                }
              }
              return false; // the DocumentAtom is the document's first record
            });
        return true;
      });
  return ids;
}

// Stream offsets of the records that the persist directories give for those ids, in order: the
// notes masters (and handout masters) of every edit. The walk reads each top-level record's
// header only.
std::vector<std::uint64_t> notes_master_offsets(const formats::ByteReader& stream) {
  const std::vector<std::uint32_t> ids = notes_master_ids(stream);
  std::vector<std::uint64_t> offsets;
  if (ids.empty())
    return offsets;
  formats::for_each_office_record(
      stream, 0, stream.size(), [&](const formats::OfficeRecord& record) {
        if (record.header.type != kPersistDirectoryAtom || record.header.container())
          return true;
        // Entries of a u32 (first persist id in its low 20 bits, count in its high 12) and the
        // count's u32 offsets.
        std::uint64_t at = record.body_start;
        while (at + 4 <= record.body_end && offsets.size() < kMaxNotesMasterCopies) {
          const std::uint32_t head = *stream.u32(at);
          const std::uint32_t first = head & 0xFFFFF;
          const std::uint32_t count = head >> 20;
          at += 4;
          for (std::uint32_t k = 0; k < count && at + 4 <= record.body_end; ++k, at += 4) {
            if (std::find(ids.begin(), ids.end(), first + k) != ids.end())
              offsets.push_back(*stream.u32(at));
          }
        }
        return offsets.size() < kMaxNotesMasterCopies;
      });
  std::sort(offsets.begin(), offsets.end());
  return offsets;
}

// Every text atom outside the masters, each distinct trimmed text once.
class TextWalk {
public:
  TextWalk(const formats::ByteReader& stream, std::size_t max_chars)
      : stream_(stream), sink_(max_chars), notes_masters_(notes_master_offsets(stream)) {}

  formats::RecordStep container(const formats::OfficeRecord& record, std::size_t) {
    if (should_stop())
      return formats::RecordStep::Stop;
    seen_ = true;
    return is_master(record) ? formats::RecordStep::Skip : formats::RecordStep::Enter;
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
  // The slide masters, the handout master and the notes master: their texts are placeholders
  // ("Click to edit the title text format") that nearly every presentation holds. A Notes
  // container is the notes master when the persist directory puts it where the document says.
  bool is_master(const formats::OfficeRecord& record) const {
    const std::uint16_t type = record.header.type;
    if (type == kMainMaster || type == kHandout)
      return true;
    return type == kNotes &&
           std::binary_search(notes_masters_.begin(), notes_masters_.end(),
                              record.body_start - formats::kOfficeRecordHeaderSize);
  }

  // Once the sink is done no later text can matter, and the error below needs only `seen`.
  bool should_stop() { return deadline_.passed() || (seen_ && sink_.done()); }

  const formats::ByteReader& stream_;
  TextSink sink_;
  std::unordered_set<std::string> written_;
  std::vector<std::uint64_t> notes_masters_; // sorted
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
