// Replays the seed corpora of the PDF fuzz targets (every finding of a fuzz run is kept there).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "fuzz/pdf_content/pdf_content_run.h"
#include "fuzz/pdf_file/pdf_file_run.h"

namespace vemra::pdf {
namespace {

template <class Run> void replay(const std::string& target, Run run) {
  const std::filesystem::path dir =
      std::filesystem::path(VEMRA_SOURCE_DIR) / "tests/fuzz" / target / "corpus";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    const std::string data = s.str();
    SCOPED_TRACE(entry.path().filename().string());
    ::testing::internal::CaptureStderr();
    run(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ++files;
  }
  EXPECT_GT(files, 0);
}

TEST(PdfFuzzCorpus, ContentTarget) {
  replay("pdf_content", fuzzing::run_content_input);
}
TEST(PdfFuzzCorpus, FileTarget) {
  replay("pdf_file", fuzzing::run_file_input);
}

} // namespace
} // namespace vemra::pdf
