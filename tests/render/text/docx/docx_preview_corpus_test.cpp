// Replays the seed corpus of the .docx preview fuzz target (each finding of the fuzzer is kept
// there) through the same body, under the sanitizers of the normal suite.
#include <gtest/gtest.h>

#include "fuzz/docx_preview/docx_preview_body.h"
#include "support/corpus_replay.h"

namespace {

TEST(DocxPreviewCorpus, Replay) {
  vemra::test::replay_corpus("docx_preview", [](auto bytes) {
    vemra::fuzzing::docx_preview_one(bytes.data(), bytes.size());
  });
}

} // namespace
