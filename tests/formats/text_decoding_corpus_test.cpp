// Replays the seed corpus of the text-decoding fuzz target (tests/fuzz/text_decoding/corpus),
// so that every input a fuzzer ever kept is decoded by the normal suite too.
#include <gtest/gtest.h>

#include "fuzz/text_decoding/text_decoding_body.h"
#include "support/corpus_replay.h"

namespace vemra::formats {
namespace {

TEST(TextDecodingCorpus, EveryInputDecodesToWellFormedText) {
  test::replay_corpus("text_decoding",
                      [](auto input) { EXPECT_TRUE(fuzz::decode_every_way(input)); });
}

} // namespace
} // namespace vemra::formats
