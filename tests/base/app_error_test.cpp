/*
 * Pins the exact wording of the two texts an AppError gives, a sentence for the reader and a
 * quoted form for diagnosis, and the cleaning of paths that are not valid UTF-8. Both texts show a
 * bad path byte as the replacement character, the same result path_text is tested for directly.
 */
#include "base/app_error.h"

#include <gtest/gtest.h>

namespace vemra {
namespace {

TEST(AppError, DisplayAndDiagnosticForms) {
  struct Case {
    const char* name;
    AppError error;
    const char* display;
    const char* diagnostic;
  };
  // The display form gives text as it is, while the diagnostic form quotes and escapes it: the
  // single backslash after C: becomes two, and a quote gains a backslash. Cancelled carries no
  // data, so its two forms are equal.
  const Case cases[] = {
      {"io", AppError::io("C:\\docs\\a.pdf", "access denied"),
       "Vemra could not read C:\\docs\\a.pdf: access denied",
       "Io { path: \"C:\\\\docs\\\\a.pdf\", reason: \"access denied\" }"},
      {"database", AppError::database("no such table: x"),
       "The library could not be used: no such table: x", "Database(\"no such table: x\")"},
      {"unsupported", AppError::unsupported("a.xyz"), "Vemra cannot read this kind of file: a.xyz",
       "Unsupported(\"a.xyz\")"},
      {"corrupt", AppError::corrupt("/d/b.doc", "bad \"header\""),
       "/d/b.doc looks damaged and could not be read: bad \"header\"",
       "Corrupt { path: \"/d/b.doc\", reason: \"bad \\\"header\\\"\" }"},
      {"refused", AppError::refused("A tag needs a name."), "A tag needs a name.",
       "Refused(\"A tag needs a name.\")"},
      {"analysis", AppError::analysis("model missing"),
       "Vemra could not work out what kind of document this is: model missing",
       "Analysis(\"model missing\")"},
      {"cancelled", AppError::cancelled(), "Cancelled", "Cancelled"},
      {"invalid utf-8 path", AppError::io("/x/\xff.txt", "gone"),
       "Vemra could not read /x/\xEF\xBF\xBD.txt: gone",
       "Io { path: \"/x/\xEF\xBF\xBD.txt\", reason: \"gone\" }"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(app_error_display(c.error), c.display) << c.name;
    EXPECT_EQ(app_error_diagnostic(c.error), c.diagnostic) << c.name;
  }
}

TEST(AppError, PathTextReplacesEachIllFormedSequenceOnce) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  };
  // U+FFFD, the replacement character, in UTF-8.
  const std::string r = "\xEF\xBF\xBD";
  // A sequence cut short counts once: E2 82 before z gives one replacement, and z survives. In ED
  // A0 80 the second byte may not follow the first, so each of the three bytes is replaced by
  // itself.
  const Case cases[] = {
      {"ascii", "abc", "abc"},
      {"valid multibyte", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
       "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"lone continuation", "a\x80z", "a" + r + "z"},
      {"truncated three-byte", "a\xE2\x82z", "a" + r + "z"},
      {"truncated at end", "a\xE2\x82", "a" + r},
      {"overlong", "\xC0\xAF", r + r},
      {"surrogate", "\xED\xA0\x80", r + r + r},
      {"above U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(path_text(c.in), c.out) << c.name;
    // Ties the two functions together: text is valid exactly when path_text leaves it unchanged.
    EXPECT_EQ(is_valid_utf8(c.in), c.in == c.out) << c.name;
  }
}

} // namespace
} // namespace vemra
