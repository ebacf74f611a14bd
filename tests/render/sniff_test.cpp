// Format sniffing: signatures before names, the four password tests, the container branches and
// the extension fallback.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/cfb_builder.h"
#include "formats/zip_builder.h"
#include "render/render.h"

namespace vemra::render {
namespace {

using testing::CfbNode;
using testing::ZipItem;
using Bytes = std::vector<std::uint8_t>;
using Sniffed = vemra::expected<SniffedFormat, RenderError>;

// Builds small files in memory, zips, compound files and raw bytes, and checks which format or
// error sniffing gives for them. The builders below supply the bytes, and fmt and err wrap the
// expected outcome in the same type that sniff_format returns, so one comparison covers success
// and failure alike. Most inputs sit in one table that pairs bytes with a file extension. Separate
// tests lower the part size limit and call the two part and manifest helpers directly. The tests
// share no state, so their order does not matter.
Bytes text_bytes(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

// Builds a compound file from the given streams and keeps only the bytes of the builder's result,
// which is what sniff_format takes.
Bytes cfb(std::vector<CfbNode> nodes) {
  return testing::build_cfb(nodes).bytes;
}

// Makes a zero-filled Word header with the two signature bytes in front, so size must be at least
// 2. The flags go in low byte first at offsets 10 and 11: 0x0100 becomes 0x00, 0x01. A header
// below 12 bytes has no room for them and they are dropped, which lets the table ask for an
// 11-byte header without writing past the end.
Bytes word_fib(std::size_t size, std::uint16_t flags) {
  Bytes fib(size, 0);
  fib[0] = 0xEC, fib[1] = 0xA5;
  if (size >= 12)
    fib[10] = flags & 0xFF, fib[11] = flags >> 8;
  return fib;
}

// Same flag layout as word_fib, but with the first signature byte and the version chosen by the
// caller. Nothing guards the flag writes here, so size must be at least 12.
Bytes word2(std::size_t size, std::uint8_t magic_low, std::uint8_t version, std::uint16_t flags) {
  Bytes bytes(size, 0);
  bytes[0] = magic_low, bytes[1] = 0xA5, bytes[2] = version, bytes[3] = 0;
  bytes[10] = flags & 0xFF, bytes[11] = flags >> 8;
  return bytes;
}

// Together with err this gives the table one column type for both outcomes.
Sniffed fmt(SniffedFormat f) {
  return f;
}
Sniffed err(RenderError e) {
  return vemra::unexpected(std::move(e));
}

TEST(SniffFormat, ContentDecidesBeforeTheName) {
  // The manifest here has a file entry but no encryption-data element, so it is the counterpart of
  // the encrypted row further down: the presence of a manifest alone must not ask for a password.
  const Bytes odf_parts_manifest =
      testing::build_zip({ZipItem("mimetype", "application/vnd.oasis.opendocument.text", false),
                          ZipItem("content.xml", "<office:document-content/>"),
                          ZipItem("META-INF/manifest.xml", "<manifest><file-entry/></manifest>")});
  struct Case {
    const char* name;
    Bytes bytes;
    std::string extension;
    Sniffed expected;
  };
  // Rows follow the order of the decision: empty input, RTF, zip parts, compound file streams, old
  // Word headers, then the extension. Many rows give a misleading extension on purpose, such as an
  // xlsx name on a zip that has a Word part, to show that recognised content wins. The extension
  // counts only when no signature matches: a Word 2 header of 300 bytes is Text under txt but
  // unreadable under doc, while the same header at 384 bytes is Word2 with no extension at all.
  const Case cases[] = {
      {"empty, any name", {}, "txt", err(RenderError::unreadable("the file is empty"))},
      {"empty, no extension", {}, "", err(RenderError::unreadable("the file is empty"))},
      {"doc holding RTF", text_bytes("{\\rtf1 hi}"), "doc", fmt(SniffedFormat::Rtf)},
      {"txt holding RTF", text_bytes("{\\rtf1 hi}"), "txt", fmt(SniffedFormat::Rtf)},
      {"doc that is a docx", testing::build_zip({ZipItem("word/document.xml", "<w/>")}), "doc",
       fmt(SniffedFormat::Docx)},
      {"docx and xlsx parts: docx",
       testing::build_zip(
           {ZipItem("xl/workbook.xml", "<x/>"), ZipItem("word/document.xml", "<w/>")}),
       "xlsx", fmt(SniffedFormat::Docx)},
      {"xlsx", testing::build_zip({ZipItem("xl/workbook.xml", "<x/>")}), "",
       fmt(SniffedFormat::Xlsx)},
      {"pptx", testing::build_zip({ZipItem("ppt/presentation.xml", "<p/>")}), "zip",
       fmt(SniffedFormat::Pptx)},
      {"capitals in the part name", testing::build_zip({ZipItem("Word/Document.xml", "<w/>")}),
       "docx", err(RenderError::unsupported())},
      {"a plain zip named md", testing::build_zip({ZipItem("notes.txt", "hello")}), "md",
       err(RenderError::unsupported())},
      {"content.xml without mimetype", testing::build_zip({ZipItem("content.xml", "<c/>")}), "odt",
       err(RenderError::unsupported())},
      {"odf without manifest",
       testing::build_zip({ZipItem("mimetype", "x", false), ZipItem("content.xml", "<c/>")}), "odt",
       fmt(SniffedFormat::Odf)},
      {"odf with a manifest", odf_parts_manifest, "odt", fmt(SniffedFormat::Odf)},
      {"odf whose manifest is encrypted",
       testing::build_zip({ZipItem("mimetype", "x", false), ZipItem("content.xml", "<c/>"),
                           ZipItem("META-INF/manifest.xml", "<m><encryption-data/></m>")}),
       "odt", err(RenderError::password_protected())},
      {"a damaged zip", text_bytes("PK\x03\x04 and nothing else"), "docx",
       err(RenderError::unreadable("the file's zip container is damaged"))},
      {"encrypted package", cfb({CfbNode::stream(u"EncryptedPackage", "x")}), "docx",
       err(RenderError::password_protected())},
      {"encrypted summary", cfb({CfbNode::stream(u"EncryptedSummary", "x")}), "ppt",
       err(RenderError::password_protected())},
      {"word 97", cfb({CfbNode::stream(u"WordDocument", word_fib(64, 0))}), "txt",
       fmt(SniffedFormat::Doc)},
      {"word 97 encrypted", cfb({CfbNode::stream(u"WordDocument", word_fib(64, 0x0100))}), "doc",
       err(RenderError::password_protected())},
      {"word 97 header of 11 bytes", cfb({CfbNode::stream(u"WordDocument", word_fib(11, 0))}),
       "doc", err(RenderError::unreadable("the Word document header is damaged"))},
      {"powerpoint", cfb({CfbNode::stream(u"PowerPoint Document", "x")}), "",
       fmt(SniffedFormat::Ppt)},
      {"workbook", cfb({CfbNode::stream(u"Workbook", "x")}), "", fmt(SniffedFormat::Xls)},
      {"book", cfb({CfbNode::stream(u"Book", "x")}), "", fmt(SniffedFormat::Xls)},
      {"a compound file without a known stream", cfb({CfbNode::stream(u"Other", "x")}), "doc",
       err(RenderError::unsupported())},
      {"a damaged compound file", Bytes{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1, 0, 0},
       "doc", err(RenderError::unreadable("the Office file's container is damaged"))},
      {"word 2", word2(384, 0xDB, 45, 0), "", fmt(SniffedFormat::Word2)},
      {"word 1 with the other magic", word2(400, 0x9B, 33, 0), "", fmt(SniffedFormat::Word2)},
      {"word 2 encrypted", word2(384, 0xDB, 45, 0x0100), "doc",
       err(RenderError::password_protected())},
      {"word 2 too short falls to its extension", word2(300, 0xDB, 45, 0), "doc",
       err(RenderError::unreadable("the file contents do not match its type"))},
      {"word 2 too short, txt", word2(300, 0xDB, 45, 0), "txt", fmt(SniffedFormat::Text)},
      {"abc as txt", text_bytes("abc"), "txt", fmt(SniffedFormat::Text)},
      {"abc as md", text_bytes("abc"), "md", fmt(SniffedFormat::Markdown)},
      {"abc as markdown", text_bytes("abc"), "markdown", fmt(SniffedFormat::Markdown)},
      {"abc as doc", text_bytes("abc"), "doc",
       err(RenderError::unreadable("the file contents do not match its type"))},
      {"abc as ods", text_bytes("abc"), "ods",
       err(RenderError::unreadable("the file contents do not match its type"))},
      {"abc as pdf", text_bytes("abc"), "pdf", err(RenderError::unsupported())},
      {"abc without extension", text_bytes("abc"), "", err(RenderError::unsupported())},
      {"three bytes of a zip signature go to the extension", text_bytes("PK\x03"), "txt",
       fmt(SniffedFormat::Text)},
  };
  const RenderOptions options;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Compares the whole result, so a failing row must also carry the expected error and reason.
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch.
    EXPECT_EQ(sniff_format(c.bytes, c.extension, options), c.expected);
  }
}

TEST(SniffFormat, AnOversizedZipPartIsTooLargeButAWorksheetIsNot) {
  RenderOptions options;
  options.max_part_bytes = 10;
  // The picture has 11 bytes against a limit of 10. The document part alone would identify a docx,
  // yet the oversized part turns the answer into too_large.
  const Bytes picture = testing::build_zip(
      {ZipItem("word/document.xml", "<w/>"), ZipItem("word/media/a.png", std::string(11, 'x'))});
  EXPECT_EQ(sniff_format(picture, "docx", options), err(RenderError::too_large()));
  // The same 11 bytes in a worksheet part are accepted, so the limit must not be applied to
  // worksheets at this stage.
  const Bytes sheet = testing::build_zip(
      {ZipItem("xl/workbook.xml", "<x/>"), ZipItem("xl/worksheets/s1.xml", std::string(11, 'x'))});
  EXPECT_EQ(sniff_format(sheet, "xlsx", options), fmt(SniffedFormat::Xlsx));
  // An OpenDocument file takes the route that looks into the manifest, and a manifest of 11 bytes
  // is refused there too, before the format is reported.
  const Bytes manifest =
      testing::build_zip({ZipItem("mimetype", "x", false), ZipItem("content.xml", "<c/>"),
                          ZipItem("META-INF/manifest.xml", std::string(11, 'm'), true, 5)});
  EXPECT_EQ(sniff_format(manifest, "odt", options), err(RenderError::too_large()));
}

TEST(SniffHelpers, PartNamesAndManifests) {
  // The second name is stored with a leading slash so that the lookups below can show that names
  // are compared exactly as stored: no change of case, no swapping of backslashes and no stripping
  // of the slash.
  const Bytes zip = testing::build_zip({ZipItem("a/b.xml", "1"), ZipItem("/lead.xml", "2")});
  auto archive = formats::ZipArchive::open_memory(zip);
  // Stops the test here on failure, because the lines below dereference the archive.
  ASSERT_TRUE(archive);
  EXPECT_TRUE(zip_has_part(*archive, "a/b.xml"));
  EXPECT_FALSE(zip_has_part(*archive, "a\\b.xml"));
  EXPECT_FALSE(zip_has_part(*archive, "A/b.xml"));
  EXPECT_FALSE(zip_has_part(*archive, "lead.xml"));
  EXPECT_TRUE(zip_has_part(*archive, "/lead.xml"));
  // Plain text around the word is enough for a match, so the manifest need not be well-formed XML;
  // the search does respect case.
  EXPECT_TRUE(manifest_has_encryption("x encryption-data y"));
  EXPECT_FALSE(manifest_has_encryption("Encryption-Data"));
}

} // namespace
} // namespace vemra::render
