// Word 97-2003 and Word 6/95 text: FIB, table stream, pieces, cleaning.
#include "extract/word97_text.h"

#include "base/deadline.h"
#include "base/utf8.h"
#include "extract/compound_file.h"
#include "extract/windows1252.h"
#include "formats/ole.h"
#include "formats/piece_table.h"
#include "formats/word97_header.h"

namespace vemra::extract {

namespace {

constexpr std::string_view kHeaderDamaged = "the Word document's header is damaged";
constexpr std::string_view kNotWord = "this is not a Word document Vemra can read";
constexpr std::string_view kTableDamaged = "the Word document's text table is damaged";
constexpr std::string_view kCutShort = "the Word document's text is cut short";
constexpr std::uint32_t kCompressedPiece = 0x40000000;
constexpr std::uint32_t kCompressedOffsetMask = 0x1FFFFFFF;

ReadError corrupt(std::string_view message) {
  return ReadError::corrupt(std::string(message));
}

// Appends the characters of one piece; false when it runs past the stream.
bool read_piece_text(const formats::ByteReader& stream, std::uint64_t offset,
                     std::uint64_t char_count, bool wide, WordTextCleaner& cleaner,
                     const TextSink& sink) {
  std::uint64_t length = wide ? char_count * 2 : char_count;
  if (wide && char_count > UINT64_MAX / 2)
    return false;
  auto bytes = stream.bytes(offset, length);
  if (!bytes)
    return false;
  if (sink.done())
    return true; // nothing more can reach the text; only the bounds matter
  DeadlinePoll deadline;
  if (!wide) {
    for (std::uint8_t b : *bytes) {
      if (sink.done() || deadline.passed())
        return true;
      cleaner.feed(windows1252_char(b));
    }
    return true;
  }
  for (std::size_t i = 0; i + 1 < bytes->size(); i += 2) {
    if (sink.done() || deadline.passed())
      return true;
    char32_t unit = (*bytes)[i] | ((*bytes)[i + 1] << 8);
    if (is_high_surrogate(unit) && i + 3 < bytes->size()) {
      char32_t low = (*bytes)[i + 2] | ((*bytes)[i + 3] << 8);
      if (is_low_surrogate(low)) {
        cleaner.feed(combine_surrogates(unit, low));
        i += 2;
        continue;
      }
    }
    cleaner.feed(is_scalar_value(unit) ? unit : kReplacementCharacter);
  }
  return true;
}

std::uint64_t char_count(const formats::ClxPiece& piece) {
  return piece.cp_end >= piece.cp_start ? piece.cp_end - piece.cp_start : 0;
}

// Appends the text of every piece of the piece table in `clx`; `place` gives a piece's byte
// offset in the stream and whether its characters are 16-bit.
template <class Place>
vemra::expected<void, ReadError> read_pieces(const formats::ByteReader& stream, formats::Bytes clx,
                                             WordTextCleaner& cleaner, const TextSink& sink,
                                             Place&& place) {
  auto pieces = formats::find_piece_table(clx, formats::ClxLayout::Word97);
  if (!pieces)
    return vemra::unexpected(corrupt(kTableDamaged));
  DeadlinePoll deadline(64);
  for (std::uint64_t i = 0; i < pieces->size(); ++i) {
    if (deadline.passed())
      break;
    const formats::ClxPiece piece = pieces->piece(i);
    const auto [offset, wide] = place(piece);
    if (!read_piece_text(stream, offset, char_count(piece), wide, cleaner, sink))
      return vemra::unexpected(corrupt(kCutShort));
  }
  return {};
}

vemra::expected<void, ReadError> word97_pieces(const formats::CompoundFile& file,
                                               const formats::ByteReader& stream,
                                               const formats::WordFib& fib,
                                               WordTextCleaner& cleaner, const TextSink& sink) {
  auto base = formats::word97_fc_lcb_base(stream);
  if (!base)
    return vemra::unexpected(corrupt(kHeaderDamaged));
  auto clx_pair = formats::word97_fc_lcb(stream, *base, formats::kWordClxPair);
  if (!clx_pair)
    return vemra::unexpected(corrupt(kHeaderDamaged));
  auto table = read_ole_stream(file, fib.which_table() ? "/1Table" : "/0Table");
  if (!table)
    return vemra::unexpected(std::move(table).error());
  formats::ByteReader table_reader(table->bytes());
  auto clx = table_reader.bytes(clx_pair->fc, clx_pair->lcb);
  if (!clx)
    return vemra::unexpected(corrupt(kTableDamaged));
  // Word 97 marks 8-bit pieces in their file offset, which then counts in half bytes.
  return read_pieces(stream, *clx, cleaner, sink, [](const formats::ClxPiece& piece) {
    const bool compressed = (piece.fc & kCompressedPiece) != 0;
    return std::pair<std::uint64_t, bool>{
        compressed ? (piece.fc >> 1) & kCompressedOffsetMask : piece.fc, !compressed};
  });
}

vemra::expected<void, ReadError> word6_text(const formats::ByteReader& stream,
                                            const formats::WordFib& fib, WordTextCleaner& cleaner,
                                            const TextSink& sink) {
  if (fib.complex()) {
    if (stream.size() < formats::kWord6HeaderSize)
      return vemra::unexpected(corrupt(kHeaderDamaged));
    std::uint32_t fc_clx = *stream.u32(formats::kWord6ClxOffset);
    std::uint32_t lcb_clx = *stream.u32(formats::kWord6ClxOffset + 4);
    auto clx = stream.bytes(fc_clx, lcb_clx);
    if (!clx)
      return vemra::unexpected(corrupt(kTableDamaged));
    // Word 6 pieces are 8-bit at their plain file offset.
    return read_pieces(stream, *clx, cleaner, sink, [](const formats::ClxPiece& piece) {
      return std::pair<std::uint64_t, bool>{piece.fc, false};
    });
  }
  auto fc_min = formats::word_fc_min(stream);
  auto fc_mac = formats::word_fc_mac(stream);
  if (!fc_min || !fc_mac || stream.size() < 32)
    return vemra::unexpected(corrupt(kHeaderDamaged));
  std::uint64_t end = *fc_mac > *fc_min ? *fc_mac : *fc_min;
  if (stream.size() < end)
    return vemra::unexpected(corrupt(kCutShort));
  read_piece_text(stream, *fc_min, end - *fc_min, false, cleaner, sink);
  return {};
}

} // namespace

void WordTextCleaner::feed(char32_t c) {
  if (c == 0x13) {
    fields_.push_back('i');
    ++in_instruction_;
    return;
  }
  if (c == 0x14) {
    if (!fields_.empty() && fields_.back() == 'i') {
      fields_.back() = 'r';
      --in_instruction_;
    }
    return;
  }
  if (c == 0x15) {
    if (!fields_.empty()) {
      if (fields_.back() == 'i')
        --in_instruction_;
      fields_.pop_back();
    }
    return;
  }
  if (in_instruction_ > 0)
    return;
  switch (c) {
  case 0x07:
  case 0x09:
    out_.append(U'\t');
    return;
  case 0x0B:
  case 0x0C:
  case 0x0D:
  case 0x0E:
    out_.append(U'\n');
    return;
  case 0x1E:
    out_.append(U'-');
    return;
  case 0xA0:
    out_.append(U' ');
    return;
  default:
    if (c > 0x1F)
      out_.append(c);
    return;
  }
}

std::string clean_word_text(std::u32string_view chars) {
  TextSink sink = TextSink::verbatim();
  WordTextCleaner cleaner(sink);
  for (char32_t c : chars)
    cleaner.feed(c);
  return sink.take();
}

vemra::expected<std::string, ReadError> read_legacy_doc(const formats::CompoundFile& file,
                                                        std::size_t max_chars) {
  auto document = read_ole_stream(file, formats::kWordDocumentStream);
  if (!document)
    return vemra::unexpected(std::move(document).error());
  formats::ByteReader stream(document->bytes());
  auto fib = formats::read_word_fib(stream);
  if (!fib) {
    return vemra::unexpected(
        corrupt(fib.error() == formats::WordFibError::NotWord ? kNotWord : kHeaderDamaged));
  }
  if (fib->encrypted())
    return vemra::unexpected(ReadError::encrypted());
  TextSink sink(max_chars);
  WordTextCleaner cleaner(sink);
  auto read = fib->is_word97() ? word97_pieces(file, stream, *fib, cleaner, sink)
                               : word6_text(stream, *fib, cleaner, sink);
  if (!read)
    return vemra::unexpected(read.error());
  return sink.take();
}

} // namespace vemra::extract
