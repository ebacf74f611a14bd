// The embedding run through the real ONNX Runtime 1.22.0 on the committed tiny models, whose output
// is each token's row of a small table (make_models.py): the pooled vectors can be worked out by
// hand. Also the runtime's version check and the load failures.
#include "analysis/embedding_model.h"

#include <gtest/gtest.h>

#include <cmath>

#include "analysis/https_server.h"
#include "index/temp_folder.h"

namespace vemra::analysis {
namespace {

namespace fs = std::filesystem;

// The tiny models' table, as make_models.py writes it.
std::vector<float> row(std::uint32_t i) {
  // Row 0 is (1, -1, 0.5, 0), row 2 is (3, 1, 0.5, 0) and row 7 is (8, 0, 0.5, -1).
  return {static_cast<float>(i) + 1.0f, static_cast<float>(i % 3) - 1.0f, 0.5f,
          -static_cast<float>(i % 2)};
}

// Mean of the ids' rows, scaled to unit length.
std::vector<float> expected_vector(const std::vector<std::uint32_t>& ids) {
  // For the ids 0, 7, 2 the sum is (12, 0, 1.5, -1), the mean (4, 0, 0.5, -0.333) and the unit
  // vector about (0.989, 0, 0.124, -0.082). The list must not be empty, since the mean divides by
  // its size.
  std::vector<float> sum(4, 0.0f);
  for (std::uint32_t id : ids) {
    auto r = row(id);
    for (int h = 0; h < 4; ++h)
      sum[h] += r[h];
  }
  // The squares are summed after the division by the count, and the scaling needs its own loop
  // because the length is known only once all four are in.
  float squares = 0;
  for (float& v : sum) {
    v /= static_cast<float>(ids.size());
    squares += v * v;
  }
  for (float& v : sum)
    v /= std::sqrt(squares);
  return sum;
}

// Returns void because ASSERT needs it. A size mismatch ends only this helper, not the calling
// test, but still marks the test as failed.
void expect_near(const std::vector<float>& got, const std::vector<float>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i)
    EXPECT_NEAR(got[i], want[i], 1e-5) << "element " << i;
}

// A model folder holding one of the tiny models as "model.onnx" and the tiny word list.
class ModelFolder {
public:
  // An empty model name leaves "model.onnx" out, and with_tokenizer set to false leaves out the
  // word list, so that each load failure can be set up alone.
  explicit ModelFolder(const std::string& model, bool with_tokenizer = true) {
    if (!model.empty())
      fs::copy_file(test::analysis_fixture(model), dir_ / "model.onnx");
    if (with_tokenizer)
      fs::copy_file(test::analysis_fixture("tokenizer.json"), dir_ / "tokenizer.json");
  }
  const fs::path& path() const { return dir_.path(); }

private:
  test::TempFolder dir_;
};

std::unique_ptr<EmbeddingModel> load(const ModelFolder& folder) {
  auto model = load_model(folder.path());
  // ASSERT cannot be used in a function that returns a value, so a failed load throws; GoogleTest
  // reports the exception as a failure of that test.
  if (!model)
    throw std::runtime_error(model.error());
  return std::move(*model);
}

TEST(OrtRuntime, TheSharedRuntimeIsTheExpectedVersion) {
  auto runtime = OrtRuntime::shared();
  ASSERT_TRUE(runtime.has_value()) << runtime.error();
  EXPECT_EQ((*runtime)->version(), "1.22.0");
}

TEST(OrtRuntime, AnotherVersionIsRefused) {
  auto runtime = OrtRuntime::load(VEMRA_FAKE_RUNTIME);
  ASSERT_FALSE(runtime.has_value());
  EXPECT_EQ(runtime.error(), "the runtime library is version 1.21.0, but Vemra needs 1.22.0");

  ModelFolder folder("tiny.onnx");
  // The folder itself is complete and the failed runtime is passed in as it is, so the load can
  // fail only because of the runtime, whose message must be carried into the model's error.
  auto model = load_model(folder.path(), runtime);
  ASSERT_FALSE(model.has_value());
  EXPECT_EQ(model.error(), "Vemra could not load the language model: the runtime library is "
                           "version 1.21.0, but Vemra needs 1.22.0");
}

TEST(OrtRuntime, ALibraryThatIsNotThereIsRefused) {
  auto runtime = OrtRuntime::load("/nonexistent/libonnxruntime.so.1");
  ASSERT_FALSE(runtime.has_value());
  // Only the start is compared: what follows is the reason for the failed open, which may differ
  // between systems.
  EXPECT_TRUE(runtime.error().starts_with("the runtime library /nonexistent/libonnxruntime.so.1 "
                                          "could not be opened"));
}

TEST(EmbeddingModel, PoolsTheTokensRowsIntoAUnitVector) {
  ModelFolder folder("tiny.onnx");
  auto model = load(folder);
  EXPECT_FALSE(model->has_token_type_ids());
  EXPECT_EQ(model->model_id(), "paraphrase-multilingual-MiniLM-L12-v2-int8");
  // Each list starts with id 0 and ends with id 2, which the tokenizer puts around the text. Empty
  // text therefore still has two rows to average, and the mean never divides by zero. "the cats"
  // becomes three ids between them, so words and tokens do not match one to one.
  struct Case {
    const char* text;
    std::vector<std::uint32_t> ids;
  } cases[] = {
      {"ab", {0, 7, 2}},
      {"the cats", {0, 12, 13, 14, 2}},
      {"", {0, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto vector = model->embed(c.text);
    ASSERT_TRUE(vector.has_value()) << vector.error();
    expect_near(*vector, expected_vector(c.ids));
    // Checks the length directly, without relying on the helper's own scaling.
    float squares = 0;
    for (float v : *vector)
      squares += v * v;
    EXPECT_NEAR(squares, 1.0f, 1e-6);
  }
}

TEST(EmbeddingModel, AModelWithTokenTypesGetsZeros) {
  ModelFolder folder("tiny_token_types.onnx");
  auto model = load(folder);
  EXPECT_TRUE(model->has_token_type_ids());
  // The same text and ids as in the model without token types, so the expected vector is the same
  // as there.
  auto vector = model->embed("ab");
  ASSERT_TRUE(vector.has_value()) << vector.error();
  // Type 1 would have added 100 to every value.
  expect_near(*vector, expected_vector({0, 7, 2}));
}

TEST(EmbeddingModel, OnlyTheFirst256TokensCount) {
  ModelFolder folder("tiny.onnx");
  auto model = load(folder);
  std::string text;
  // 254 words plus the ids at the start and end make exactly 256 tokens, the most that fit.
  for (int i = 0; i < 254; ++i)
    text += "a ";
  auto cut = model->embed(text);
  auto longer = model->embed(text + std::string(500, 'b'));
  ASSERT_TRUE(cut.has_value());
  ASSERT_TRUE(longer.has_value());
  // Exact equality is meant: the extra text must be cut before the model runs, so both runs get
  // the same ids.
  EXPECT_EQ(*cut, *longer);
  std::vector<std::uint32_t> ids = {0};
  // Each "a" is id 5. The closing 2 is expected as well, so cutting must drop text tokens and keep
  // the end id.
  ids.insert(ids.end(), 254, 5);
  ids.push_back(2);
  expect_near(*cut, expected_vector(ids));
}

// The pinned model always answers [1, n, hidden]; a shorter answer must fail, not be read past.
TEST(EmbeddingModel, AnAnswerShorterThanTheTokensFails) {
  ModelFolder folder("tiny_short.onnx");
  auto model = load(folder);
  // Five tokens go in, and the model answers for fewer.
  auto vector = model->embed("the cats");
  ASSERT_FALSE(vector.has_value());
  EXPECT_EQ(vector.error(), "the language model gave an answer of the wrong size");
  // The model stays usable.
  EXPECT_FALSE(model->embed("ab").has_value());
}

TEST(EmbeddingModel, LoadFailuresNameWhatCouldNotBeLoaded) {
  // The model file is present, so only the missing word list can cause this failure, which has its
  // own message.
  ModelFolder no_tokenizer("tiny.onnx", false);
  auto a = load_model(no_tokenizer.path());
  ASSERT_FALSE(a.has_value());
  EXPECT_TRUE(a.error().starts_with("Vemra could not load the language model's word list: "))
      << a.error();

  // The reverse case: the word list is there and the model file is not.
  ModelFolder no_model("");
  auto b = load_model(no_model.path());
  ASSERT_FALSE(b.has_value());
  EXPECT_TRUE(b.error().starts_with("Vemra could not load the language model: ")) << b.error();

  ModelFolder damaged("");
  // The temporary stream is closed at the end of this statement, so the bytes are on disk before
  // the load reads them.
  std::ofstream(damaged.path() / "model.onnx") << "not a model";
  auto c = load_model(damaged.path());
  ASSERT_FALSE(c.has_value());
  EXPECT_TRUE(c.error().starts_with("Vemra could not load the language model: ")) << c.error();
}

} // namespace
} // namespace vemra::analysis
