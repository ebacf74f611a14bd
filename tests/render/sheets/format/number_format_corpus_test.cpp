// Replays the seed corpus of the number-format fuzz target (each finding of the fuzzer is kept
// there) through the same body, under the sanitizers of the normal suite.
#include <gtest/gtest.h>

#include "fuzz/number_format/number_format_body.h"
#include "support/corpus_replay.h"

namespace {

TEST(NumberFormatCorpus, Replay) {
  vemra::test::replay_corpus("number_format", [](auto bytes) {
    vemra::fuzzing::number_format_one(bytes.data(), bytes.size());
  });
}

} // namespace
