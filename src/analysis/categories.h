// The nine automatic categories with their example sentences, the preparation of a document's
// text for the model, the prototypes (one normalised sum of example embeddings per category) and
// the scoring that keeps every category at least 0.4 similar and within 0.15 of the best.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/embedding_model.h"
#include "base/expected.h"

namespace vemra::analysis {

struct Category {
  std::string_view key;   // stored as the category and sent as its id
  std::string_view label; // shown to the user
  std::array<std::string_view, 4> examples;
};

// The table, in the order of prototypes, tie-breaks and every list sent to the front end.
extern const std::array<Category, 9> kCategories;

// Characters of a document given to the model at most.
inline constexpr std::size_t kMaxModelChars = 2000;
// The lowest similarity a category is kept at, and how far below the best one it may lie.
inline constexpr float kMinScore = 0.4f;
inline constexpr float kBestMargin = 0.15f;

struct Prototype {
  std::vector<float> vector;
  std::string_view key;
};

struct CategoryScore {
  std::string key;
  float score = 0;

  friend bool operator==(const CategoryScore&, const CategoryScore&) = default;
};

// The trimmed text cut to its first 2000 characters, or none when it holds no letter or digit.
std::optional<std::string> text_for_model(std::string_view text);

// One prototype per category in table order; the first embedding error ends the build.
vemra::expected<std::vector<Prototype>, std::string> category_prototypes(Embedder& embedder);

// The categories kept for a document vector, best first (0 to 9 rows).
std::vector<CategoryScore> score_categories(std::span<const float> vector,
                                            std::span<const Prototype> prototypes);

// The label of the category with exactly this key.
std::optional<std::string_view> category_label(std::string_view key);

} // namespace vemra::analysis
