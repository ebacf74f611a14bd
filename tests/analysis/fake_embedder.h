// An embedder for tests of what surrounds the model: a fixed vector made from the text's bytes,
// every call recorded, and a chosen text (or every text) that fails.
#pragma once

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "analysis/embedding_model.h"

namespace vemra::test {

class FakeEmbedder : public analysis::Embedder {
public:
  static constexpr std::size_t kDims = 8;

  static std::vector<float> vector_of(std::string_view text) {
    std::vector<float> v(kDims, 0.0f);
    for (std::size_t i = 0; i < text.size(); ++i)
      v[i % kDims] += static_cast<float>(static_cast<unsigned char>(text[i])) / 100.0f;
    float squares = 0;
    for (float x : v)
      squares += x * x;
    if (squares > 0) {
      for (float& x : v)
        x /= std::sqrt(squares);
    }
    return v;
  }

  vemra::expected<std::vector<float>, std::string> embed(std::string_view text) override {
    calls.emplace_back(text);
    if (fail_all || (fail_on && *fail_on == text))
      return vemra::unexpected(std::string("the text could not be embedded"));
    return vector_of(text);
  }
  std::string model_id() const override { return "fake-model"; }

  std::vector<std::string> calls;
  std::optional<std::string> fail_on;
  bool fail_all = false;
};

} // namespace vemra::test
