// Replays the EMF and WMF fuzz targets' seed corpora (each finding of a fuzzer is kept there)
// through the same code the targets run, under the sanitizers of the normal suite: every output
// must be a well-formed SVG document, and some seeds must give a picture.
#include <gtest/gtest.h>

#include <cstddef>

#include "fuzz/emf/emf_entry.h"
#include "fuzz/wmf/wmf_entry.h"
#include "support/corpus_replay.h"

namespace {

template <class Run> std::size_t pictures_of(const char* target, Run run) {
  std::size_t pictures = 0;
  vemra::test::replay_corpus(target, [&](auto bytes) {
    if (run(bytes.data(), bytes.size()))
      ++pictures;
  });
  return pictures;
}

TEST(MetafileCorpusReplay, Emf) {
  EXPECT_GT(pictures_of("emf", vemra::fuzzing::emf_one), 0u);
}

TEST(MetafileCorpusReplay, Wmf) {
  EXPECT_GT(pictures_of("wmf", vemra::fuzzing::wmf_one), 0u);
}

} // namespace
