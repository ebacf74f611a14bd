// Cross-reference streams and object streams are decoded by qpdf itself, while it loads the file
// or first resolves an object, before any of our stream checks could run. A file whose structure
// streams ask for predictor rows beyond the limit is refused as damaged before qpdf sizes its row
// buffers; sound files with such streams still read.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "pdf/document.h"
#include "pdf/object_reader.h"
#include "pdf_builder.h"

namespace vemra::pdf {
namespace {

using testing::stored_deflate;

// Each cross-reference row: type (1 byte), offset or object stream (4), generation or index (2).
constexpr int kRowBytes = 7;
const std::string kSoundPredictor =
    "/DecodeParms << /Predictor 12 /Columns " + std::to_string(kRowBytes) + " >>";
// Rows of 500 MB: qpdf would allocate and clear two of them, about 1 GB, before reading a byte.
const std::string kHugeColumns = "/DecodeParms << /Predictor 12 /Columns 500000000 >>";

std::string be(std::uint64_t value, int bytes) {
  std::string out;
  for (int i = bytes - 1; i >= 0; --i)
    out += static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

// A file whose cross-reference sections are streams, each listing every object, chained by
// /Prev from the newest (the last) to the oldest. Offsets count from the header, after `junk`.
struct XrefStreamPdf {
  std::string junk;
  std::map<int, std::string> objects;                    // number -> body
  std::map<int, std::pair<int, int>> compressed;         // number -> (object stream, index)
  std::vector<std::string> sections = {kSoundPredictor}; // each section's decode entries

  std::string bytes() const {
    std::string out = junk + "%PDF-1.5\n%\xE2\xE3\xCF\xD3\n";
    const std::size_t base = junk.size();
    std::map<int, std::size_t> offsets;
    for (const auto& [num, body] : objects) {
      offsets[num] = out.size() - base;
      out += std::to_string(num) + " 0 obj\n" + body + "\nendobj\n";
    }
    int next = objects.empty() ? 1 : objects.rbegin()->first + 1;
    std::size_t prev = 0;
    for (const std::string& decode : sections) {
      const int self = next++;
      offsets[self] = out.size() - base;
      std::string rows;
      for (int n = 0; n <= self; ++n) {
        rows += '\0'; // PNG row tag: no prediction
        if (auto c = compressed.find(n); c != compressed.end())
          rows += be(2, 1) + be(c->second.first, 4) + be(c->second.second, 2);
        else if (auto o = offsets.find(n); o != offsets.end())
          rows += be(1, 1) + be(o->second, 4) + be(0, 2);
        else
          rows += be(0, 1) + be(0, 4) + be(0xFFFF, 2);
      }
      const std::string data = stored_deflate(rows);
      out += std::to_string(self) + " 0 obj\n<< /Type /XRef /Size " + std::to_string(self + 1) +
             " /W [1 4 2] /Root 1 0 R /Filter /FlateDecode " + decode +
             (prev != 0 ? " /Prev " + std::to_string(prev) : "") + " /Length " +
             std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream\nendobj\n";
      prev = offsets[self];
    }
    out += "startxref\n" + std::to_string(prev) + "\n%%EOF\n";
    return out;
  }
};

// One page reading "Hello": catalog 1, page tree 2, font 3, page 10, content 100.
XrefStreamPdf hello() {
  XrefStreamPdf pdf;
  pdf.objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  pdf.objects[2] = "<< /Type /Pages /Kids [10 0 R] /Count 1 >>";
  pdf.objects[3] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
  pdf.objects[10] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font "
                    "<< /F1 3 0 R >> >> /Contents 100 0 R >>";
  const std::string content = "BT /F1 12 Tf 72 700 Td (Hello) Tj ET";
  pdf.objects[100] =
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
  return pdf;
}

// The same page with its catalog kept in object stream 4, whose decode entries are `decode`.
XrefStreamPdf hello_in_object_stream(const std::string& decode) {
  XrefStreamPdf pdf = hello();
  pdf.objects.erase(1);
  const std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>";
  const std::string data = stored_deflate("1 0 " + catalog);
  pdf.objects[4] = "<< /Type /ObjStm /N 1 /First 4 /Filter /FlateDecode " + decode + " /Length " +
                   std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
  pdf.compressed[1] = {4, 0};
  return pdf;
}

// A table-and-trailer file whose trailer also names a cross-reference stream by /XRefStm (a
// hybrid file), that stream carrying `decode`.
std::string hybrid(const std::string& decode) {
  auto b = testing::PdfBuilder::simple_pages({"BT /F1 12 Tf 72 700 Td (Hello) Tj ET"});
  const std::string rows = stored_deflate(std::string("\0\0\0\0\0\0\xFF\xFF", 8));
  b.stream(50, "/Type /XRef /Size 51 /Index [0 1] /W [1 4 2] /Filter /FlateDecode " + decode, rows);
  const std::string first = b.bytes();
  b.trailer_extra("/XRefStm " + std::to_string(first.find("50 0 obj")));
  return b.bytes();
}

long peak_rss_kb() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

TEST(StructureStreams, SoundFilesRead) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  XrefStreamPdf after_junk = hello();
  after_junk.junk = "mail header\r\n\r\n";
  XrefStreamPdf updated = hello();
  updated.sections = {kSoundPredictor, kSoundPredictor};
  const Case cases[] = {
      {"a cross-reference stream with a PNG predictor", hello().bytes()},
      {"two sections chained by /Prev", updated.bytes()},
      {"offsets counted from a header after other bytes", after_junk.bytes()},
      {"the catalog in an object stream", hello_in_object_stream("").bytes()},
      {"a hybrid file", hybrid(kSoundPredictor)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto result = extract_pdf_text(c.bytes, PdfLimits{});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->text, "Hello");
    EXPECT_EQ(result->page_count, 1u);
  }
}

// Before the check, each of these made qpdf allocate and clear about 1 GB (or refuse only after
// its own, far larger limit) while it loaded the file.
TEST(StructureStreams, HostileDecodeParametersMakeTheFileDamaged) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  XrefStreamPdf huge = hello();
  huge.sections = {kHugeColumns};
  XrefStreamPdf wide = hello();
  wide.sections = {"/DecodeParms << /Predictor 12 /Columns 65536 /Colors 32 /BitsPerComponent 16 "
                   ">>"};
  XrefStreamPdf indirect_params = hello();
  indirect_params.objects[9] = "<< /Predictor 12 /Columns 500000000 >>";
  indirect_params.sections = {"/DecodeParms 9 0 R"};
  XrefStreamPdf indirect_columns = hello();
  indirect_columns.objects[9] = "500000000";
  indirect_columns.sections = {"/DecodeParms << /Predictor 12 /Columns 9 0 R >>"};
  XrefStreamPdf older = hello();
  older.sections = {kHugeColumns, kSoundPredictor};
  XrefStreamPdf after_junk = hello();
  after_junk.junk = "mail header\r\n\r\n";
  after_junk.sections = {kHugeColumns};
  XrefStreamPdf escaped = hello();
  escaped.sections = {"/Decode#50arms << /Predictor 12 /Col#75mns 500000000 >>"};
  const Case cases[] = {
      {"enormous columns", huge.bytes()},
      {"columns times colours times bits past the limit", wide.bytes()},
      {"decode parameters given by reference", indirect_params.bytes()},
      {"columns given by reference", indirect_columns.bytes()},
      {"an older section reached by /Prev", older.bytes()},
      {"offsets counted from a header after other bytes", after_junk.bytes()},
      {"names written with # escapes", escaped.bytes()},
      {"the stream named by a hybrid file's /XRefStm", hybrid(kHugeColumns)},
      {"the object stream holding the catalog", hello_in_object_stream(kHugeColumns).bytes()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const long before = peak_rss_kb();
    const auto result = extract_pdf_text(c.bytes, PdfLimits{});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), PdfError::Damaged);
    EXPECT_LT(peak_rss_kb() - before, 64 * 1024) << "peak memory grew by KiB";
  }
}

} // namespace
} // namespace vemra::pdf
