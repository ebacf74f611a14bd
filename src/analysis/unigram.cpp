#include "analysis/unigram.h"

#include <algorithm>
#include <limits>

namespace vemra::analysis {

namespace {

// The byte length of the character starting with `lead`; a stray byte counts as one character.
std::size_t char_bytes(unsigned char lead) {
  if (lead < 0xC0)
    return 1;
  if (lead < 0xE0)
    return 2;
  if (lead < 0xF0)
    return 3;
  return lead < 0xF8 ? 4 : 1;
}

std::size_t count_chars(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t at = 0; at < text.size(); ++n)
    at += char_bytes(static_cast<unsigned char>(text[at]));
  return n;
}

} // namespace

vemra::expected<Unigram, std::string> Unigram::make(std::vector<UnigramPiece> pieces,
                                                    std::optional<std::uint32_t> unk_id) {
  if (pieces.empty())
    return vemra::unexpected(std::string("the word list has no pieces"));
  if (pieces.size() > std::numeric_limits<std::uint32_t>::max())
    return vemra::unexpected(std::string("the word list has too many pieces"));
  if (unk_id && *unk_id >= pieces.size())
    return vemra::unexpected(std::string("the word list's unknown piece is not in it"));
  Unigram model;
  model.pieces_ = std::move(pieces);
  model.unk_id_ = unk_id;
  double min_score = std::numeric_limits<double>::infinity();
  for (std::size_t id = 0; id < model.pieces_.size(); ++id) {
    const UnigramPiece& piece = model.pieces_[id];
    min_score = std::min(min_score, piece.score);
    if (piece.text.empty())
      continue;
    // The first piece of a text keeps it, as a lookup by text finds the first.
    model.index_.emplace(piece.text, static_cast<std::uint32_t>(id));
    model.max_piece_chars_ =
        std::max(model.max_piece_chars_, std::min(count_chars(piece.text), kMaxPieceChars));
  }
  model.unk_score_ = min_score - kUnknownPenalty;
  return model;
}

vemra::expected<void, std::string> Unigram::encode_word(std::string_view word,
                                                        std::vector<std::uint32_t>& ids) const {
  if (word.empty())
    return {};
  std::vector<std::size_t> starts; // byte offset of each character, then the end
  for (std::size_t at = 0; at < word.size();) {
    starts.push_back(at);
    at = std::min(word.size(), at + char_bytes(static_cast<unsigned char>(word[at])));
  }
  starts.push_back(word.size());
  const std::size_t n = starts.size() - 1;

  // best[e]: the highest score of a segmentation of the first e characters; ties keep the path
  // found first, which is the one whose last piece starts earliest.
  constexpr double kUnreached = -std::numeric_limits<double>::infinity();
  struct Step {
    double score = kUnreached;
    std::size_t from = 0;
    std::uint32_t id = 0;
    bool unknown = false;
    bool reached = false;
  };
  std::vector<Step> best(n + 1);
  best[0].score = 0;
  best[0].reached = true;
  for (std::size_t i = 0; i < n; ++i) {
    if (!best[i].reached)
      continue;
    bool single = false;
    const std::size_t longest = std::min(max_piece_chars_, n - i);
    for (std::size_t length = 1; length <= longest; ++length) {
      const std::string_view text = word.substr(starts[i], starts[i + length] - starts[i]);
      auto found = index_.find(text);
      if (found == index_.end())
        continue;
      if (length == 1)
        single = true;
      const double score = best[i].score + pieces_[found->second].score;
      Step& next = best[i + length];
      if (!next.reached || score > next.score)
        next = Step{score, i, found->second, false, true};
    }
    if (!single) {
      if (!unk_id_)
        return vemra::unexpected(
            std::string("the text holds a character that the word list cannot encode"));
      const double score = best[i].score + unk_score_;
      Step& next = best[i + 1];
      if (!next.reached || score > next.score)
        next = Step{score, i, *unk_id_, true, true};
    }
  }
  std::vector<Step> path;
  for (std::size_t at = n; at > 0; at = best[at].from)
    path.push_back(best[at]);
  bool last_unknown = false;
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    if (it->unknown && last_unknown)
      continue; // runs of unknown characters become one unknown piece
    ids.push_back(it->id);
    last_unknown = it->unknown;
  }
  return {};
}

} // namespace vemra::analysis
