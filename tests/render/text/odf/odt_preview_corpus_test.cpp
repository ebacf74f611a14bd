// Replays the seed corpus of the OpenDocument preview fuzz target (each finding of the fuzzer is
// kept there) through the same body, under the sanitizers of the normal suite.
#include <gtest/gtest.h>

#include "fuzz/odt_preview/odt_preview_body.h"
#include "support/corpus_replay.h"

namespace {

TEST(OdtPreviewCorpus, Replay) {
  vemra::test::replay_corpus("odt_preview", [](auto bytes) {
    vemra::fuzzing::odt_preview_one(bytes.data(), bytes.size());
  });
}

} // namespace
