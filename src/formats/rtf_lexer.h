// The RTF tokenizer that text extraction and the RTF preview share: one forward pass over the
// bytes, giving groups, control words with their parameters, control symbols, hexadecimal bytes,
// runs of plain text and the raw data announced by \bin. What a token means is the caller's
// business; this file only cuts the bytes the way every RTF reader of the project reads them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace vemra::formats {

enum class RtfTokenKind {
  GroupStart,    // "{"
  GroupEnd,      // "}"
  ControlWord,   // a backslash, ASCII letters, an optional parameter (see `word`, `parameter`)
  ControlSymbol, // a backslash and one byte that is no letter and no apostrophe (see `symbol`)
  HexByte,       // \'hh with two characters that parse as a hexadecimal byte (see `byte`)
  Text,          // plain bytes up to the next backslash or brace; CR and LF are left out
  End,           // the input is used up (also after a trailing backslash or a cut \bin)
};

struct RtfToken {
  RtfTokenKind kind = RtfTokenKind::End;
  std::string_view word;                 // ControlWord: the letters
  std::optional<std::int64_t> parameter; // ControlWord: the number, when it parses
  std::uint8_t symbol = 0;               // ControlSymbol: the byte after the backslash
  std::uint8_t byte = 0;                 // HexByte: the value
  std::span<const std::uint8_t> text;    // Text: the bytes; ControlWord "bin": the data skipped
};

// How the lexer reads what RTF writers disagree on.
struct RtfLexerOptions {
  // \'+h is the byte h (text extraction reads it so); off, only two hexadecimal digits make a
  // byte and the preview reads \'+h as plain text.
  bool plus_sign_hex = true;
};

// Splits RTF bytes into tokens. The control word "bin" is followed by its raw data: the lexer
// takes the parameter's number of bytes (none when it is missing or negative) into the token's
// `text` and goes on after them; data that runs past the end ends the input.
class RtfLexer {
public:
  explicit RtfLexer(std::span<const std::uint8_t> data, RtfLexerOptions options = {})
      : data_(data), options_(options) {}

  RtfToken next();
  // Offset of the next byte to be read.
  std::size_t position() const { return pos_; }

private:
  RtfToken control();
  RtfToken control_word();
  RtfToken text();

  std::span<const std::uint8_t> data_;
  RtfLexerOptions options_;
  std::size_t pos_ = 0;
};

// The saved group states of an RTF reader. Files nest groups a few dozen levels deep; a hostile
// file can open millions, so only the first `capacity` levels keep a saved state. Deeper levels
// are counted: their "}" restores nothing, and the state they changed lasts until the innermost
// saved level closes. Files nested no deeper than `capacity` read exactly as with no cap.
template <class State> class RtfGroupStack {
public:
  explicit RtfGroupStack(std::size_t capacity) : capacity_(capacity) {}

  // Opens a group, saving `state` while there is room.
  void push(const State& state) {
    if (saved_.size() < capacity_) {
      saved_.push_back(state);
    } else {
      ++unsaved_;
    }
  }
  // Closes a group: the state to restore, or none for an unmatched "}" or an unsaved level.
  std::optional<State> pop() {
    if (unsaved_ > 0) {
      --unsaved_;
      return std::nullopt;
    }
    if (saved_.empty())
      return std::nullopt;
    State state = saved_.back();
    saved_.pop_back();
    return state;
  }
  // Number of groups open now.
  std::uint64_t depth() const { return saved_.size() + unsaved_; }

private:
  std::size_t capacity_;
  std::vector<State> saved_;
  std::uint64_t unsaved_ = 0;
};

} // namespace vemra::formats
