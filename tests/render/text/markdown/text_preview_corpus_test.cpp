// Replays the seed corpus of the text preview fuzz target (each finding of the fuzzer is kept
// there) through the same body, under the sanitizers of the normal suite.
#include <gtest/gtest.h>

#include "fuzz/text_preview/text_preview_body.h"
#include "support/corpus_replay.h"

namespace {

TEST(TextPreviewCorpus, Replay) {
  vemra::test::replay_corpus("text_preview", [](auto bytes) {
    vemra::fuzzing::text_preview_one(bytes.data(), bytes.size());
  });
}

} // namespace
