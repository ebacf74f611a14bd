// Streams whose predictor parameters imply rows larger than the stream limit are unreadable
// streams, refused before the decoder sizes its row buffers; sound predicted streams still decode.
#include <gtest/gtest.h>

#include <string>

#include "pdf/document.h"
#include "pdf/object_reader.h"
#include "pdf_builder.h"

namespace vemra::pdf {
namespace {

using testing::LoadedPdf;
using testing::PdfBuilder;
using testing::stored_deflate;

// Two PNG rows of three bytes, each tagged "no prediction": they decode to "BT ET ".
const std::string kRows = std::string("\0BT \0ET ", 8);

// Row size is columns × colours × bits / 8. With 65,537 columns, 128 colours and 16 bits that is
// 16,777,472 bytes, just 256 over the 16 MiB limit passed below.
TEST(StreamPredictor, RowsAgainstTheLimit) {
  struct Case {
    const char* what;
    std::string dict;
    StreamRead expected;
    // The default lets the failing cases leave this out.
    std::string decoded = {}; // for a readable stream
  };
  const std::string flate = "/Filter /FlateDecode ";
  // Two cases guard the arithmetic itself: 4294967296 × 4294967296 is 2^64, which wraps to 0 in 64
  // bits and would look like a tiny row, and 9223372036854775807 overflows on any further step up.
  // Predictor 1 means there are no rows, so its columns do not matter and the tag bytes stay in
  // the output.
  const Case cases[] = {
      {"a sound PNG predictor", flate + "/DecodeParms << /Predictor 12 /Columns 3 >>",
       StreamRead::Ok, "BT ET "},
      {"the parameters in a filter array",
       "/Filter [/FlateDecode] /DecodeParms [<< /Predictor 12 /Columns 3 >>]", StreamRead::Ok,
       "BT ET "},
      {"no predictor ignores the columns",
       flate + "/DecodeParms << /Predictor 1 /Columns 2000000000000 >>", StreamRead::Ok, kRows},
      {"enormous columns", flate + "/DecodeParms << /Predictor 12 /Columns 2000000000 >>",
       StreamRead::Failed},
      {"columns near the integer limit",
       flate + "/DecodeParms << /Predictor 15 /Columns 9223372036854775807 >>", StreamRead::Failed},
      {"colours times bits times columns past the limit",
       flate + "/DecodeParms << /Predictor 12 /Columns 65537 /Colors 128 /BitsPerComponent 16 >>",
       StreamRead::Failed},
      {"huge colours and bits with few columns",
       flate + "/DecodeParms << /Predictor 2 /Columns 1 /Colors 4294967296 "
               "/BitsPerComponent 4294967296 >>",
       StreamRead::Failed},
      {"negative columns", flate + "/DecodeParms << /Predictor 12 /Columns -3 >>",
       StreamRead::Failed},
      {"the second filter's parameters",
       "/Filter [/ASCIIHexDecode /FlateDecode] /DecodeParms [null << /Predictor 12 /Columns "
       "3000000000 >>]",
       StreamRead::Failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PdfBuilder b;
    // A catalog and an empty page tree are enough for the file to load; the stream is read
    // directly as object 5.
    b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    b.stream(5, c.dict, stored_deflate(kRows));
    LoadedPdf pdf(b);
    ASSERT_TRUE(pdf.loaded());
    std::string out;
    EXPECT_EQ(read_stream(pdf.object(5), 16 * 1024 * 1024, out), c.expected);
    // A refused stream must also leave `out` empty, so no partial data reaches a caller.
    if (c.expected == StreamRead::Ok)
      EXPECT_EQ(out, c.decoded);
    else
      EXPECT_TRUE(out.empty()) << out.size() << " bytes";
  }
}

TEST(StreamPredictor, HostileColumnsFailThePageNotTheProcess) {
  auto b = PdfBuilder::simple_pages({"BT ET", "BT ET"});
  // Object 100 is the first page's content; the second page keeps its own. One row would take
  // 1,000,000,000 × 4 bytes, about 4 GB.
  b.stream(100,
           "/Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 1000000000 /Colors 4 >>",
           stored_deflate(kRows));
  const auto result = extract_pdf_text(b.bytes(), PdfLimits{});
  // The document as a whole still succeeds: the bad page is counted in `failed_pages` and remains
  // part of `page_count`.
  ASSERT_TRUE(result);
  EXPECT_EQ(result->page_count, 2u);
  EXPECT_EQ(result->failed_pages, 1u);
}

} // namespace
} // namespace vemra::pdf
