// Our reader of the model's "tokenizer.json" and the encoding of one text into token ids, for the
// one tokenizer kind the category model uses: added (special) tokens matched in the raw text, the
// "Precompiled" character-map normaliser (optionally in a sequence with plain replacements), the
// "Metaspace" pre-tokeniser, the Unigram model, and a template post-processor that puts the
// special tokens around the text. Padding is never applied; truncation keeps the first tokens.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.h"

namespace vemra::analysis {

struct Encoding {
  std::vector<std::uint32_t> ids;
  std::vector<std::uint32_t> attention_mask; // 1 for every real token
};

struct TokenizerParts;

class Tokenizer {
public:
  // The file's text is read whole; the error is a lower-case fragment.
  static vemra::expected<Tokenizer, std::string> from_file(const std::filesystem::path& path);
  static vemra::expected<Tokenizer, std::string> from_json(std::string_view json);

  Tokenizer(Tokenizer&&) noexcept;
  Tokenizer& operator=(Tokenizer&&) noexcept;
  ~Tokenizer();

  // Keeps at most `max_length` tokens, special tokens included, dropping them from the end of the
  // text (longest first, stride 0, direction right). Refused when the special tokens alone would
  // not fit.
  vemra::expected<void, std::string> set_truncation(std::size_t max_length);

  // The text's tokens with the special tokens added.
  vemra::expected<Encoding, std::string> encode(std::string_view text) const;

private:
  explicit Tokenizer(std::unique_ptr<TokenizerParts> parts);
  std::unique_ptr<TokenizerParts> parts_;
};

} // namespace vemra::analysis
