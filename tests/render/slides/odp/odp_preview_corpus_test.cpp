// Replays the seed corpus of the OpenDocument presentation fuzz target (each finding of the
// fuzzer is kept there) through the same body, under the sanitizers of the normal suite.
#include <gtest/gtest.h>

#include "fuzz/odp_preview/odp_preview_body.h"
#include "support/corpus_replay.h"

namespace {

TEST(OdpPreviewCorpus, Replay) {
  vemra::test::replay_corpus("odp_preview", [](auto bytes) {
    vemra::fuzzing::odp_preview_one(bytes.data(), bytes.size());
  });
}

} // namespace
