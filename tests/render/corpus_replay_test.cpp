// Replays the fuzz targets' seed corpora of the package containers and the XML helpers (each
// finding of a fuzzer is kept there) through the same code the targets run.
#include <gtest/gtest.h>

#include "fuzz/cfb/cfb_body.h"
#include "fuzz/xml/xml_body.h"
#include "fuzz/zip/zip_body.h"
#include "support/corpus_replay.h"

namespace {

using vemra::test::replay_corpus;

TEST(CorpusReplay, CompoundFiles) {
  replay_corpus("cfb", [](auto bytes) { vemra::fuzz::exercise_cfb(bytes.data(), bytes.size()); });
}

TEST(CorpusReplay, ZipArchives) {
  replay_corpus("zip", [](auto bytes) { vemra::fuzz::exercise_zip(bytes.data(), bytes.size()); });
}

TEST(CorpusReplay, XmlParts) {
  replay_corpus("xml", [](auto bytes) { vemra::fuzz::exercise_xml(bytes.data(), bytes.size()); });
}

} // namespace
