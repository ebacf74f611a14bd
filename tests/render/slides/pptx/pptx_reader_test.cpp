// The .pptx reader over packages built in code: what LibreOffice never writes (hidden master
// shapes, background fills, long slide lists, damaged parts) and the limits that keep a hostile
// package from costing more than one pass over each part.
#include <gtest/gtest.h>

#include <variant>

#include "render/drawing/metafile_builder.h"
#include "render/html/html.h"
#include "render/package.h"
#include "render/render.h"
#include "render/slides/pptx/pptx_package.h"
#include "render/slides/pptx/pptx_reader.h"
#include "render/slides/slide_budget.h"

namespace vemra::render {
namespace {

using testing::build_pptx;
using testing::item;
using testing::pptx_fill;
using testing::pptx_p;
using testing::pptx_part;
using testing::pptx_pic;
using testing::pptx_slide;
using testing::pptx_sp;
using testing::pptx_text_box;
using testing::pptx_xfrm;
using testing::PptxDeck;
using testing::PptxRel;

vemra::expected<Document, RenderError> read(const PptxDeck& deck,
                                            PptxReadCounts* counts = nullptr) {
  return render_pptx(build_pptx(deck), RenderOptions{}, counts);
}

const Slides& slides_of(const vemra::expected<Document, RenderError>& doc) {
  return std::get<Slides>(doc->content);
}

std::string first_text(const Shape& shape) {
  const auto* text = std::get_if<ShapeText>(&shape.content);
  if (text == nullptr || text->empty() || text->front().runs.empty()) {
    return {};
  }
  return text->front().runs.front().text;
}

std::string png_bytes(std::size_t size) {
  std::string data = "\x89PNG\r\n\x1a\n";
  data.resize(size, 'p');
  return data;
}

TEST(PptxReader, WholeFileErrors) {
  const auto no_list = render_pptx(testing::build_zip({item("ppt/other.xml", "<x/>")}), {});
  ASSERT_FALSE(no_list);
  EXPECT_EQ(no_list.error().reason, kPptxNoSlideList);

  PptxDeck empty;
  const auto no_slides = read(empty);
  ASSERT_FALSE(no_slides);
  EXPECT_EQ(no_slides.error().reason, kPptxNoSlides);

  // Every id names nothing: no slide.
  PptxDeck unknown;
  unknown.slides = {pptx_slide("")};
  unknown.ids = {"rId9"};
  EXPECT_EQ(read(unknown).error().reason, kPptxNoSlides);

  // A damaged slide part fails the whole file, however good the other slides are.
  PptxDeck good;
  good.slides = {pptx_slide(pptx_text_box(0, 0, 10, 10, pptx_p("x")))};
  const auto bytes = build_pptx(good);
  {
    // The slide part first, its checksum broken.
    const auto zip = testing::zip_with_bad_first_entry(
        {item("ppt/slides/slide1.xml", good.slides[0]),
         item("ppt/presentation.xml",
              "<p:presentation " + testing::kPptxNamespaces +
                  "><p:sldIdLst><p:sldId r:id=\"rId1\"/></p:sldIdLst></p:presentation>"),
         item("ppt/_rels/presentation.xml.rels",
              testing::pptx_rels({{"rId1", "slides/slide1.xml", ""}}))});
    const auto doc = render_pptx(zip, {});
    ASSERT_FALSE(doc);
    EXPECT_EQ(doc.error().kind, RenderErrorKind::Unreadable);
    EXPECT_EQ(doc.error().reason, "a part of the file is damaged");
  }
  EXPECT_TRUE(render_pptx(bytes, {}));
}

TEST(PptxReader, SlideSize) {
  struct Case {
    std::string size;
    float width;
    float height;
  };
  const Case cases[] = {
      {"<p:sldSz cx=\"12192000\" cy=\"6858000\"/>", 960, 540},
      {"<p:sldSz cx=\"0\" cy=\"6858000\"/>", 720, 540},
      {"<p:sldSz cx=\"-12192000\" cy=\"6858000\"/>", 720, 540},
      {"<p:sldSz cx=\"wide\" cy=\"6858000\"/>", 720, 540},
      {"<p:sldSz cy=\"6858000\"/>", 720, 540},
      {"", 720, 540},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    PptxDeck deck;
    deck.slides = {pptx_slide("")};
    deck.presentation_extra = c.size;
    const auto doc = read(deck);
    ASSERT_TRUE(doc);
    EXPECT_FLOAT_EQ(slides_of(doc)[0].width, c.width);
    EXPECT_FLOAT_EQ(slides_of(doc)[0].height, c.height);
  }
}

TEST(PptxReader, TitleIsKeptAsWritten) {
  struct Case {
    std::string title;
    std::optional<std::string> expected;
  };
  const Case cases[] = {{"  Launch plan ", "  Launch plan "}, {" \n ", std::nullopt}};
  for (const Case& c : cases) {
    PptxDeck deck;
    deck.slides = {pptx_slide("")};
    deck.extra = {item("docProps/core.xml", "<cp:coreProperties xmlns:cp=\"c\" xmlns:dc=\"d\">"
                                            "<dc:title>" +
                                                c.title + "</dc:title></cp:coreProperties>")};
    EXPECT_EQ(read(deck)->title, c.expected);
  }
}

// The slide number is the entry's place in the list, whether or not earlier entries made a slide.
TEST(PptxReader, SlideNumbersCountSkippedEntries) {
  PptxDeck deck;
  deck.slides = {pptx_slide(pptx_text_box(
      0, 0, 100, 20,
      "<a:p><a:fld id=\"f\" type=\"slidenum\"><a:t>9</a:t></a:fld><a:r><a:t> of</a:t></a:r>"
      "</a:p>"))};
  deck.ids = {"rId7", "rId1", "rId1"};
  const auto doc = read(deck);
  ASSERT_TRUE(doc);
  ASSERT_EQ(slides_of(doc).size(), 2u);
  EXPECT_EQ(first_text(slides_of(doc)[0].shapes[0]), "2");
  EXPECT_EQ(first_text(slides_of(doc)[1].shapes[0]), "3");
}

TEST(PptxReader, LongSlideListsAndOnePartNamedByManyIds) {
  for (const std::size_t count : {std::size_t{1000}, std::size_t{1001}}) {
    SCOPED_TRACE(count);
    PptxDeck deck;
    deck.slides = {pptx_slide(pptx_text_box(0, 0, 100, 20, pptx_p("same")))};
    deck.ids.assign(count, "rId1");
    PptxReadCounts counts;
    const auto doc = read(deck, &counts);
    ASSERT_TRUE(doc);
    EXPECT_EQ(slides_of(doc).size(), 1000u);
    if (count == 1001) {
      EXPECT_EQ(doc->notes,
                std::vector<std::string>{"This presentation is long, so only the first 1000 "
                                         "slides are shown."});
    } else {
      EXPECT_TRUE(doc->notes.empty());
    }
    // The slide part, its layout and master are read and walked once, not once per id.
    EXPECT_EQ(counts.parts_walked, 3u);
    EXPECT_LE(counts.parts_read, 12u);
  }
}

// Layouts and masters: their placeholders are never drawn, their other shapes are, under the
// slide's own shapes, unless a showMasterSp="0" hides them.
TEST(PptxReader, MasterAndLayoutLayers) {
  const std::string master_shapes =
      pptx_sp(pptx_xfrm(0, 0, 10, 10) + pptx_fill("FF0000")) +
      pptx_sp(pptx_xfrm(0, 0, 50, 50) + pptx_fill("00FF00"), "", "<p:ph type=\"title\"/>");
  const std::string layout_shapes = pptx_sp(pptx_xfrm(20, 0, 10, 10) + pptx_fill("0000FF"));
  const std::string master_bg = "<p:bg><p:bgPr>" + pptx_fill("112233") + "</p:bgPr></p:bg>";
  struct Case {
    std::string slide_attributes;
    std::string layout_attributes;
    std::vector<Rgb> fills; // of the shapes drawn, in order
    std::optional<Rgb> background;
  };
  const Rgb red{255, 0, 0};
  const Rgb blue{0, 0, 255};
  const Rgb white{255, 255, 255};
  const Rgb master_colour{0x11, 0x22, 0x33};
  const Case cases[] = {
      {"", "", {red, blue, white}, master_colour},
      {" showMasterSp=\"0\"", "", {white}, std::nullopt},
      // The hidden master is not looked at for the background either.
      {"", " showMasterSp=\"0\"", {blue, white}, std::nullopt},
      {" showMasterSp=\"false\"", "", {red, blue, white}, master_colour},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slide_attributes + c.layout_attributes);
    PptxDeck deck;
    deck.master = pptx_part("sldMaster", master_shapes, "", master_bg);
    deck.layout = pptx_part("sldLayout", layout_shapes, c.layout_attributes);
    deck.slides = {
        pptx_slide(pptx_sp(pptx_xfrm(40, 0, 10, 10) + pptx_fill("FFFFFF")), c.slide_attributes)};
    const auto doc = read(deck);
    ASSERT_TRUE(doc);
    const Slide& slide = slides_of(doc)[0];
    std::vector<Rgb> fills;
    for (const Shape& shape : slide.shapes) {
      fills.push_back(shape.fill.value_or(Rgb{1, 1, 1}));
    }
    EXPECT_EQ(fills, c.fills);
    EXPECT_EQ(slide.background, c.background);
  }
}

TEST(PptxReader, BackgroundsAndBackgroundFills) {
  const std::string master_bg = "<p:bg><p:bgPr>" + pptx_fill("112233") + "</p:bgPr></p:bg>";
  // A shape with useBgFill takes the background colour the master gives.
  PptxDeck deck;
  deck.master = pptx_part("sldMaster", "", "", master_bg);
  deck.slides = {pptx_slide(
      pptx_sp(pptx_xfrm(0, 0, 10, 10) + pptx_fill("FFFFFF"), "", "", " useBgFill=\"1\""))};
  auto doc = read(deck);
  ASSERT_TRUE(doc);
  EXPECT_EQ(slides_of(doc)[0].shapes[0].fill, (Rgb{0x11, 0x22, 0x33}));

  // The slide's own picture background decides alone, even when it is too large to show.
  deck.slides = {pptx_slide("", "",
                            "<p:bg><p:bgPr><a:blipFill><a:blip r:embed=\"rIdB\"/></a:blipFill>"
                            "</p:bgPr></p:bg>")};
  deck.slide_rels = {{{"rIdB", "../media/big.png", ""}}};
  deck.extra = {item("ppt/media/big.png", png_bytes(8388609))};
  doc = read(deck);
  ASSERT_TRUE(doc);
  EXPECT_FALSE(slides_of(doc)[0].background);
  EXPECT_FALSE(slides_of(doc)[0].background_image);

  // One that can be shown is stretched over the slide.
  deck.extra = {item("ppt/media/big.png", png_bytes(100))};
  doc = read(deck);
  ASSERT_TRUE(doc);
  ASSERT_TRUE(slides_of(doc)[0].background_image);
  EXPECT_EQ(slides_of(doc)[0].background_image->width, 720);
}

// Fault: a picture was read and counted once per reference, so a 1 MiB master logo used up the
// 64 MiB total by slide 65 and every picture after it vanished.
TEST(PptxReader, AMasterPictureIsReadAndCountedOnce) {
  PptxDeck deck;
  deck.master = pptx_part("sldMaster", pptx_pic("rIdLogo", 0, 0, 50, 50));
  deck.master_rels = {{"rIdLogo", "../media/logo.png", ""}};
  deck.extra = {item("ppt/media/logo.png", png_bytes(1 << 20)),
                item("ppt/media/late.png", png_bytes(1000))};
  deck.slides.assign(70, pptx_slide(""));
  deck.slides.back() = pptx_slide(pptx_pic("rIdLate", 100, 0, 50, 50));
  deck.slide_rels.assign(70, {});
  deck.slide_rels.back() = {{"rIdLate", "../media/late.png", ""}};
  const auto doc = read(deck);
  ASSERT_TRUE(doc);
  const Slides& slides = slides_of(doc);
  ASSERT_EQ(slides.size(), 70u);
  const Image* first = std::get_if<Image>(&slides[0].shapes[0].content);
  ASSERT_NE(first, nullptr);
  for (const Slide& slide : slides) {
    const Image* logo = std::get_if<Image>(&slide.shapes[0].content);
    ASSERT_NE(logo, nullptr);
    EXPECT_TRUE(logo->data.shares(first->data));
  }
  ASSERT_EQ(slides.back().shapes.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<Image>(slides.back().shapes[1].content));
}

// Fault: metafiles were converted again for every reference and never counted against any total.
TEST(PptxReader, MetafilesAreConvertedOnce) {
  using vemra::test::EmfBuilder;
  using vemra::test::Fields;
  const auto emf = EmfBuilder(0, 0, 1000, 1000).box(43, 1, 2, 300, 400).eof().bytes();
  PptxDeck deck;
  deck.master = pptx_part("sldMaster", pptx_pic("rIdE", 0, 0, 10, 10));
  deck.master_rels = {{"rIdE", "../media/m.EMF", ""}};
  deck.extra = {item("ppt/media/m.EMF", std::string(emf.begin(), emf.end()))};
  deck.slides.assign(3, pptx_slide(""));
  const auto doc = read(deck);
  ASSERT_TRUE(doc);
  const Slides& slides = slides_of(doc);
  const Image* first = std::get_if<Image>(&slides[0].shapes[0].content);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->mime, "image/svg+xml");
  for (const Slide& slide : slides) {
    const Image* again = std::get_if<Image>(&slide.shapes[0].content);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->data.shares(first->data));
  }
}

// The SVG made from metafiles has a total of its own; past it a metafile is too large to show,
// and the raster total is not touched.
TEST(PptxReader, MetafileTotal) {
  using vemra::test::EmfBuilder;
  const auto emf = EmfBuilder(0, 0, 1000, 1000).box(43, 1, 2, 300, 400).eof().bytes();
  const std::string text(emf.begin(), emf.end());
  const auto zip = testing::build_zip(
      {item("a.emf", text), item("b.emf", text), item("bad.emf", "not a metafile")});
  const RenderOptions options;
  auto archive = open_zip(zip, options);
  ASSERT_TRUE(archive);
  PptxPackage package;
  package.archive = &*archive;
  package.options = &options;
  const auto& a = pptx_picture(package, "a.emf");
  ASSERT_TRUE(std::holds_alternative<Image>(a));
  const std::uint64_t one = std::get<Image>(a).data.size();
  EXPECT_EQ(package.svg_total, one);
  package.svg_limit = one + one / 2;
  EXPECT_EQ(std::get<std::string_view>(pptx_picture(package, "b.emf")), kPptxPictureTooLarge);
  EXPECT_EQ(std::get<std::string_view>(pptx_picture(package, "bad.emf")), kPptxPictureText);
  EXPECT_EQ(package.picture_total, 0u);
  // Asked again, a part gives its first answer without reading it again.
  EXPECT_EQ(&pptx_picture(package, "a.emf"), &a);
  EXPECT_EQ(package.svg_total, one);
}

TEST(PptxReader, PictureLimits) {
  const auto zip = testing::build_zip(
      {item("ok.png", png_bytes(8388608)), item("big.png", png_bytes(8388609)),
       item("ten.jpg", std::string(10, 'j')), item("eleven.jpeg", std::string(11, 'j')),
       item("m.wmf", "wmf"), item("t.tiff", "tiff")});
  const RenderOptions options;
  auto archive = open_zip(zip, options);
  ASSERT_TRUE(archive);
  PptxPackage package;
  package.archive = &*archive;
  package.options = &options;
  EXPECT_TRUE(std::holds_alternative<Image>(pptx_picture(package, "ok.png")));
  EXPECT_EQ(std::get<std::string_view>(pptx_picture(package, "big.png")), kPptxPictureTooLarge);
  EXPECT_EQ(std::get<std::string_view>(pptx_picture(package, "m.wmf")), kPptxPictureText);
  EXPECT_EQ(std::get<std::string_view>(pptx_picture(package, "t.tiff")), kPptxPictureText);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(pptx_picture(package, "gone.png")));
  package.picture_total = kPptxMaxPictureTotal - 10;
  EXPECT_EQ(std::get<std::string_view>(pptx_picture(package, "eleven.jpeg")), kPptxPictureTooLarge);
  EXPECT_EQ(package.picture_total, kPptxMaxPictureTotal - 10);
  EXPECT_TRUE(std::holds_alternative<Image>(pptx_picture(package, "ten.jpg")));
  EXPECT_EQ(package.picture_total, kPptxMaxPictureTotal);
}

// Fault: master and layout shapes were copied onto every slide without bound. The slide budget
// stops the copies; the slides it could not pay for are left out, and the note says how many
// were kept.
TEST(PptxReader, MasterCopiesArePaidFromTheSlideBudget) {
  std::string master_shapes;
  for (int i = 0; i < 2000; ++i) {
    master_shapes += pptx_sp(pptx_xfrm(i % 700, 0, 1, 1) + pptx_fill("FF0000"));
  }
  PptxDeck deck;
  deck.master = pptx_part("sldMaster", master_shapes);
  deck.slides = {pptx_slide(pptx_text_box(0, 0, 10, 10, pptx_p("own")))};
  deck.ids.assign(150, "rId1");
  const auto doc = read(deck);
  ASSERT_TRUE(doc);
  const Slides& slides = slides_of(doc);
  std::uint64_t shapes = 0;
  for (const Slide& slide : slides) {
    shapes += slide.shapes.size();
  }
  EXPECT_LE(shapes, kSlideItemBudget);
  ASSERT_EQ(slides.size(), 100u);
  EXPECT_EQ(doc->notes, std::vector<std::string>{long_presentation_note(100)});
  // The last slide kept has its master copies but not its own shape: the budget ran out there,
  // after 99 slides of 2000 copies and the own shape with its paragraph and run.
  EXPECT_EQ(slides.back().shapes.size(), kSlideItemBudget - 99 * 2003);
}

// A shape of one paragraph per text, each of one run.
std::string texts_box(const std::vector<std::string>& texts) {
  std::string paragraphs;
  for (const std::string& text : texts) {
    paragraphs += pptx_p(text);
  }
  return pptx_text_box(0, 0, 100, 20, paragraphs);
}

// A table frame of `columns` grid columns and no position: records the walk keeps, no shape.
std::string unplaced_grid(std::size_t columns) {
  std::string grid;
  grid.reserve(columns * 18);
  for (std::size_t i = 0; i < columns; ++i) {
    grid += "<a:gridCol w=\"1\"/>";
  }
  return "<p:graphicFrame><a:graphic><a:graphicData><a:tbl><a:tblPr/><a:tblGrid>" + grid +
         "</a:tblGrid></a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
}

std::vector<std::string> texts_of(const Slide& slide) {
  std::vector<std::string> out;
  for (const Shape& shape : slide.shapes) {
    std::string text;
    if (const auto* paragraphs = std::get_if<ShapeText>(&shape.content)) {
      for (const Paragraph& p : *paragraphs) {
        for (const Run& run : p.runs) {
          text += run.text;
        }
        text += '|';
      }
    }
    out.push_back(text);
  }
  return out;
}

// Small totals for the parts held at once: the real ones take a million records to reach.
constexpr PptxHeldLimits kThousandRecords{1000, kPptxMaxHeldText};

// Fault: every layout and master was kept for the whole call, and each slide part until its last
// id, with only one walk's records counted: layouts of a little under the part limit each held
// gigabytes together, and no note said anything was left out. Now all the parts held at once
// share one total; the layout walked past it is cut, its slide shows what it read, and the note
// follows.
TEST(PptxReader, PartsHeldAtOnceShareOneRecordTotal) {
  EXPECT_EQ(PptxHeldLimits{}.records, kPptxMaxPartRecords);
  EXPECT_EQ(PptxHeldLimits{}.text_bytes, kPptxMaxPartText);
  const std::size_t columns = 600;
  PptxDeck deck;
  deck.layout =
      pptx_part("sldLayout", pptx_text_box(0, 0, 10, 10, pptx_p("L1")) + unplaced_grid(columns));
  deck.more_layouts = {pptx_part("sldLayout", pptx_text_box(0, 0, 10, 10, pptx_p("L2")) +
                                                  unplaced_grid(columns) +
                                                  pptx_text_box(0, 0, 10, 10, pptx_p("after")))};
  deck.slides = {pptx_slide(pptx_text_box(0, 0, 10, 10, pptx_p("own 1"))),
                 pptx_slide(pptx_text_box(0, 0, 10, 10, pptx_p("own 2")))};
  deck.slide_layouts = {1, 2};
  PptxReadCounts counts;
  const auto doc = render_pptx(build_pptx(deck), RenderOptions{}, &counts, kThousandRecords);
  ASSERT_TRUE(doc);
  EXPECT_EQ(counts.most_records_held, kThousandRecords.records);
  const Slides& slides = slides_of(doc);
  ASSERT_EQ(slides.size(), 2u);
  EXPECT_EQ(texts_of(slides[0]), (std::vector<std::string>{"L1|", "own 1|"}));
  EXPECT_EQ(texts_of(slides[1]), std::vector<std::string>{"L2|"});
  EXPECT_EQ(doc->notes, std::vector<std::string>{long_presentation_note(2)});
}

// The same total, lowered: a slide part is let go (and its records given back) after its last
// id, layouts and masters are not, and run text is held against a total of its own.
TEST(PptxReader, HeldTotalsCountWhatIsStillHeld) {
  // Each layout keeps 2 records, each slide 3 (its shape, one run and one paragraph) and its
  // shape's position.
  constexpr std::uint64_t kPlaced = kPptxBlockRecords<PptxShapeExtras>;
  PptxDeck deck;
  deck.layout = pptx_part("sldLayout", "<p:sp/><p:sp/>");
  deck.more_layouts = {deck.layout, deck.layout};
  for (int i = 1; i <= 3; ++i) {
    deck.slides.push_back(pptx_slide(texts_box({"s" + std::to_string(i)})));
  }
  deck.slide_layouts = {1, 2, 3};
  struct Case {
    PptxHeldLimits limits;
    std::size_t slides;
    bool note;
  };
  const Case cases[] = {
      // Slides 1 and 2 are let go: 3 layouts (6) and the last slide are held at the most.
      {{9 + kPlaced, 1000}, 3, false},
      {{8 + kPlaced, 1000}, 3, true},
      {{5 + kPlaced, 1000}, 2, true},
      // Text: s1, s2 and s3 are held one at a time.
      {{1000, 2}, 3, false},
      {{1000, 1}, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.limits.records) + " " + std::to_string(c.limits.text_bytes));
    PptxReadCounts counts;
    const auto doc = render_pptx(build_pptx(deck), RenderOptions{}, &counts, c.limits);
    ASSERT_TRUE(doc);
    EXPECT_LE(counts.most_records_held, c.limits.records);
    EXPECT_EQ(slides_of(doc).size(), c.slides);
    EXPECT_EQ(doc->notes.size(), c.note ? 1u : 0u);
  }
}

// Fault: a slide whose part was cut at the record limit showed none of its shapes. Now it shows
// the shapes read before the cut, the one being read with what it had read, then the note.
TEST(PptxReader, CutPartShowsWhatItRead) {
  PptxDeck deck;
  deck.slides = {pptx_slide(pptx_text_box(0, 0, 10, 10, pptx_p("before")) + unplaced_grid(1000) +
                            pptx_text_box(0, 0, 10, 10, pptx_p("after")))};
  const auto doc = render_pptx(build_pptx(deck), RenderOptions{}, nullptr, kThousandRecords);
  ASSERT_TRUE(doc);
  ASSERT_EQ(slides_of(doc).size(), 1u);
  EXPECT_EQ(texts_of(slides_of(doc)[0]), std::vector<std::string>{"before|"});
  EXPECT_EQ(doc->notes, std::vector<std::string>{long_presentation_note(1)});

  // Cut inside a shape's text: that shape shows the paragraphs it read. A layout cut alike shows
  // its shapes read, and nothing of the slide is drawn over them.
  PptxDeck inside;
  inside.slides = {pptx_slide(texts_box({"a"}) + texts_box({"b1", "b2", "b3"}) + texts_box({"c"}))};
  // a: shape, run, paragraph (3); b: shape, then run and paragraph "b1" (6); and both positions.
  const PptxHeldLimits limits{6 + 2 * kPptxBlockRecords<PptxShapeExtras>, kPptxMaxHeldText};
  auto cut = render_pptx(build_pptx(inside), RenderOptions{}, nullptr, limits);
  ASSERT_TRUE(cut);
  EXPECT_EQ(texts_of(slides_of(cut)[0]), (std::vector<std::string>{"a|", "b1|"}));
  EXPECT_EQ(cut->notes, std::vector<std::string>{long_presentation_note(1)});
  inside.layout = inside.slides[0];
  inside.slides[0] = pptx_slide(texts_box({"own"}));
  cut = render_pptx(build_pptx(inside), RenderOptions{}, nullptr, limits);
  ASSERT_TRUE(cut);
  EXPECT_EQ(texts_of(slides_of(cut)[0]), (std::vector<std::string>{"a|", "b1|"}));
  EXPECT_EQ(cut->notes, std::vector<std::string>{long_presentation_note(1)});
}

// Fault: paragraphs and runs cost nothing, so a master text shape of many empty paragraphs was
// copied onto every slide for the price of one shape. Each copy now pays for the shape, each of
// its paragraphs and its run.
TEST(PptxReader, ParagraphsAndRunsArePaidFromTheSlideBudget) {
  std::string paragraphs(1000 * 6, ' ');
  for (std::size_t i = 0; i < 1000; ++i) {
    paragraphs.replace(i * 6, 6, "<a:p/>");
  }
  PptxDeck deck;
  deck.master = pptx_part("sldMaster", pptx_text_box(0, 0, 10, 10, paragraphs + pptx_p("x")));
  deck.slides = {pptx_slide("")};
  deck.ids.assign(300, "rId1");
  const auto doc = read(deck);
  ASSERT_TRUE(doc);
  const Slides& slides = slides_of(doc);
  // 1003 items a copy: 199 slides are paid for; the 200th, whose copy is refused, ends the list.
  ASSERT_EQ(slides.size(), kSlideItemBudget / 1003 + 1);
  std::uint64_t items = 0;
  for (const Slide& slide : slides) {
    for (const Shape& shape : slide.shapes) {
      items += 1 + std::get<ShapeText>(shape.content).size() + 1;
    }
  }
  EXPECT_LE(items, kSlideItemBudget);
  EXPECT_EQ(slides[198].shapes.size(), 1u);
  EXPECT_TRUE(slides.back().shapes.empty());
  EXPECT_EQ(doc->notes, std::vector<std::string>{long_presentation_note(slides.size())});
}

// Fault: every sldId of the list was kept, millions of strings for a list no preview shows.
TEST(PptxReader, SlideIdsKeptAreOneMoreThanShown) {
  std::string list;
  for (int i = 0; i < 5000; ++i) {
    list += "<p:sldId r:id=\"rId" + std::to_string(i) + "\"/>";
  }
  const auto ids = read_slide_ids("<p:presentation " + testing::kPptxNamespaces + "><p:sldIdLst>" +
                                  list + "</p:sldIdLst></p:presentation>");
  ASSERT_EQ(ids.size(), kPptxMaxSlides + 1);
  EXPECT_EQ(ids.back(), "rId1000");
}

TEST(PptxReader, ReadThroughTheSniffer) {
  PptxDeck deck;
  deck.slides = {pptx_slide(pptx_text_box(0, 0, 100, 20, pptx_p("sniffed")))};
  const auto bytes = build_pptx(deck);
  const auto doc = sniff_and_read(bytes, "pptx", RenderOptions{});
  ASSERT_TRUE(doc);
  EXPECT_NE(to_html(*doc, {}).find("sniffed"), std::string::npos);
}

} // namespace
} // namespace vemra::render
