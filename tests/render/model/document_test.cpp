// The model's copies and releases (deep, independent, safe at any nesting depth) and the text
// dump's golden form.
#include <gtest/gtest.h>

#include <pthread.h>

#include <functional>

#include "render/model/document.h"

namespace vemra::render {
namespace {

// Leaves the paragraph's other fields at their defaults, so a dump of it shows only the run's
// text.
Paragraph text_paragraph(std::string text) {
  Paragraph p;
  render::Run r;
  r.text = std::move(text);
  p.runs.push_back(std::move(r));
  return p;
}

// A frame inside a table cell inside a frame ..., `depth` levels, built without recursion.
Block deep_nesting(std::size_t depth) {
  Block inner = text_paragraph("bottom");
  for (std::size_t level = 0; level < depth; ++level) {
    // Even levels wrap in a frame and odd ones in a one-cell table. With a depth of 30000 the last
    // level is 29999, so the outermost block is a table and there are 15000 of each kind.
    if (level % 2 == 0) {
      Frame frame;
      frame.blocks.push_back(std::move(inner));
      // The tree so far is moved into its new wrapper. Copying it would clone the whole subtree at
      // each level, making the build quadratic in `depth`.
      inner = std::move(frame);
    } else {
      TableCell cell;
      cell.blocks.push_back(std::move(inner));
      Table table;
      table.rows.emplace_back().push_back(std::move(cell));
      inner = std::move(table);
    }
  }
  return inner;
}

// Runs `work` on a thread with a small stack: a walk that recursed once per nesting level would
// overflow it long before the depths used below.
void on_small_stack(const std::function<void()>& work) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // 512 KiB shared over 30000 levels leaves about 17 bytes per level, too little for even a
  // minimal call frame, so a recursive walk cannot get through by luck.
  pthread_attr_setstacksize(&attr, 512 * 1024);
  auto body = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  pthread_t thread;
  // The thread gets only the address of `work`, which stays valid because this function joins
  // before it returns. The cast drops const for the `void*` parameter, and the thread body puts it
  // back before calling.
  ASSERT_EQ(pthread_create(&thread, &attr, body, const_cast<std::function<void()>*>(&work)), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

// Other tests push into `std::get<Flow>(doc.content)` without setting the content first. If the
// default alternative changed, that call would throw.
TEST(DocumentModel, DefaultsAreThoseReadersStartFrom) {
  Document doc;
  EXPECT_TRUE(std::holds_alternative<Flow>(doc.content));
  EXPECT_TRUE(doc.notes.empty());
  EXPECT_FALSE(doc.title);
  EXPECT_FALSE(doc.page);
  EXPECT_TRUE(doc.page_setup.header.empty());
  EXPECT_EQ(doc.page_setup.header_distance, 0);
  Paragraph p;
  EXPECT_EQ(p.list, ListKind::None);
  EXPECT_EQ(p.align, Align::Left);
  EXPECT_FALSE(p.heading);
  render::Run r;
  EXPECT_EQ(r.valign, VAlign::Baseline);
  Block b;
  EXPECT_TRUE(std::holds_alternative<Paragraph>(b));
  TableCell cell;
  // A span counts the cell itself, so an unmerged cell has 1 and not 0.
  EXPECT_EQ(cell.colspan, 1u);
  EXPECT_EQ(cell.rowspan, 1u);
}

TEST(DocumentModel, CopyOfFramesWithTablesIsIndependent) {
  // A table whose cell holds a frame that holds a table.
  TableCell inner_cell;
  inner_cell.blocks.push_back(text_paragraph("inner"));
  Table inner_table;
  inner_table.rows.emplace_back().push_back(std::move(inner_cell));
  Frame frame;
  frame.blocks.push_back(std::move(inner_table));
  frame.width = 100;
  TableCell outer_cell;
  outer_cell.blocks.push_back(std::move(frame));
  outer_cell.colspan = 2;
  Table outer;
  outer.rows.emplace_back().push_back(std::move(outer_cell));
  outer.col_widths = {10, 20};
  std::vector<Block> source;
  source.push_back(std::move(outer));
  // The dump stands for the whole tree in the comparisons below, in place of checks field by
  // field.
  const std::string before = dump_blocks(source);

  // The copy is on the heap so that `reset` can free it while the source is still in use. Storage
  // shared between the two would then show up in the source's dump.
  auto copy = std::make_unique<std::vector<Block>>(clone_blocks(source));
  EXPECT_EQ(dump_blocks(*copy), before);
  // Change and then free the copy: the source keeps its text.
  auto& copied_frame = std::get<Frame>(std::get<Table>((*copy)[0]).rows[0][0].blocks[0]);
  std::get<Paragraph>(std::get<Table>(copied_frame.blocks[0]).rows[0][0].blocks[0]).runs[0].text =
      "changed";
  // Proves that the dump reaches text this deeply nested. Without it, the later comparison with
  // `before` could pass on a dump that left the inner text out.
  EXPECT_NE(dump_blocks(*copy), before);
  copy.reset();
  EXPECT_EQ(dump_blocks(source), before);

  // Copy assignment over a block that held content of its own.
  Block target = text_paragraph("old");
  // The target changes from a paragraph to a table here, so assignment must replace the kind of
  // block as well as its content.
  target = source[0];
  // The braces make a list of one block, the same shape as `source`, so the two dumps can be
  // equal.
  EXPECT_EQ(dump_blocks({target}), before);
}

TEST(DocumentModel, DeepNestingIsCopiedAndFreedWithoutRecursion) {
  // Before the work-list copy and release, freeing this tree recursed once per level and
  // overflowed the stack.
  on_small_stack([] {
    // The trees are locals of this lambda, so their destructors also run on the small stack.
    // Declared outside it, they would be freed on the test's own, larger stack.
    Block deep = deep_nesting(30000);
    Block copy = deep;
    EXPECT_EQ(flat_text(copy), "bottom\n");
    Document doc;
    // Moving the copy into a document lets the next line test `Document`'s own copy as well as
    // `Block`'s. Three deep trees are then alive, in `deep`, `doc` and `doc_copy`.
    std::get<Flow>(doc.content).push_back(std::move(copy));
    Document doc_copy = doc;
    EXPECT_EQ(flat_text(std::get<Flow>(doc_copy.content)), "bottom\n");
  });
}

// Each paragraph's text and the picture's alternative text end in a newline, and cells are read
// left to right. The page break adds nothing, so "after" directly follows "logo".
TEST(DocumentModel, FlatTextReadsNestedContentInOrder) {
  TableCell a;
  a.blocks.push_back(text_paragraph("a"));
  TableCell b;
  b.blocks.push_back(text_paragraph("b"));
  Image picture;
  picture.alt = "logo";
  b.blocks.push_back(picture);
  Table table;
  table.rows.emplace_back().push_back(std::move(a));
  table.rows.back().push_back(std::move(b));
  std::vector<Block> blocks;
  blocks.push_back(text_paragraph("before"));
  blocks.push_back(std::move(table));
  blocks.push_back(PageBreak{});
  blocks.push_back(text_paragraph("after"));
  EXPECT_EQ(flat_text(blocks), "before\na\nb\nlogo\nafter\n");
}

// Fields left at their defaults are absent from this golden: `page_setup` shows the footer
// distance of 36 but no header distance, which is 0. A new field with a default can follow the
// same rule and leave the text unchanged.
TEST(DocumentDump, FlowDocumentGolden) {
  Document doc;
  doc.title = "Report \"Q1\"";
  doc.notes = {"This file is long, so only the first part is shown."};
  doc.page = PageGeometry{612, 792, 72, 72, 72, 72};
  Section section;
  section.restart_numbering = true;
  section.page_number_format = 1;
  render::Run field;
  field.text = "Page \uE000 of \uE001";
  Paragraph footer;
  footer.runs.push_back(field);
  footer.align = Align::Center;
  section.footer.push_back(footer);
  doc.page_setup.sections.push_back(section);
  doc.page_setup.footer_distance = 36;

  Paragraph total;
  render::Run bold;
  bold.text = "Total\t12";
  bold.bold = true;
  bold.font = "Arial";
  bold.size = 10.5f;
  // The dump writes colours as two hex digits per channel: 31 is 1f, 78 is 4e and 121 is 79,
  // giving #1f4e79.
  bold.color = Rgb{31, 78, 121};
  total.runs.push_back(bold);
  total.align = Align::Right;
  total.tab_layout = true;
  Paragraph item = text_paragraph("item");
  item.list = ListKind::Numbered;
  item.list_level = 1;
  item.bullet = U'\u2022';
  Image image;
  image.mime = "image/png";
  // Image data is dumped as its length and a hash, so changed bytes still change the golden
  // without being listed in it.
  image.data = {1, 2, 3};
  image.width = 20;
  Frame frame;
  // The first flag prints as `x_from_page` and the third as `behind_text`. The second is false and
  // so has no word in the dump.
  frame.placement = PlaceAbsolute{true, false, true};
  frame.x = 10;
  frame.y = 20;
  frame.blocks.push_back(image);
  auto& flow = std::get<Flow>(doc.content);
  flow.push_back(total);
  flow.push_back(item);
  flow.push_back(SectionBreak{});
  flow.push_back(frame);
  flow.push_back(PageBreak{});

  // In a raw string the backslashes are literal, so the golden holds the dump's own escapes for
  // the quotes and the tab. The line break before the closing delimiter requires the dump to end
  // in a newline.
  EXPECT_EQ(dump_document(doc), R"(document
  title "Report \"Q1\""
  note "This file is long, so only the first part is shown."
  page width=612 height=792 margin_left=72 margin_right=72 margin_top=72 margin_bottom=72
  page_setup footer_distance=36
    section restart_numbering page_number_format=1
      footer
        paragraph align=center
          run "Page \u{e000} of \u{e001}"
  flow
    paragraph align=right tab_layout
      run "Total\t12" font="Arial" size=10.5 color=#1f4e79 bold
    paragraph list=numbered list_level=1 bullet="•"
      run "item"
    section_break
    frame placement=absolute x_from_page behind_text x=10 y=20
      image mime="image/png" bytes=3 fnv=d0aa6218672cf5ab width=20
    page_break
)");
}

TEST(DocumentDump, SlidesAndSheetsGolden) {
  Document slides;
  Slide slide;
  slide.width = 720;
  slide.height = 540;
  slide.gradient = Gradient{{{0, {255, 0, 0}}, {1, {0, 0, 255}}}, 90};
  Shape box;
  box.geometry = ShapeRoundRect{0.25f};
  box.fill = Rgb{68, 114, 196};
  box.content = ShapeText{text_paragraph("Title")};
  box.width = 200;
  box.height = 100;
  slide.shapes.push_back(box);
  // Nothing but the content is set, yet position, size and geometry are still printed with their
  // defaults. The unset fill is left out.
  Shape table_shape;
  SlideTable table;
  table.col_widths = {50};
  SlideTableCell cell;
  // Index 0 is the left border, printed as its width and then its colour. Borders that are not set
  // are omitted.
  cell.borders[0] = CellBorder{1, {0, 0, 0}};
  cell.covered = true;
  table.rows.push_back({{cell}, 20});
  table_shape.content = table;
  slide.shapes.push_back(table_shape);
  slides.content = Slides{slide};
  EXPECT_EQ(dump_document(slides), R"(document
  slides
    slide width=720 height=540
      gradient angle=90 stops=0:#ff0000,1:#0000ff
      shape x=0 y=0 width=200 height=100 geometry=round_rect/0.25 fill=#4472c4
        text
          paragraph
            run "Title"
      shape x=0 y=0 width=0 height=0 geometry=rect
        table col_widths=50
          row height=20
            cell padding=0,0,0,0 border_left=1/#000000 covered
)");

  Document sheets;
  Sheet sheet;
  sheet.name = "Sales";
  // The total is independent of the rows held: the sheet claims 3 rows but stores one.
  // `total_cols` is printed even at 0.
  sheet.total_rows = 3;
  sheet.merges.push_back({0, 0, 1, 2});
  SheetCell c;
  c.text = "1 < 2";
  c.bold = true;
  c.align = Align::Right;
  sheet.rows.push_back({c});
  sheets.content = Sheets{sheet};
  EXPECT_EQ(dump_document(sheets), R"(document
  sheets
    sheet name="Sales" total_rows=3 total_cols=0
      merge row=0 col=0 rows=1 cols=2
      row
        cell "1 < 2" bold align=right
)");
}

TEST(DocumentDump, ContentDeeperThanTheCapIsDumpedFlat) {
  on_small_stack([] {
    std::vector<Block> blocks;
    blocks.push_back(deep_nesting(30000));
    const std::string dump = dump_blocks(blocks);
    // The rest of the tree below the cap becomes one quoted line of flat text. The doubled
    // backslash matches the dump's written escape, not a real newline. The search leaves the exact
    // depth of the cap open.
    EXPECT_NE(dump.find("nested_too_deep \"bottom\\n\""), std::string::npos);
  });
}

} // namespace
} // namespace vemra::render
