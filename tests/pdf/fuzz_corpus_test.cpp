// Replays the seed corpora of the PDF fuzz targets (every finding of a fuzz run is kept there).
#include <gtest/gtest.h>

#include <string>

#include "fuzz/pdf_content/pdf_content_run.h"
#include "fuzz/pdf_file/pdf_file_run.h"
#include "support/corpus_replay.h"

namespace vemra::pdf {
namespace {

// Each input runs without a word on standard error.
template <class Run> void replay(const std::string& target, Run run) {
  test::replay_corpus(target, [&](auto bytes) {
    ::testing::internal::CaptureStderr();
    run(bytes.data(), bytes.size());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  });
}

TEST(PdfFuzzCorpus, ContentTarget) {
  replay("pdf_content", fuzzing::run_content_input);
}
TEST(PdfFuzzCorpus, FileTarget) {
  replay("pdf_file", fuzzing::run_file_input);
}

} // namespace
} // namespace vemra::pdf
