// Where a reader puts the text it finds. The finishing step trims the text and keeps at most
// `max_chars` characters of it; the sink keeps exactly what that step can use, so a small file
// whose text would multiply (one huge shared string in a million cells, Word pieces that overlap)
// never holds more than the limit in memory, and the finished result is the same as with the
// whole text: leading white space is dropped, then `max_chars` characters are kept, then the
// first character after them that is not white space (so trimming still sees that the kept text
// does not end the document).
#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

namespace vemra::extract {

class TextSink {
public:
  static constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

  explicit TextSink(std::size_t max_chars = kNoLimit) : max_chars_(max_chars) {}

  // A sink that keeps everything, leading white space included (for helpers whose own result
  // is the whole text).
  static TextSink verbatim() {
    TextSink sink;
    sink.leading_ = false;
    return sink;
  }

  // Appends UTF-8 text.
  void append(std::string_view text);
  // Appends one character (a Unicode scalar value).
  void append(char32_t c);

  // True once nothing that follows can change the finished text; readers may stop producing
  // text then (but still read what their counts and errors depend on).
  bool done() const { return done_; }
  // The kept text so far.
  const std::string& text() const { return text_; }
  std::string take() { return std::move(text_); }

private:
  std::size_t max_chars_;
  std::size_t chars_ = 0;
  bool leading_ = true;
  bool done_ = false;
  std::string text_;
};

} // namespace vemra::extract
