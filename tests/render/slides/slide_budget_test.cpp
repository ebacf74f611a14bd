// The presentation budget the slide readers share: shapes and cells counted with their text,
// spent for good once a charge is refused.
#include <gtest/gtest.h>

#include "render/slides/slide_budget.h"

namespace vemra::render {
namespace {

Shape text_shape(const std::string& text) {
  Run run;
  run.text = text;
  Paragraph paragraph;
  paragraph.runs.push_back(run);
  Shape shape;
  shape.content = ShapeText{paragraph};
  return shape;
}

TEST(SlideBudget, ChargesShapesCellsAndText) {
  SlideBudget budget;
  EXPECT_TRUE(budget.charge(text_shape("four")));
  SlideTable table;
  table.rows.resize(2);
  table.rows[0].cells.resize(3);
  table.rows[1].cells.resize(2);
  Shape with_table;
  with_table.content = table;
  // One for the shape, five for its cells: what is left is exactly what can still be paid.
  EXPECT_TRUE(budget.charge(with_table));
  EXPECT_TRUE(budget.charge(kSlideItemBudget - 7, 0));
  EXPECT_FALSE(budget.spent());
  EXPECT_FALSE(budget.charge(Shape{}));
  EXPECT_TRUE(budget.spent());
  // Once refused, even a free charge is refused.
  EXPECT_FALSE(budget.charge(0, 0));
}

// Fault: paragraphs and runs cost nothing, so one shape of a million empty paragraphs cost one
// item. With its text, a shape pays for each paragraph and run, its cells' included; the plain
// charge still counts shapes and cells only.
TEST(SlideBudget, ChargeWithTextCountsParagraphsAndRuns) {
  Shape text = text_shape("four");
  std::get<ShapeText>(text.content).emplace_back();
  SlideTable table;
  table.rows.resize(1);
  table.rows[0].cells.resize(2);
  for (SlideTableCell& cell : table.rows[0].cells) {
    cell.paragraphs = std::get<ShapeText>(text_shape("ab").content);
  }
  Shape with_table;
  with_table.content = table;
  SlideBudget budget;
  // The text shape: itself, two paragraphs, one run (4); the table: itself, two cells, two
  // paragraphs, two runs (7).
  EXPECT_TRUE(budget.charge(kSlideItemBudget - 11, kSlideTextBudget - 8));
  EXPECT_TRUE(budget.charge_with_text(text));
  EXPECT_TRUE(budget.charge_with_text(with_table));
  EXPECT_TRUE(budget.charge(0, 0));
  EXPECT_FALSE(budget.charge(1, 0));

  SlideBudget plain;
  EXPECT_TRUE(plain.charge(kSlideItemBudget - 4, 0));
  EXPECT_TRUE(plain.charge(text));
  EXPECT_TRUE(plain.charge(with_table));
  EXPECT_FALSE(plain.charge(1, 0));
}

TEST(SlideBudget, TextTotal) {
  SlideBudget budget;
  EXPECT_TRUE(budget.charge(1, kSlideTextBudget - 3));
  EXPECT_FALSE(budget.charge(text_shape("four")));
  EXPECT_TRUE(budget.spent());
}

TEST(SlideBudget, LongPresentationNote) {
  EXPECT_EQ(long_presentation_note(1000),
            "This presentation is long, so only the first 1000 slides are shown.");
  EXPECT_EQ(long_presentation_note(7),
            "This presentation is long, so only the first 7 slides are shown.");
}

} // namespace
} // namespace vemra::render
