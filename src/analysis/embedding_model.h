// The embedding run: the verified model files loaded into an inference session and our tokenizer,
// and `embed`, which turns one text into the mean of the model's token outputs over the real
// tokens, scaled to unit length, so that the cosine of two vectors is their dot product.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/onnx_runtime.h"
#include "analysis/tokenizer.h"
#include "base/expected.h"

namespace vemra::analysis {

// What embeds text for the prototypes and the tagging pass.
class Embedder {
public:
  virtual ~Embedder() = default;
  // A unit-length vector (or the zero vector), or a lower-case error fragment.
  virtual vemra::expected<std::vector<float>, std::string> embed(std::string_view text) = 0;
  // The key under which this model's vectors are cached.
  virtual std::string model_id() const = 0;
};

inline constexpr std::string_view kModelId = "paraphrase-multilingual-MiniLM-L12-v2-int8";
// Tokens given to the model at most, special tokens included.
inline constexpr std::size_t kMaxTokens = 256;
// Threads the runtime uses inside one run.
inline constexpr int kIntraOpThreads = 2;

class EmbeddingModel : public Embedder {
public:
  EmbeddingModel(std::unique_ptr<OrtSession> session, Tokenizer tokenizer, bool has_token_type_ids)
      : session_(std::move(session)), tokenizer_(std::move(tokenizer)),
        has_token_type_ids_(has_token_type_ids) {}

  vemra::expected<std::vector<float>, std::string> embed(std::string_view text) override;
  std::string model_id() const override { return std::string(kModelId); }

  bool has_token_type_ids() const { return has_token_type_ids_; }

private:
  std::mutex session_mutex_; // held from the tensors to the finished vector
  std::unique_ptr<OrtSession> session_;
  Tokenizer tokenizer_;
  bool has_token_type_ids_;
};

// Loads "model.onnx" and "tokenizer.json" from the folder. The errors are whole sentences.
vemra::expected<std::unique_ptr<EmbeddingModel>, std::string>
load_model(const std::filesystem::path& folder);
// The same with a chosen runtime (tests load it from a path of their own).
vemra::expected<std::unique_ptr<EmbeddingModel>, std::string>
load_model(const std::filesystem::path& folder,
           const vemra::expected<std::shared_ptr<const OrtRuntime>, std::string>& runtime);

} // namespace vemra::analysis
