// Text of Word documents in compound files: Word 97-2003 through the piece table of the table
// stream, Word 6 and 95 through their own piece table or their single run of 8-bit text; field
// codes and control characters cleaned by `clean_word_text`.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "extract/doc_text.h"
#include "extract/text_sink.h"
#include "formats/cfb.h"

namespace vemra::extract {

// The document's whole character stream (main text, then footnotes, headers, comments and text
// boxes as the piece table orders them), cleaned. Pieces that overlap or repeat are read once
// per mention, as the piece table says, but only what `max_chars` can use is kept (TextSink).
vemra::expected<std::string, ReadError> read_legacy_doc(const formats::CompoundFile& file,
                                                        std::size_t max_chars = TextSink::kNoLimit);

// Field codes vanish and field results stay; cell marks and tabs become tabs, paragraph, line,
// page and section marks line feeds; other control characters are dropped. One character at a
// time, so that the text never has to be held whole before cleaning.
class WordTextCleaner {
public:
  explicit WordTextCleaner(TextSink& out) : out_(out) {}
  void feed(char32_t c);

private:
  TextSink& out_;
  std::string fields_; // one entry per open field: 'i' in its instruction, 'r' in its result
  std::size_t in_instruction_ = 0;
};

// The cleaning of a whole character list.
std::string clean_word_text(std::u32string_view chars);

} // namespace vemra::extract
