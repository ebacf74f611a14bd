// Replays the seed corpus of the dispatch fuzz target (tests/fuzz/extract_dispatch/corpus), so
// that every input a fuzzer ever kept runs through sniffing, the readers and the finishing step.
#include <gtest/gtest.h>

#include "fuzz/extract_dispatch/extract_dispatch_body.h"
#include "support/corpus_replay.h"

namespace vemra::extract {
namespace {

TEST(DispatchCorpus, EveryInputFinishesWellFormed) {
  test::replay_corpus("extract_dispatch",
                      [](auto input) { EXPECT_TRUE(fuzz::dispatch_and_finish(input)); });
}

} // namespace
} // namespace vemra::extract
