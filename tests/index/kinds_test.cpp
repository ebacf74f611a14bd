/*
 * Pins how a document kind is derived from a path and how kinds, availabilities and extraction
 * states are written as text and read back. Each value has two written forms, a stored word and a
 * JSON name, with a lookup for each. The lookups differ in what they do with an unknown word, so
 * the tests cover both the round trips and the fallbacks.
 */
#include "index/kinds.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vemra::index {
namespace {

TEST(Kinds, KindFromExtension) {
  struct Case {
    const char* name;
    std::string path;
    DocKind kind;
  };
  // The extension is what follows the last dot of the last path part, with ASCII case ignored:
  // "a.tar.md" gives "md", while the dot in "/a.pdf/readme" belongs to a folder. Invalid bytes
  // matter only in the extension, so "\xff.pdf" is still a Pdf.
  const Case cases[] = {
      {"upper case", "/docs/Report.DOCX", DocKind::Word},
      {"mixed case long form", "notes.Markdown", DocKind::Markdown},
      {"template", "/t/template.ott", DocKind::OdText},
      {"last dot counts", "a.tar.md", DocKind::Markdown},
      {"leading dot only", "/x/.md", DocKind::Other},
      {"no extension", "README", DocKind::Other},
      {"dot dot", "..", DocKind::Other},
      {"trailing dot", "report.", DocKind::Other},
      {"dot in folder only", "/a.pdf/readme", DocKind::Other},
      {"macro document", "x.docm", DocKind::Other},
      {"macro workbook", "x.xlsm", DocKind::Other},
      {"html", "page.htm", DocKind::Other},
      {"mdown", "n.mdown", DocKind::Other},
      {"pdf upper", "A.PDF", DocKind::Pdf},
      {"pdf title case", "a.Pdf", DocKind::Pdf},
      {"excel", "b.xls", DocKind::Excel},
      {"excel ooxml", "b.xlsx", DocKind::Excel},
      {"powerpoint", "c.ppt", DocKind::PowerPoint},
      {"powerpoint ooxml", "c.pptx", DocKind::PowerPoint},
      {"text", "d.txt", DocKind::Text},
      {"rtf", "e.rtf", DocKind::Rtf},
      {"sheet", "f.ods", DocKind::OdSheet},
      {"sheet template", "f.ots", DocKind::OdSheet},
      {"presentation", "g.odp", DocKind::OdPres},
      {"presentation template", "g.otp", DocKind::OdPres},
      {"document", "h.odt", DocKind::OdText},
      {"word 97", "i.doc", DocKind::Word},
      {"invalid utf-8 extension", "j.p\xff", DocKind::Other},
      {"invalid utf-8 stem", "\xff.pdf", DocKind::Pdf},
      {"non-ascii letter not folded", "k.PD\xc3\x89", DocKind::Other},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kind_from_extension(c.path), c.kind) << c.name;
  }
}

TEST(Kinds, StoredWordsRoundTripAndUnknownWordsFallBack) {
  for (DocKind k : kDocKinds) {
    // Unknown words also yield Other, so a round trip of its stored word would prove nothing.
    if (k != DocKind::Other) {
      EXPECT_EQ(kind_from_name(stored_word(k)), k) << stored_word(k);
    }
    EXPECT_EQ(doc_kind_from_json(json_name(k)), k);
  }
  for (Availability a : kAvailabilities) {
    EXPECT_EQ(availability_from_name(stored_word(a)), a);
    EXPECT_EQ(availability_from_json(json_name(a)), a);
  }
  for (ExtractStatus s : kExtractStatuses) {
    EXPECT_EQ(extract_status_from_name(stored_word(s)), s);
    EXPECT_EQ(extract_status_from_json(json_name(s)), s);
  }
  // Stored words are matched with their case. An unknown kind becomes Other and an unknown
  // availability Ok, but an unknown extraction state or JSON name gives no value, which callers
  // have to handle.
  EXPECT_EQ(kind_from_name("Word"), DocKind::Other);
  EXPECT_EQ(kind_from_name("other"), DocKind::Other);
  EXPECT_EQ(availability_from_name("Missing"), Availability::Ok);
  EXPECT_EQ(availability_from_name(""), Availability::Ok);
  EXPECT_EQ(extract_status_from_name("Corrupt"), std::nullopt);
  EXPECT_EQ(doc_kind_from_json("pdf"), std::nullopt);
}

// A word changed in both directions at once would still pass the round trips; these literals catch
// it.
TEST(Kinds, WrittenForms) {
  EXPECT_EQ(stored_word(DocKind::PowerPoint), "powerpoint");
  EXPECT_EQ(json_name(DocKind::OdSheet), "OdSheet");
  EXPECT_EQ(stored_word(Availability::NotDownloaded), "not_downloaded");
  EXPECT_EQ(json_name(Availability::NotDownloaded), "NotDownloaded");
  EXPECT_EQ(stored_word(ExtractStatus::TooLarge), "too_large");
  EXPECT_EQ(json_name(ExtractStatus::NoText), "NoText");
}

} // namespace
} // namespace vemra::index
