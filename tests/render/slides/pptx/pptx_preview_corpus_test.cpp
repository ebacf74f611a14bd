// Replays the seed corpus of the .pptx preview fuzz target (each finding of the fuzzer is kept
// there) through the same body, under the sanitizers of the normal suite.
#include <gtest/gtest.h>

#include "fuzz/pptx_preview/pptx_preview_body.h"
#include "support/corpus_replay.h"

namespace {

TEST(PptxPreviewCorpus, Replay) {
  vemra::test::replay_corpus("pptx_preview", [](auto bytes) {
    vemra::fuzzing::pptx_preview_one(bytes.data(), bytes.size());
  });
}

} // namespace
