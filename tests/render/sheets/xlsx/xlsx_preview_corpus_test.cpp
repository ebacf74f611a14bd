// Replays the seed corpus of the .xlsx preview fuzz target (each finding of the fuzzer is kept
// there) through the same body, under the sanitizers of the normal suite.
#include <gtest/gtest.h>

#include "fuzz/xlsx_preview/xlsx_preview_body.h"
#include "support/corpus_replay.h"

namespace {

TEST(XlsxPreviewCorpus, Replay) {
  vemra::test::replay_corpus("xlsx_preview", [](auto bytes) {
    vemra::fuzzing::xlsx_preview_one(bytes.data(), bytes.size());
  });
}

} // namespace
