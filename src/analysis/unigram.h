// The tokenizer's Unigram model: a vocabulary of pieces with log-probability scores, and the
// Viterbi segmentation of one pre-tokenised word into the pieces of the highest total score.
// Characters that no piece covers become the unknown piece; runs of them are fused into one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/expected.h"

namespace vemra::analysis {

struct UnigramPiece {
  std::string text;
  double score = 0;
};

class Unigram {
public:
  // Pieces longer than this many characters are never looked for.
  static constexpr std::size_t kMaxPieceChars = 256;
  // The unknown piece scores this much below the lowest piece, as the format does.
  static constexpr double kUnknownPenalty = 10.0;

  static vemra::expected<Unigram, std::string> make(std::vector<UnigramPiece> pieces,
                                                    std::optional<std::uint32_t> unk_id);

  // Appends the ids of the word's pieces.
  vemra::expected<void, std::string> encode_word(std::string_view word,
                                                 std::vector<std::uint32_t>& ids) const;

  std::size_t size() const { return pieces_.size(); }

private:
  std::vector<UnigramPiece> pieces_;
  std::unordered_map<std::string_view, std::uint32_t> index_; // views into pieces_
  std::optional<std::uint32_t> unk_id_;
  double unk_score_ = 0;
  std::size_t max_piece_chars_ = 0;
};

} // namespace vemra::analysis
