// Word for Windows 2 text: pieces or fcMin..fcMac, fields, cells and paragraph marks.
#include "extract/word2_text.h"

#include <string>
#include <vector>

#include "base/deadline.h"
#include "base/utf8.h"
#include "extract/windows1252.h"
#include "formats/text_decoding.h"
#include "formats/word2_header.h"
#include "formats/word2_pieces.h"

namespace vemra::extract {

namespace {

constexpr std::string_view kHeaderDamaged = "the Word document header is damaged";

// Field codes, cells and paragraph marks of the gathered bytes, into text.
std::string word2_bytes_text(const std::string& bytes) {
  std::string text;
  std::vector<bool> fields; // open fields, true while in the instruction part
  std::size_t in_instruction = 0;
  DeadlinePoll deadline;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (deadline.passed())
      break;
    auto b = static_cast<std::uint8_t>(bytes[i]);
    if (b == 0x13) {
      fields.push_back(true);
      ++in_instruction;
      continue;
    }
    if (b == 0x14) {
      if (!fields.empty() && fields.back()) {
        fields.back() = false;
        --in_instruction;
      }
      continue;
    }
    if (b == 0x15) {
      if (!fields.empty()) {
        if (fields.back())
          --in_instruction;
        fields.pop_back();
      }
      continue;
    }
    if (in_instruction > 0)
      continue;
    if (b == 0x0B || b == 0x0C) {
      text += '\n';
    } else if (b == 0x0D) {
      std::size_t next = i + 1;
      if (next < bytes.size() && bytes[next] == 0x0A) {
        i = next;
        ++next;
      }
      if (next < bytes.size() && bytes[next] == 0x07) {
        i = next;
        if (!text.empty() && text.back() == '\t') {
          text.back() = '\n';
        } else if (!text.empty() && text.back() == '\n') {
          text += '\n';
        } else {
          text += '\t';
        }
      } else {
        text += '\n';
      }
    } else if (b == 0x09 || b >= 0x20) {
      vemra::append_utf8(text, windows1252_char(b));
    }
  }
  return text;
}

} // namespace

ReadResult read_word2(FileBytes content, std::size_t max_chars) {
  formats::ByteReader file(content);
  auto flags = formats::word2_flags(file);
  if (!flags)
    return vemra::unexpected(ReadError::corrupt(std::string(kHeaderDamaged)));
  if (*flags & formats::kWord2FlagEncrypted)
    return vemra::unexpected(ReadError::encrypted());
  auto header = formats::read_word2_header(file);
  if (!header)
    return vemra::unexpected(ReadError::corrupt(std::string(kHeaderDamaged)));

  auto pieces = formats::word2_text_pieces(file, *header);
  if (!pieces)
    return vemra::unexpected(ReadError::corrupt(std::string(kHeaderDamaged)));

  std::string bytes;
  for (const formats::Word2Piece& piece : *pieces) {
    std::uint64_t left = kWord2MaxTextBytes - bytes.size();
    if (left == 0)
      break;
    auto run = file.bytes(piece.fc, piece.length < left ? piece.length : left);
    if (!run)
      continue;
    bytes.append(reinterpret_cast<const char*>(run->data()), run->size());
  }
  TextSink sink(max_chars);
  sink.append(word2_bytes_text(bytes));
  DocText result;
  result.text = sink.take();
  return result;
}

} // namespace vemra::extract
