// The content interpreter: positions, sizes and widths of runs, text state, marked content and
// forms, on resources of a file built for each case.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "pdf/content_interpreter.h"
#include "pdf/content_lexer.h"
#include "pdf/text_string.h"
#include "pdf_builder.h"

namespace vemra::pdf {
namespace {

// Every byte of F1 is 0.5 wide (500/1000); a space is byte 0x20.
constexpr const char* kFont =
    "<< /Type /Font /Subtype /Type1 /Encoding /WinAnsiEncoding /FirstChar 0 "
    "/FontDescriptor << /MissingWidth 500 >> >>";

// Runs content strings against a small file built in memory and hands back the text runs. Forms
// have to be added before run(), which writes them all into a new file, loads it and interprets
// the content with a fresh PageInterpreter. The content itself is not part of that file; its one
// page is empty. Forms persist between runs of a test, while the file and the budget flag are
// replaced each time.
class Interpreter : public ::testing::Test {
protected:
  // Adds a Form XObject named `name` with `content` and extra dictionary entries.
  void add_form(const std::string& name, const std::string& content,
                const std::string& extra = "") {
    forms_[name] = {content, extra};
  }

  // Builds the file: resources 4 with font F1 (5) and the forms from 20 on.
  Object resources() {
    testing::PdfBuilder b = testing::PdfBuilder::simple_pages({""});
    std::string xobjects;
    int num = 20;
    // The map iterates by name, so object numbers follow name order, not the order in which forms
    // were added; the XObject dictionary ties each name to its number.
    for (const auto& [name, form] : forms_) {
      b.stream(num, "/Type /XObject /Subtype /Form " + form.second, form.first);
      xobjects += "/" + name + " " + std::to_string(num) + " 0 R ";
      ++num;
    }
    b.object(4, "<< /Font << /F1 5 0 R >> /XObject << " + xobjects + " >> >>");
    b.object(5, kFont);
    pdf_ = std::make_unique<testing::LoadedPdf>(b);
    EXPECT_TRUE(pdf_->loaded());
    return pdf_->object(4);
  }

  std::vector<TextRun> run(const std::string& content, PdfLimits limits = PdfLimits{}) {
    const Resources list{resources()};
    PageInterpreter st(limits);
    interpret_content_stream(st, content, list, 0, limits.max_ops);
    // The interpreter is local to this call, so its flag is copied out for the test to read after
    // the runs are returned.
    over_budget_ = st.over_budget;
    return std::move(st.runs);
  }

  std::map<std::string, std::pair<std::string, std::string>> forms_;
  std::unique_ptr<testing::LoadedPdf> pdf_;
  bool over_budget_ = false;
};

TEST_F(Interpreter, PlacesAShownString) {
  const auto runs = run("BT /F1 12 Tf 72 700 Td (Hello) Tj ET");
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].text, "Hello");
  EXPECT_DOUBLE_EQ(runs[0].x, 72);
  EXPECT_DOUBLE_EQ(runs[0].y, 700);
  EXPECT_DOUBLE_EQ(runs[0].size, 12);
  EXPECT_DOUBLE_EQ(runs[0].width, 5 * 0.5 * 12);
}

TEST_F(Interpreter, RiseMovesTheStartAlongTheVerticalAxis) {
  // Rise shifts y alone. The second string starts at x = 5, the advance of one byte (0.5 * 10),
  // and is back on the baseline once the rise is 0.
  const auto runs = run("BT /F1 10 Tf 3 Ts (a) Tj 0 Ts (b) Tj ET");
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_DOUBLE_EQ(runs[0].y, 3);
  EXPECT_DOUBLE_EQ(runs[1].y, 0);
  EXPECT_DOUBLE_EQ(runs[1].x, 5);
}

TEST_F(Interpreter, TransformationScalesEverything) {
  // Runs are reported in page space: the point (10, 20) doubles to (20, 40), and the width 2 * 0.5
  // * 10 = 10 becomes 20.
  const auto runs = run("2 0 0 2 0 0 cm BT /F1 10 Tf 10 20 Td (ab) Tj ET");
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_DOUBLE_EQ(runs[0].x, 20);
  EXPECT_DOUBLE_EQ(runs[0].y, 40);
  EXPECT_DOUBLE_EQ(runs[0].size, 20);
  EXPECT_DOUBLE_EQ(runs[0].width, 20);
}

TEST_F(Interpreter, ArrayAdjustmentsMoveTheNextString) {
  // Adjustments are thousandths of the font size and are subtracted, so -1000 at size 10 opens a
  // gap of 10: A covers 0 to 5 and B starts at 15.
  const auto runs = run("BT /F1 10 Tf [(A) -1000 (B)] TJ ET");
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_DOUBLE_EQ(runs[1].x, runs[0].x + runs[0].width + 10);
}

TEST_F(Interpreter, WordSpacingFollowsTheDecodedSpace) {
  // Horizontal scaling applies to the word spacing too: (5 + 5) * 0.5 = 5, both as the width of
  // the space and as the start of x.
  const auto runs = run("BT /F1 10 Tf 5 Tw 50 Tz ( ) Tj (x) Tj ET");
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_DOUBLE_EQ(runs[0].width, (0.5 * 10 + 0 + 5) * 0.5);
  EXPECT_DOUBLE_EQ(runs[1].x, (0.5 * 10 + 5) * 0.5);
}

TEST_F(Interpreter, MissingFontShowsNothingUntilAGoodOne) {
  const auto runs = run("BT /F9 10 Tf (lost) Tj /F1 10 Tf (kept) Tj ET");
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].text, "kept");
  EXPECT_DOUBLE_EQ(runs[0].x, 0) << "a string without a font does not advance";
}

TEST_F(Interpreter, TextStateOutlivesRestore) {
  // The font is set between q and Q only. Were it rolled back by Q, the second text object would
  // have no font and yield no run.
  const auto runs = run("q BT /F1 10 Tf ET Q BT (x) Tj ET");
  ASSERT_EQ(runs.size(), 1u);
}

TEST_F(Interpreter, SavedMatricesAreCapped) {
  std::string content;
  // The n-th q saves the offset n - 1, so the last one kept holds 255 and the first Q goes from
  // 300 straight to 255.
  for (int i = 0; i < 300; ++i)
    content += "q 1 0 0 1 1 0 cm ";
  for (int i = 0; i < 300; ++i)
    content += "Q ";
  content += "BT /F1 10 Tf (x) Tj ET";
  const auto runs = run(content);
  ASSERT_EQ(runs.size(), 1u);
  // Only the first 256 q saved; the 256th Q restores the matrix saved first and the last 44 Q
  // do nothing.
  EXPECT_DOUBLE_EQ(runs[0].x, 0);
}

TEST_F(Interpreter, ActualTextReplacesTheSpan) {
  // The replacement run is emitted at EMC, starts where the first glyph stood and spans both: 5 +
  // 5 = 10. Without EMC, as in the last check, the shown text is held back and lost.
  const auto runs =
      run("BT /F1 10 Tf 5 6 Td /Span << /ActualText (fi) >> BDC (f) Tj (i) Tj EMC ET");
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].text, "fi");
  EXPECT_DOUBLE_EQ(runs[0].x, 5);
  EXPECT_DOUBLE_EQ(runs[0].y, 6);
  EXPECT_DOUBLE_EQ(runs[0].width, 10);
  EXPECT_TRUE(run("BT /F1 10 Tf /Span << /ActualText (fi) >> BDC (f) Tj ET").empty());
}

TEST_F(Interpreter, ActualTextStrings) {
  // A leading FEFF selects big-endian UTF-16; without it <E9> is read as a single-byte character.
  // A span that shows nothing, even with no font set, still yields its text.
  const auto utf16 = run("/Span << /ActualText <FEFF00660069> >> BDC EMC");
  ASSERT_EQ(utf16.size(), 1u);
  EXPECT_EQ(utf16[0].text, "fi");
  const auto latin1 = run("/Span << /ActualText <E9> >> BDC EMC");
  ASSERT_EQ(latin1.size(), 1u);
  EXPECT_EQ(latin1[0].text, "\xC3\xA9");
}

TEST_F(Interpreter, FormIsDrawnWithItsMatrix) {
  // X1 has six numbers followed by a name, and the surplus entry does no harm. X2 falls one number
  // short, so it is drawn at its plain size.
  add_form("X1", "BT /F1 10 Tf (in) Tj ET", "/Matrix [2 0 0 2 0 0 /X]");
  add_form("X2", "BT /F1 10 Tf (five) Tj ET", "/Matrix [2 0 0 2 0]");
  const auto runs = run("1 0 0 1 10 0 cm /X1 Do /X2 Do BT /F1 10 Tf (after) Tj ET");
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_DOUBLE_EQ(runs[0].size, 20);
  EXPECT_DOUBLE_EQ(runs[0].x, 10);
  EXPECT_DOUBLE_EQ(runs[1].size, 10) << "a matrix of five numbers is not used";
  EXPECT_DOUBLE_EQ(runs[2].x, 10) << "the page's state is restored after a form";
}

TEST_F(Interpreter, SelfDrawingFormIsDrawnOnce) {
  add_form("Loop", "BT /F1 10 Tf (loop) Tj ET /Loop Do");
  // The nesting limit alone would allow eight runs here; getting one shows that a form already
  // being drawn is not entered again.
  const auto runs = run("/Loop Do");
  ASSERT_EQ(runs.size(), 1u);
}

TEST_F(Interpreter, FormsNestAtMostEightDeep) {
  // F0 draws F1, ..., F8 draws F9; each shows its own number.
  for (int i = 0; i <= 9; ++i) {
    add_form("F" + std::to_string(i),
             "BT /F1 10 Tf (" + std::to_string(i) + ") Tj ET /F" + std::to_string(i + 1) + " Do");
  }
  const auto runs = run("/F0 Do");
  EXPECT_EQ(runs.size(), 8u);
}

TEST_F(Interpreter, OperationBudgetIsShared) {
  add_form("Big", "q Q q Q q Q q Q");
  PdfLimits limits;
  // The Do counts along with the form's own eight operations, nine in all, so ten leaves one to
  // spare.
  limits.max_ops = 8;
  run("/Big Do", limits);
  EXPECT_TRUE(over_budget_) << "one Do and eight form operations exceed eight";
  limits.max_ops = 10;
  run("/Big Do", limits);
  EXPECT_FALSE(over_budget_);
}

TEST_F(Interpreter, OversizedFormFailsThePage) {
  // Blanks contain no operations and the page content is just 7 bytes, so the form's 100 bytes are
  // what trips the limit of 99.
  add_form("Big", std::string(100, ' '));
  PdfLimits limits;
  limits.max_content_bytes = 99;
  run("/Big Do", limits);
  EXPECT_TRUE(over_budget_);
}

TEST_F(Interpreter, ListFormRunsTheSameOperations) {
  PdfLimits limits;
  PageInterpreter st(limits);
  const Resources list{resources()};
  interpret_content(st, tokenize_content("BT /F1 12 Tf (Hi) Tj ET", 100), list, 0);
  ASSERT_EQ(st.runs.size(), 1u);
  // BT, Tf, Tj and ET cost one unit each.
  EXPECT_EQ(st.budget, limits.max_ops - 4);
}

TEST(Matrix, Concatenation) {
  const Matrix a{1, 2, 3, 4, 5, 6}, b{7, 8, 9, 10, 11, 12};
  // The first matrix applies first: 1*7 + 2*9 = 25 for the first entry, and 5*7 + 6*9 + 11 = 100
  // for the horizontal offset. Swapping the arguments gives another result.
  EXPECT_EQ(concat_matrix(a, b), (Matrix{25, 28, 57, 64, 100, 112}));
}

TEST(TextString, Decoding) {
  EXPECT_EQ(decode_text_string(std::string("\xFE\xFF\x00\x66\x00\x69", 6)), "fi");
  EXPECT_EQ(decode_text_string("\xE9"), "\xC3\xA9");
  // The explicit lengths keep the zero bytes in the strings. Here D83D has no low surrogate after
  // it and becomes U+FFFD, 0041 survives, and the unpaired last byte is dropped.
  EXPECT_EQ(decode_text_string(std::string("\xFE\xFF\xD8\x3D\x00\x41\x00", 7)), "\xEF\xBF\xBD"
                                                                                "A");
}

} // namespace
} // namespace vemra::pdf
