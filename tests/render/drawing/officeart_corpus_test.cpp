// Replays the OfficeArt fuzz target's seed corpus (each finding of a fuzzer is kept there)
// through the same code the target runs, under the sanitizers of the normal suite: every picture
// must be of a type the page embeds, and the seeds must give pictures.
#include <gtest/gtest.h>

#include "fuzz/officeart/officeart_entry.h"
#include "support/corpus_replay.h"

namespace {

TEST(OfficeArtCorpusReplay, EverySeed) {
  std::size_t pictures = 0;
  vemra::test::replay_corpus("officeart", [&](auto bytes) {
    pictures += vemra::fuzzing::officeart_one(bytes.data(), bytes.size());
  });
  EXPECT_GT(pictures, 10u);
}

} // namespace
