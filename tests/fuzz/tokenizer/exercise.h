// What the tokenizer fuzz target does with one input, shared with the corpus replay in the
// analysis suite: the input is read as a word list (and, when it is one, encodes a few texts), and
// the tiny committed word list encodes the input as text. Nothing may crash or hang; a refusal is
// a fine answer.
#pragma once

#include <optional>
#include <string_view>

#include "analysis/tokenizer.h"

namespace vemra::test {

inline void exercise_tokenizer(std::string_view input, const analysis::Tokenizer* tiny) {
  if (auto own = analysis::Tokenizer::from_json(input)) {
    (void)own->set_truncation(256);
    for (std::string_view text : {std::string_view("ab the cats"), std::string_view(""),
                                  std::string_view("\xEF\xAC\x81 e\xCC\x81 <s>")})
      (void)own->encode(text);
  }
  if (tiny != nullptr)
    (void)tiny->encode(input);
}

} // namespace vemra::test
