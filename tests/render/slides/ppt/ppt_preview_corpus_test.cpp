// Replays the seed corpus of the .ppt preview fuzz target (each finding of the fuzzer is kept
// there) through the same body, under the sanitizers of the normal suite.
#include <gtest/gtest.h>

#include "fuzz/ppt_preview/ppt_preview_body.h"
#include "support/corpus_replay.h"

namespace {

TEST(PptPreviewCorpus, Replay) {
  vemra::test::replay_corpus("ppt_preview", [](auto bytes) {
    vemra::fuzzing::ppt_preview_one(bytes.data(), bytes.size());
  });
}

} // namespace
