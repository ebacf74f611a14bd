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
