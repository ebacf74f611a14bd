// PDFs through the scheme: the Range reading shared with the PDF server, and the scheme's
// answers, whose bodies stream from the file.
#include "app/pdf_range.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "app/body_text.h"
#include "index/temp_folder.h"

namespace vemra::app {
namespace {

using test::body_text;

// Each row pairs a header value and a file size with the inclusive range expected from it, or
// nothing when the value is refused. An end past the file is clipped, while a start at or past its
// size is refused: of 1000 bytes, "bytes=0-5000" gives 0 to 999 and "bytes=1000-" gives nothing.
TEST(ParseRange, ReadsTheFirstRangeOfTheBytesUnit) {
  struct Case {
    const char* value;
    std::uint64_t size;
    std::optional<ByteRange> expected;
  };
  // 18446744073709551616 is 2^64, one more than 64 bits hold, so it is refused as a start; one
  // less still fits as a suffix length and is clipped to the whole file. The literal with \xC2\xA0
  // is split because a hex escape takes in every hex digit after it, and would swallow the 0 of
  // "0-99".
  const Case cases[] = {
      {"bytes=0-99", 1000, ByteRange{0, 99}},
      {"bytes=900-", 1000, ByteRange{900, 999}},
      {"bytes=-100", 1000, ByteRange{900, 999}},
      {"bytes=-5000", 1000, ByteRange{0, 999}},
      {"bytes=0-5000", 1000, ByteRange{0, 999}},
      {"bytes=0-99,200-299", 1000, ByteRange{0, 99}},
      {"bytes= 0-99 ", 1000, ByteRange{0, 99}},
      {"bytes=\xC2\xA0"
       "0-99",
       1000, ByteRange{0, 99}}, // Unicode white space is trimmed
      {"bytes=+5-+9", 1000, ByteRange{5, 9}},
      {"bytes=999-999", 1000, ByteRange{999, 999}},
      {"bytes=500-100", 1000, std::nullopt},
      {"bytes=1000-", 1000, std::nullopt},
      {"bytes=-0", 1000, std::nullopt},
      {"bytes=-", 1000, std::nullopt},
      {"bytes=5", 1000, std::nullopt},
      {"bytes=0 -99", 1000, std::nullopt},
      {"bytes=0- 99", 1000, std::nullopt},
      {"Bytes=0-99", 1000, std::nullopt},
      {"bytes =0-99", 1000, std::nullopt},
      {"bytes=+-9", 1000, std::nullopt},
      {"bytes=1-x", 1000, std::nullopt},
      {"bytes=18446744073709551616-", 1000, std::nullopt},
      {"bytes=-18446744073709551615", 1000, ByteRange{0, 999}},
      {"bytes=0-99", 0, std::nullopt},
      {"bytes=-5", 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(parse_range(c.value, c.size), c.expected);
  }
}

// Makes the files and the bytes expected back from them. As 251 does not divide 256, a body read
// from a wrong power-of-two offset shows: byte 256 is 5, not 0.
class PdfResponseTest : public testing::Test {
protected:
  // A file of `size` bytes, each byte its offset modulo 251, or a sparse one when `sparse`.
  std::filesystem::path file(const std::string& name, std::uint64_t size, bool sparse = false) {
    std::filesystem::path path = folder / name;
    if (sparse) {
      // ftruncate sets the length without writing data, so a file of 1 GiB takes next to no disk
      // space or time; it reads back as zeros, not as the pattern.
      int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      EXPECT_GE(fd, 0);
      EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
      ::close(fd);
      return path;
    }
    std::ofstream out(path, std::ios::binary);
    for (std::uint64_t i = 0; i < size; ++i)
      out.put(static_cast<char>(i % 251));
    // The stream is closed as the function returns, so its buffered bytes are in the file before
    // the caller opens it.
    return path;
  }
  // Both ends are included, as in ByteRange: pattern(0, 9) is ten bytes. It cannot express an
  // empty body, so the table writes "" for that.
  static std::string pattern(std::uint64_t start, std::uint64_t end) {
    std::string out;
    for (std::uint64_t i = start; i <= end; ++i)
      out += static_cast<char>(i % 251);
    return out;
  }

  test::TempFolder folder;
};

TEST_F(PdfResponseTest, AnswersEachCaseOfItsTable) {
  const auto small = file("small.pdf", 1000);
  const auto empty = file("empty.pdf", 0);
  // A link put in a document's place since the scan (the library stores regular files only): it
  // was followed to whatever it led to.
  const auto link = folder / "link.pdf";
  // The link leads to a readable file of 1000 bytes, so the 404 expected below can only come from
  // the link itself being refused.
  std::filesystem::create_symlink(small, link);
  struct Case {
    const char* name;
    std::filesystem::path path;
    std::optional<std::string> range;
    std::uint16_t status;
    std::string content_type;
    std::string body;
    std::optional<std::string> content_range;
  };
  const std::string pdf = "application/pdf";
  const std::string text = "text/plain; charset=utf-8";
  const Case cases[] = {
      {"whole", small, std::nullopt, 200, pdf, pattern(0, 999), std::nullopt},
      {"range", small, "bytes=100-199", 206, pdf, pattern(100, 199), "bytes 100-199/1000"},
      {"suffix", small, "bytes=-10", 206, pdf, pattern(990, 999), "bytes 990-999/1000"},
      {"malformed range", small, "items=0-1", 416, text,
       "That part of the document does not exist.", "bytes */1000"},
      {"range past the end", small, "bytes=1000-", 416, text,
       "That part of the document does not exist.", "bytes */1000"},
      {"empty -0", small, "bytes=-0", 416, text, "That part of the document does not exist.",
       "bytes */1000"},
      {"empty file whole", empty, std::nullopt, 200, pdf, "", std::nullopt},
      {"empty file with a range", empty, "bytes=0-", 416, text,
       "That part of the document does not exist.", "bytes */0"},
      {"missing file", folder / "gone.pdf", std::nullopt, 404, text,
       "Vemra could not open this document. It may be open in another program or have moved.",
       std::nullopt},
      {"a folder", folder.path(), std::nullopt, 404, text, "Vemra could not read this document.",
       std::nullopt},
      {"a link in the document's place", link, std::nullopt, 404, text,
       "Vemra could not open this document. It may be open in another program or have moved.",
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PreviewResponse out = pdf_response(c.path, c.range);
    EXPECT_EQ(out.status, c.status);
    EXPECT_EQ(out.content_type, c.content_type);
    EXPECT_EQ(body_text(out), c.body);
    EXPECT_EQ(out.content_range, c.content_range);
    EXPECT_TRUE(out.headers.empty());
  }
}

// A request without a Range used to read up to 1 GiB into memory: the body now streams from the
// file, so the answer holds nothing but the open file.
TEST_F(PdfResponseTest, LargeFilesStreamAndAreCappedAsTheRulesSay) {
  // The file is 80 MiB and "bytes=0-" asks for all of it, but one part holds at most 64 MiB:
  // 67108864 bytes, so the last offset is 67108863. The total after the slash stays the full size,
  // from which a client knows there is more to ask for.
  const auto eighty = file("eighty.pdf", 83'886'080, true);
  PreviewResponse part = pdf_response(eighty, "bytes=0-");
  EXPECT_EQ(part.status, 206);
  EXPECT_EQ(part.content_range, "bytes 0-67108863/83886080");
  ASSERT_NE(part.stream, nullptr);
  EXPECT_EQ(part.stream->size(), 67'108'864u);
  EXPECT_TRUE(part.body.empty());

  // Exactly 1 GiB is the largest file streamed whole.
  const auto gib = file("gib.pdf", 1'073'741'824, true);
  PreviewResponse whole = pdf_response(gib, std::nullopt);
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.content_type, "application/pdf");
  ASSERT_NE(whole.stream, nullptr);
  EXPECT_EQ(whole.stream->size(), 1'073'741'824u);
  EXPECT_TRUE(whole.body.empty());

  // One byte over the limit turns the answer into a message, still with status 200 and with no
  // stream. 1073741825 bytes come to 1024 whole MiB, the figure in the text.
  const auto over = file("over.pdf", 1'073'741'825, true);
  PreviewResponse refused = pdf_response(over, std::nullopt);
  EXPECT_EQ(refused.status, 200);
  EXPECT_EQ(refused.body, "This PDF is 1024 MB, too large to preview here. Use Open to see it in "
                          "your PDF viewer.");
  EXPECT_EQ(refused.stream, nullptr);
  // With a Range, a file over 1 GiB is still served in parts.
  PreviewResponse tail = pdf_response(over, "bytes=-1");
  EXPECT_EQ(tail.status, 206);
  // The last byte's offset is the size less one. The file is sparse, so that byte is zero, and the
  // expected string needs an explicit length because a literal would end at the zero.
  EXPECT_EQ(tail.content_range, "bytes 1073741824-1073741824/1073741825");
  EXPECT_EQ(body_text(tail), std::string(1, '\0'));
}

// The stream's size is fixed when the answer is made, so it can promise more than the body
// delivers: 1000 bytes announced, 10 read.
TEST_F(PdfResponseTest, AFileThatShrinksYieldsWhatIsLeft) {
  const auto path = file("shrinks.pdf", 1000);
  PreviewResponse out = pdf_response(path, std::nullopt);
  ASSERT_NE(out.stream, nullptr);
  // The file has to shrink between these two steps: before pdf_response the size would already be
  // 10, and after body_text the full 1000 bytes would have been read.
  std::filesystem::resize_file(path, 10);
  EXPECT_EQ(out.stream->size(), 1000u);
  EXPECT_EQ(body_text(out), pattern(0, 9));
}

} // namespace
} // namespace vemra::app
