// Replays the seed corpora of the RTF and Word for Windows 2 preview fuzz targets (each finding
// of the fuzzers is kept there) through the same bodies, under the sanitizers of the normal suite.
#include <gtest/gtest.h>

#include "fuzz/rtf_preview/rtf_preview_body.h"
#include "fuzz/word2_preview/word2_preview_body.h"
#include "support/corpus_replay.h"

namespace {

TEST(RtfPreviewCorpus, Replay) {
  vemra::test::replay_corpus("rtf_preview", [](auto bytes) {
    vemra::fuzzing::rtf_preview_one(bytes.data(), bytes.size());
  });
}

TEST(Word2PreviewCorpus, Replay) {
  vemra::test::replay_corpus("word2_preview", [](auto bytes) {
    vemra::fuzzing::word2_preview_one(bytes.data(), bytes.size());
  });
}

} // namespace
