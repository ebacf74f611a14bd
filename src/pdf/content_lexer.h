// The tokenizer of PDF content streams (and of ToUnicode CMaps, which share their syntax): bytes
// in, operators with their operands out. It never fails; malformed input only ends the list early.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/deadline.h"
#include "pdf/operand.h"

namespace vemra::pdf {

// Limits of the tokenizer, chosen so that no input can grow its memory or recursion unboundedly.
inline constexpr std::size_t kMaxPendingOperands = 100'000; // the 100,001st clears the stack
inline constexpr int kMaxNestingDepth = 15;                 // "[" / "<<" accepted at depth 0..15
inline constexpr std::size_t kMaxDictEntries = 1'000;       // entries kept per dictionary

enum class TokenKind { Operand, Keyword, ArrayEnd, DictEnd, End };

struct Token {
  TokenKind kind = TokenKind::End;
  Operand operand;     // for TokenKind::Operand
  std::string keyword; // for TokenKind::Keyword, as UTF-8
};

class ContentLexer {
public:
  explicit ContentLexer(std::string_view data) : data_(data) {}

  // Reads one token at the cursor; `depth` counts the enclosing arrays and dictionaries.
  Token next_token(int depth);

  // Reads up to the next operator (inline images are skipped) into `out`, reusing its storage.
  // Returns false at the end of the data or where the input stops being readable.
  bool next_operation(Operation& out);

  std::size_t position() const { return pos_; }

private:
  void skip_white_space_and_comments();
  bool read_literal_string(std::string& out);
  bool read_hex_string(std::string& out);
  std::string read_name();
  Token read_array(int depth);
  Token read_dict(int depth);
  Token read_regular();
  bool skip_inline_image();

  std::string_view data_;
  std::size_t pos_ = 0;
  std::vector<Operand> pending_;
  bool done_ = false;
  DeadlinePoll poll_{1024}; // an abandoned reader stops tokenizing soon after its deadline
};

// The operations of `data`, at most `max_ops` of them.
std::vector<Operation> tokenize_content(std::string_view data, std::size_t max_ops);

} // namespace vemra::pdf
