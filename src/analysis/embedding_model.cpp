/*
 * Loads a model folder into a session and a tokenizer, and embeds text with the two. A text is
 * tokenized, run through the session, averaged over its real tokens and scaled to unit length.
 * Loading stops at the first part that fails, so an EmbeddingModel exists only with both parts in
 * place and the token limit set.
 */
#include "analysis/embedding_model.h"

#include <algorithm>
#include <cmath>

namespace vemra::analysis {

namespace {

constexpr std::string_view kLoadFailed = "Vemra could not load the language model: ";
constexpr std::string_view kWordListFailed =
    "Vemra could not load the language model's word list: ";

} // namespace

// The runtime comes in as a result that may itself be an error, which is passed on here with the
// same prefix as a failed session.
vemra::expected<std::unique_ptr<EmbeddingModel>, std::string>
load_model(const std::filesystem::path& folder,
           const vemra::expected<std::shared_ptr<const OrtRuntime>, std::string>& runtime) {
  if (!runtime)
    return vemra::unexpected(std::string(kLoadFailed) + runtime.error());
  auto session = OrtSession::create(*runtime, folder / "model.onnx", kIntraOpThreads);
  if (!session)
    return vemra::unexpected(std::string(kLoadFailed) + session.error());
  auto tokenizer = Tokenizer::from_file(folder / "tokenizer.json");
  if (!tokenizer)
    return vemra::unexpected(std::string(kWordListFailed) + tokenizer.error());
  if (auto truncation = tokenizer->set_truncation(kMaxTokens); !truncation)
    return vemra::unexpected(truncation.error());
  // Some exported models take this third input and others do not; embed supplies it only when the
  // session lists it.
  bool has_token_type_ids = false;
  for (const std::string& name : (*session)->input_names())
    has_token_type_ids = has_token_type_ids || name == "token_type_ids";
  return std::make_unique<EmbeddingModel>(std::move(*session), std::move(*tokenizer),
                                          has_token_type_ids);
}

vemra::expected<std::unique_ptr<EmbeddingModel>, std::string>
load_model(const std::filesystem::path& folder) {
  return load_model(folder, OrtRuntime::shared());
}

vemra::expected<std::vector<float>, std::string> EmbeddingModel::embed(std::string_view text) {
  auto encoding = tokenizer_.encode(text);
  if (!encoding)
    return vemra::unexpected(encoding.error());
  const std::size_t n = encoding->ids.size();
  std::vector<std::int64_t> ids(encoding->ids.begin(), encoding->ids.end());
  std::vector<std::int64_t> mask(encoding->attention_mask.begin(), encoding->attention_mask.end());
  std::vector<std::int64_t> type_ids(n, 0);

  // Taken after tokenizing, so callers on several threads queue only for the run and the
  // averaging.
  std::lock_guard lock(session_mutex_);
  std::vector<OrtInput> inputs = {{"input_ids", ids}, {"attention_mask", mask}};
  if (has_token_type_ids_)
    inputs.push_back({"token_type_ids", type_ids});
  auto output = session_->run(inputs);
  if (!output)
    return vemra::unexpected(output.error());
  const auto& dims = output->dims();
  if (dims.empty())
    return vemra::unexpected(std::string("the language model gave an empty answer"));
  // The last dimension is the width of one token's row. For 3 tokens of width 4 the answer needs
  // 12 values; the check divides instead of multiplying so that a huge width cannot overflow.
  const std::int64_t last = dims.back();
  const std::span<const float> values = output->data();
  // Nothing past the values the runtime holds is read: a short answer is an error.
  if (last <= 0 || static_cast<std::uint64_t>(last) > values.size() ||
      n > values.size() / static_cast<std::size_t>(last))
    return vemra::unexpected(std::string("the language model gave an answer of the wrong size"));
  const auto hidden = static_cast<std::size_t>(last);

  std::vector<float> sum(hidden, 0.0f);
  float count = 0.0f;
  for (std::size_t t = 0; t < n; ++t) {
    // Rows of masked tokens would pull the mean away from the text.
    if (mask[t] != 1)
      continue;
    const float* row = values.data() + t * hidden;
    for (std::size_t h = 0; h < hidden; ++h)
      sum[h] += row[h];
    count += 1.0f;
  }
  // Rows (3, 0) and (3, 8) sum to (6, 8), average to (3, 4) and end as (0.6, 0.8). With no real
  // token the divisor is 1 and the zero vector is returned rather than NaN.
  const float divisor = std::max(count, 1.0f);
  for (float& v : sum)
    v /= divisor;
  float squares = 0.0f;
  for (float v : sum)
    squares += v * v;
  if (squares > 0.0f) {
    const float length = std::sqrt(squares);
    for (float& v : sum)
      v /= length;
  }
  return sum;
}

} // namespace vemra::analysis
