// Replays the seed corpora of the .xls and .ods preview fuzz targets (each finding of the fuzzers
// is kept there) through the same bodies, under the sanitizers of the normal suite.
#include <gtest/gtest.h>

#include "fuzz/ods_preview/ods_preview_body.h"
#include "fuzz/xls_preview/xls_preview_body.h"
#include "support/corpus_replay.h"

namespace {

TEST(XlsPreviewCorpus, Replay) {
  vemra::test::replay_corpus("xls_preview", [](auto bytes) {
    vemra::fuzzing::xls_preview_one(bytes.data(), bytes.size());
  });
}

TEST(OdsPreviewCorpus, Replay) {
  vemra::test::replay_corpus("ods_preview", [](auto bytes) {
    vemra::fuzzing::ods_preview_one(bytes.data(), bytes.size());
  });
}

} // namespace
