// Which reader a file goes to: signatures in their order, then the extension.
#include "extract/sniff.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vemra::extract {
namespace {

// Takes a std::string so that zero bytes inside the content survive. Callers with a zero byte in a
// literal must pass its length, as the Word 2 rows do, or the string would end there.
std::vector<std::uint8_t> bytes(std::string s) {
  return {s.begin(), s.end()};
}

// Brings the content to exactly `size` bytes, filling after the head; a head longer than `size`
// would be cut.
std::vector<std::uint8_t> padded(std::string head, std::size_t size, char fill = ' ') {
  head.resize(size, fill);
  return bytes(head);
}

TEST(SniffFormat, SignaturesThenExtension) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> content;
    std::optional<std::string> extension;
    Format expected;
  };
  // The signature is five bytes long, so after 1019 blanks it ends at byte 1024, the last of the
  // first kilobyte. After 1020 it ends at 1025 and no longer counts.
  const std::string pdf_at_1019 = std::string(1019, ' ') + "%PDF-";
  const std::string pdf_at_1020 = std::string(1020, ' ') + "%PDF-";
  // A matching signature beats the extension, so RTF named txt is still Rtf. Without one the
  // extension decides: pdf and doc promise a signature and give TypeMismatch, while rtf falls back
  // to PlainText. Empty content is PlainText for txt and md, but Empty for pdf or no extension.
  const Case cases[] = {
      {"word 2 header", padded(std::string("\x9B\xA5\x21\x00", 4), 384), "doc", Format::Word2},
      {"word 2 second magic", padded(std::string("\xDB\xA5\x2D\x00", 4), 400), "doc",
       Format::Word2},
      {"word 2 header one byte short", padded(std::string("\x9B\xA5\x21\x00", 4), 383), "doc",
       Format::TypeMismatch},
      {"compound file named docx", padded("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 512), "docx",
       Format::CompoundFile},
      {"zip of exactly four bytes", bytes("PK\x03\x04"), "odt", Format::ZipDocument},
      {"rtf named txt", bytes("{\\rtf1 hello}"), "txt", Format::Rtf},
      {"pdf signature inside the first kilobyte", bytes(pdf_at_1019 + "1.4"), "txt", Format::Pdf},
      {"pdf signature ending past the first kilobyte", padded(pdf_at_1020, 2000), "pdf",
       Format::TypeMismatch},
      {"plain text", bytes("hello"), "txt", Format::PlainText},
      {"markdown", bytes("# Title"), "markdown", Format::PlainText},
      {"rtf extension without the signature", bytes("plain words"), "rtf", Format::PlainText},
      {"empty txt", {}, "txt", Format::PlainText},
      {"empty md", {}, "md", Format::PlainText},
      {"empty pdf", {}, "pdf", Format::Empty},
      {"empty without extension", {}, std::nullopt, Format::Empty},
      {"three bytes named pdf", bytes("%PD"), "pdf", Format::TypeMismatch},
      {"unknown extension", bytes("data"), "bin", Format::Unsupported},
      {"no extension", bytes("data"), std::nullopt, Format::Unsupported},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sniff_format(c.content, c.extension), c.expected) << c.name;
  }
}

TEST(FileExtension, LastComponentLowerCased) {
  struct Case {
    const char* path;
    std::optional<std::string> expected;
  };
  // A trailing dot gives an empty extension, while no dot, or only a leading one, gives nullopt.
  // Dots in directory names don't count, and invalid UTF-8 gives nullopt. Lower-casing touches
  // ASCII only: the bytes C3 89 stay as they are while T and XT change.
  const Case cases[] = {
      {"/docs/report.PDF", "pdf"},
      {"/docs/a.tar.Md", "md"},
      {"/docs/.md", std::nullopt},
      {"/docs/README", std::nullopt},
      {"/docs/name.", ""},
      {"/docs.old/README", std::nullopt},
      {"/docs/bad.\xFFxt", std::nullopt},
      {"/docs/caf\xC3\xA9.T\xC3\x89XT", "t\xC3\x89xt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(file_extension(c.path), c.expected) << c.path;
  }
}

} // namespace
} // namespace vemra::extract
