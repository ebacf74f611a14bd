// Replays the seed corpora of the Office, OpenDocument and RTF fuzz targets (and every input a
// fuzzer once failed on, which is kept there) through the same entries the targets call.
#include <gtest/gtest.h>

#include "fuzz/biff/biff_entry.h"
#include "fuzz/odf/odf_entry.h"
#include "fuzz/ppt/ppt_entry.h"
#include "fuzz/rtf/rtf_entry.h"
#include "fuzz/word2/word2_entry.h"
#include "fuzz/word97/word97_entry.h"
#include "fuzz/xlsx/xlsx_entry.h"
#include "support/corpus_replay.h"

namespace vemra::fuzzing {
namespace {

void replay(const char* target, void (*one)(const std::uint8_t*, std::size_t)) {
  test::replay_corpus(target, [&](auto bytes) { one(bytes.data(), bytes.size()); });
}

TEST(OfficeFuzzCorpus, Rtf) {
  replay("rtf", rtf_one);
}
TEST(OfficeFuzzCorpus, Word2) {
  replay("word2", word2_one);
}
TEST(OfficeFuzzCorpus, Word97) {
  replay("word97", word97_one);
}
TEST(OfficeFuzzCorpus, Ppt) {
  replay("ppt", ppt_one);
}
TEST(OfficeFuzzCorpus, Biff) {
  replay("biff", biff_one);
}
TEST(OfficeFuzzCorpus, Xlsx) {
  replay("xlsx", xlsx_one);
}
TEST(OfficeFuzzCorpus, Odf) {
  replay("odf", odf_one);
}

} // namespace
} // namespace vemra::fuzzing
