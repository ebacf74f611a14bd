// Replays the seed corpus of the .doc preview fuzz target (each finding of the fuzzer is kept
// there) through the same body, under the sanitizers of the normal suite.
#include <gtest/gtest.h>

#include "fuzz/doc_preview/doc_preview_body.h"
#include "support/corpus_replay.h"

namespace {

TEST(DocPreviewCorpus, Replay) {
  vemra::test::replay_corpus("doc_preview", [](auto bytes) {
    vemra::fuzzing::doc_preview_one(bytes.data(), bytes.size());
  });
}

} // namespace
