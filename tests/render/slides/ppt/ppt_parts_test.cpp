// The pieces of the PowerPoint 97-2003 reader, case by case: the record scan and text-only
// slides, colours and gradients, text property records, paragraphs and runs, shape conversion,
// preset geometry and the Symbol and Wingdings characters.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <variant>

#include "render/slides/ppt/ppt_builder.h"
#include "render/slides/ppt/ppt_records.h"
#include "render/slides/slide_budget.h"

namespace vemra::render {
namespace {

using namespace vemra::test;

formats::Bytes view(const ByteVector& v) {
  // The result only points into `v`, so a test keeps the vector in a named variable for as long as
  // the view is read.
  return formats::Bytes(v.data(), v.size());
}

// ----- the scan

TEST(PptScan, ErrorsAndSizes) {
  // Wraps one text atom holding "A" in `depth` containers, so the depth is the one thing that
  // changes between the two nesting cases.
  auto nested = [](int depth) {
    ByteVector inner = ppt_atom(0x0FA0, {0x41, 0});
    for (int i = 0; i < depth; ++i)
      inner = ppt_container(0x0FF0, {inner});
    return inner;
  };
  // 64 and 65 lie on either side of the depth limit: the first must scan and the second must fail
  // with its own error, not the one for damage.
  const ByteVector deep = nested(65);
  const ByteVector nested64 = nested(64);
  struct Case {
    const char* name;
    ByteVector stream;
    // When set, the scan must fail with this reason, and `size` is not looked at.
    std::optional<std::string> error;
    std::optional<std::pair<float, float>> size;
  };
  // Five bytes are too few for the 8-byte header, and the overrunning atom declares 100 bytes but
  // has 4. An empty stream is not an error. A slide size out of range is not one either: 160000
  // units would be 20000 points, so the scan succeeds and reports no size.
  const std::vector<Case> cases = {
      {"empty", {}, std::nullopt, std::nullopt},
      {"five bytes", ByteVector(5, 1), std::string(kPptDamaged), std::nullopt},
      {"first atom overruns", art_record(0, 0, 0x03E9, ByteVector(4), 100),
       std::string(kPptDamaged), std::nullopt},
      {"64 nested", nested64, std::nullopt, std::nullopt},
      {"65 nested", deep, std::string(kPptNestedTooDeeply), std::nullopt},
      {"document atom", document_atom(5760, 4320), std::nullopt, std::pair{720.0f, 540.0f}},
      {"too tall", document_atom(5760, 160000), std::nullopt, std::nullopt},
      {"zero width", document_atom(0, 4320), std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto scan = ppt_scan_records(view(c.stream));
    if (c.error) {
      ASSERT_FALSE(scan.has_value());
      EXPECT_EQ(scan.error().reason, *c.error);
      // A failed scan has no value, so the checks below cannot run for it.
      continue;
    }
    ASSERT_TRUE(scan.has_value());
    EXPECT_EQ(scan->slide_size, c.size);
  }
}

TEST(PptScan, CollectsSlideTextsOnly) {
  // Texts stand in a master, in a slide and at the top level, and only the slide's may be
  // collected. The empty slide checks that a slide without text still takes its place in the list.
  const ByteVector stream =
      join({main_master({text_chars(u"master")}),
            slide({text_header(0), text_chars(u"title"), text_chars(u"after"), text_bytes("b")}),
            text_chars(u"outside"), slide({})});
  const auto scan = ppt_scan_records(view(stream));
  ASSERT_TRUE(scan.has_value());
  ASSERT_EQ(scan->slide_texts.size(), 2u);
  using Texts = std::vector<std::pair<std::uint32_t, std::string>>;
  // The header gives type 0 to "title" alone. "after" and the one-byte text "b" have no header of
  // their own and fall back to type 4.
  EXPECT_EQ(scan->slide_texts[0].texts, (Texts{{0, "title"}, {4, "after"}, {4, "b"}}));
  EXPECT_TRUE(scan->slide_texts[1].texts.empty());
}

// Slides past the ones shown kept their texts, a Slide container of 8 bytes costing a list of its
// own: a stream of empty slides held three times its size. Only the shown slides' texts are
// kept, and a later slide's text does not fall to the last of them.
TEST(PptScan, SlidesPastTheShownOnesKeepNoTexts) {
  ByteVector stream;
  // The loop includes its bound and so writes one slide more than is shown. Only that last one
  // says "late".
  for (std::size_t k = 0; k <= kMaxPptSlides; ++k) {
    const ByteVector one = slide({text_chars(k < kMaxPptSlides ? u"shown" : u"late")});
    stream.insert(stream.end(), one.begin(), one.end());
  }
  const auto scan = ppt_scan_records(view(stream));
  ASSERT_TRUE(scan.has_value());
  ASSERT_EQ(scan->slide_texts.size(), kMaxPptSlides);
  using Texts = std::vector<std::pair<std::uint32_t, std::string>>;
  // Had the extra slide's text gone to the last kept slide, "late" would appear here as a second
  // entry.
  EXPECT_EQ(scan->slide_texts.back().texts, (Texts{{4, "shown"}}));
}

// Every text atom of a slide was kept, 40 bytes for an atom of 8: a stream of empty or
// one-letter atoms held five times its size. Texts that make no paragraph are not kept, nor those
// of a box already past what the slide budget pays for, nor any of a slide after that.
TEST(PptScan, KeepsOnlyTextsThatCanBeShown) {
  // No text, spaces and tabs, and a paragraph mark with a control character all leave nothing to
  // show. Only the "x" after them is kept, with its own header's type 0.
  const ByteVector blank = slide({text_chars(u""), text_bytes(" \t"), text_chars(u"\r\x01"),
                                  text_header(0), text_chars(u"x")});
  auto scan = ppt_scan_records(view(blank));
  ASSERT_TRUE(scan.has_value());
  using Texts = std::vector<std::pair<std::uint32_t, std::string>>;
  ASSERT_EQ(scan->slide_texts.size(), 1u);
  EXPECT_EQ(scan->slide_texts[0].texts, (Texts{{0, "x"}}));

  // The body box gets five texts more than the kBox that are kept, so the cut falls inside the run
  // of equal atoms.
  constexpr std::size_t kBox = kSlideItemBudget / 2;
  std::vector<ByteVector> atoms(kBox + 5, text_bytes("b"));
  // The title comes after the body box is full. It belongs to another box and must still be kept,
  // which makes kBox + 1 texts in all.
  atoms.push_back(text_header(0));
  atoms.push_back(text_chars(u"t"));
  ByteVector stream = slide(atoms);
  const ByteVector later = slide({text_chars(u"late")});
  stream.insert(stream.end(), later.begin(), later.end());
  scan = ppt_scan_records(view(stream));
  ASSERT_TRUE(scan.has_value());
  // The later slide gets no entry at all, not even an empty one.
  ASSERT_EQ(scan->slide_texts.size(), 1u);
  const auto& kept = scan->slide_texts[0].texts;
  ASSERT_EQ(kept.size(), kBox + 1);
  EXPECT_EQ(kept.back(), (std::pair<std::uint32_t, std::string>{0, "t"}));
}

TEST(PptTextSlide, TitleAndBodyBoxes) {
  PptSlideTexts texts;
  // The title splits at its paragraph marks, and the mark at its end adds no third paragraph. The
  // vertical tab becomes a line break, the blank text goes and the control character is removed.
  // The last literal is in two pieces because "\x01d" would be read as the single character 0x1D.
  texts.texts = {{0, "A\rB\r"},
                 {1, "x\vy"},
                 {4, "  "},
                 {4, "c\x01"
                     "d"}};
  const Slide slide = ppt_text_slide(texts, 720, 540);
  ASSERT_EQ(slide.shapes.size(), 2u);
  const auto& title = std::get<ShapeText>(slide.shapes[0].content);
  ASSERT_EQ(title.size(), 2u);
  EXPECT_EQ(title[0].runs[0].text, "A");
  EXPECT_EQ(title[1].runs[0].text, "B");
  EXPECT_EQ(title[0].runs[0].size, 32);
  EXPECT_TRUE(title[0].runs[0].bold);
  EXPECT_EQ(title[0].align, Align::Center);
  // Types 1 and 4 share one box, but only the paragraph of type 1 gets a bullet.
  const auto& body = std::get<ShapeText>(slide.shapes[1].content);
  ASSERT_EQ(body.size(), 2u);
  EXPECT_EQ(body[0].runs[0].text, "x\ny");
  EXPECT_EQ(body[0].list, ListKind::Bulleted);
  EXPECT_EQ(body[1].runs[0].text, "cd");
  EXPECT_EQ(body[1].list, ListKind::None);
  // The body box is placed in proportion to the slide: 108 is a fifth of the height 540 and 405 is
  // three quarters of it.
  EXPECT_FLOAT_EQ(slide.shapes[1].y, 108);
  EXPECT_FLOAT_EQ(slide.shapes[1].height, 405);

  // A title of nothing but white space makes no shape, so the slide stays empty instead of getting
  // a blank box.
  PptSlideTexts blank;
  blank.texts = {{0, " \r\t"}};
  EXPECT_TRUE(ppt_text_slide(blank, 720, 540).shapes.empty());
}

// ----- colours

TEST(PptColor, Values) {
  const PptScheme scheme;
  // 0x0181 is the fill colour, and colours keep red in the lowest byte, so 0x0000FF is pure red.
  const PptPropMap red_fill{{0x0181, 0x0000FF}};
  // The fill colour refers to the fill colour again. Following it has no end, so the look-up has
  // to give up after a few steps.
  const PptPropMap self_fill{{0x0181, 0x100000F0}};
  struct Case {
    const char* name;
    std::uint32_t value;
    PptPropMap props;
    std::optional<Rgb> color;
  };
  // 0x336699 reads backwards as red 0x99, green 0x66, blue 0x33. A scheme index past the end is
  // held at 7, the last colour. In the darken and lighten cases the byte 0x80 asks for about half:
  // red 255 falls to 127 when darkened, and the zero channels rise to 128 when lightened.
  const std::vector<Case> cases = {
      {"plain", 0x336699, {}, Rgb{0x99, 0x66, 0x33}},
      {"scheme 3", 0x08000003, {}, scheme.colors[3]},
      {"scheme 255", 0x080000FF, {}, scheme.colors[7]},
      {"darken fill", 0x108001F0, red_fill, Rgb{127, 0, 0}},
      {"lighten fill", 0x108002F0, red_fill, Rgb{255, 128, 128}},
      {"unknown system colour", 0x100000F2, red_fill, std::nullopt},
      {"system colour without its property", 0x100000F0, {}, std::nullopt},
      {"three hops", 0x100000F0, self_fill, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ppt_color(c.value, scheme, c.props), c.color);
  }
}

ByteVector shades(std::uint16_t count, std::size_t elements) {
  // The header takes its count from `count` and the body from `elements`, so the two can be made
  // to differ. Each element is a colour and a position, 8 bytes, the size named in the third
  // header word.
  Fields f;
  f.u16(count).u16(count).u16(8);
  for (std::size_t i = 0; i < elements; ++i)
    f.u32(static_cast<std::uint32_t>(i)).u32(static_cast<std::uint32_t>(i * 1000));
  return f.bytes();
}

TEST(PptGradient, Stops) {
  const PptScheme scheme;
  const Rgb base{10, 20, 30};
  const Rgb white{255, 255, 255};
  {
    // Angles are fixed point with 16 fraction bits, so 90 is stored as 90 << 16. Without a second
    // colour the gradient runs from the base to white.
    const Gradient g = ppt_gradient({{0x018B, 90u << 16}}, std::nullopt, base, scheme);
    EXPECT_EQ(g.angle, 90);
    ASSERT_EQ(g.stops.size(), 2u);
    EXPECT_EQ(g.stops[0].color, base);
    EXPECT_EQ(g.stops[1].color, white);
  }
  // The negative angle is stored as an unsigned word and has to be read back as signed. Otherwise
  // it would come out near 65446 degrees.
  EXPECT_EQ(
      ppt_gradient({{0x018B, static_cast<std::uint32_t>(-90 * 65536)}}, std::nullopt, base, scheme)
          .angle,
      -90);
  {
    // A focus of 50 puts the second colour in the middle, which takes a third stop. A focus of 100
    // moves it to the start, so the two stops below swap their colours.
    const Gradient g = ppt_gradient(PptPropMap{{0x018C, 50}}, std::nullopt, base, scheme);
    ASSERT_EQ(g.stops.size(), 3u);
    EXPECT_FLOAT_EQ(g.stops[1].position, 0.5f);
    EXPECT_EQ(g.stops[1].color, white);
  }
  {
    const Gradient g = ppt_gradient(PptPropMap{{0x018C, 100}}, std::nullopt, base, scheme);
    EXPECT_EQ(g.stops[0].color, white);
    EXPECT_EQ(g.stops[1].color, base);
  }
  // One shade is not enough for a gradient, so the two plain stops are used instead.
  const ByteVector one = shades(1, 1);
  EXPECT_EQ(ppt_gradient({}, view(one), base, scheme).stops.size(), 2u);
  // Forty shades are more than are kept: the list is held at 32 stops.
  const ByteVector forty = shades(40, 40);
  EXPECT_EQ(ppt_gradient({}, view(forty), base, scheme).stops.size(), 32u);
}

// ----- property tables and merging

TEST(PptFopt, EntriesAndComplexData) {
  {
    PptShapeRecord record;
    const ByteVector body = Fields().u16(0x0181).u32(1).u16(0x0182).u32(2).u16(0x01).bytes();
    // The count promises three entries, but 14 bytes hold two of 6 bytes and a rest of 2. The rest
    // is ignored and the whole entries count.
    read_fopt(view(body), 3, record); // 14 bytes: two entries
    EXPECT_EQ(record.props, (PptPropMap{{0x0181, 1}, {0x0182, 2}}));
  }
  {
    PptShapeRecord record;
    const ByteVector body =
        Fields().u16(0x80C0).u32(100).u16(0x80C5).u32(2).u16(0x0181).u32(7).u16(0x6162).bytes();
    // The first complex property claims 100 bytes where 2 follow the table. From there on the data
    // cannot be assigned, so the second one gets none either, though its 2 bytes would fit. Both
    // stay as plain values under their ids without bit 0x8000.
    read_fopt(view(body), 3, record);
    EXPECT_TRUE(record.complex_props.empty());
    EXPECT_EQ(record.props, (PptPropMap{{0x00C0, 100}, {0x00C5, 2}, {0x0181, 7}}));
  }
  {
    PptShapeRecord record;
    const ByteVector body = Fields().u16(0x80C0).u32(2).u16(0x0181).u32(7).u16(0x0041).bytes();
    // Here the length 2 matches the 2 bytes after the two entries, so the data is kept under
    // 0x00C0.
    read_fopt(view(body), 2, record);
    ASSERT_EQ(record.complex_props.count(0x00C0), 1u);
    EXPECT_EQ(record.complex_props.at(0x00C0).size(), 2u);
  }
}

TEST(PptMerge, BooleanSets) {
  // In a boolean set the high half says which bits are given and the low half holds their values.
  // Bit 4 from the defaults and bit 0 from the shape combine to 0x00110011. 0x0181 is an ordinary
  // value, which the shape's own simply replaces.
  const PptPropMap defaults{{0x01BF, 0x00100010}, {0x0181, 1}, {0x00FF, 0xFFFF}};
  const PptPropMap own_bit0{{0x01BF, 0x00010001}, {0x0181, 2}, {0x00FF, 0x0001}};
  const PptPropMap merged = merge_ppt_props(&defaults, own_bit0);
  EXPECT_EQ(merged.at(0x01BF), 0x00110011u);
  EXPECT_EQ(merged.at(0x0181), 2u);
  EXPECT_EQ(merged.at(0x00FF), 1u); // not a boolean set
  // Gives bit 4 with the value 0. The shape must be able to switch off what the defaults switch
  // on, so the low half ends up as 0.
  const PptPropMap own_clear4{{0x01BF, 0x00100000}};
  EXPECT_EQ(merge_ppt_props(&defaults, own_clear4).at(0x01BF), 0x00100000u);
  EXPECT_EQ(merge_ppt_props(nullptr, own_clear4).at(0x01BF), 0x00100000u);
}

// The layered look-up gives what merging the three maps into one gives, id for id.
TEST(PptMerge, LayeredLookUpMatchesTheMerge) {
  const PptPropMap defaults{{0x01BF, 0x00100010}, {0x0181, 1}, {0x00FF, 0xFFFF}, {0x0004, 9}};
  const PptPropMap master{{0x01BF, 0x00010001}, {0x0181, 2}, {0x01FF, 0x00080008}};
  // 0x01BF clears a bit that the defaults set, 0x01FF carries a value bit without its mask bit,
  // and 0x0085 is found in this layer only.
  const PptPropMap own{{0x01BF, 0x00100000}, {0x01FF, 0x00000008}, {0x0085, 2}};
  const PptPropMap empty;
  // An empty map and a null pointer must behave alike, as must a shape with no master, which makes
  // six combinations.
  for (const PptPropMap* d : {&defaults, &empty, static_cast<const PptPropMap*>(nullptr)}) {
    for (const PptPropMap* m : {&master, static_cast<const PptPropMap*>(nullptr)}) {
      PptPropMap merged = d ? *d : PptPropMap{};
      if (m)
        merge_ppt_props_into(merged, *m);
      merge_ppt_props_into(merged, own);
      const PptProps layered(d, m, &own);
      EXPECT_EQ(layered.empty(), merged.empty());
      // The last id, 0x0180, is in none of the maps, so the look-up must report it as absent.
      for (std::uint16_t id : {0x01BF, 0x0181, 0x00FF, 0x0004, 0x01FF, 0x0085, 0x0180}) {
        const auto found = merged.find(id);
        EXPECT_EQ(layered.find(id),
                  found == merged.end() ? std::nullopt : std::optional(found->second))
            << std::hex << id;
      }
    }
  }
  EXPECT_TRUE(PptProps(nullptr, nullptr, &empty).empty());
}

// ----- anchors and groups

formats::ByteReader reader_of(const ByteVector& v) {
  // The reader refers to the vector's bytes, so `v` has to outlive it.
  return formats::ByteReader(view(v));
}

TEST(PptShapes, AnchorsAndGroups) {
  {
    // The short form of the anchor: four 16-bit values, top, left, right and bottom. In points x
    // is 1152 / 8 = 144, y is 576 / 8 = 72, the width (2304 - 1152) / 8 = 144 and the height (1152
    // - 576) / 8 = 72.
    const ByteVector body =
        ppt_atom(0xF010, Fields().i16(576).i16(1152).i16(2304).i16(1152).bytes());
    const auto stream = reader_of(body);
    // The scan starts at 0 because the stream is the anchor record itself. Where a whole container
    // is passed, it starts at 8, past the header.
    const auto record = ppt_shape_record(stream, 0, body.size(), PptGroupTransform{});
    ASSERT_TRUE(record.anchor.has_value());
    EXPECT_EQ(*record.anchor, (PptAnchor{144, 72, 144, 72}));
  }
  {
    // A group at depth 1 maps its child rectangle onto its anchor.
    // Its anchor is x 100, y 100, width 200, height 50.
    const ByteVector inner = group({0, 0, 1000, 1000}, child_anchor(100, 100, 300, 150),
                                   {sp(1, {}, {child_anchor(500, 0, 1000, 1000)})});
    const ByteVector outer = ppt_container(0xF003, {inner});
    const auto stream = reader_of(outer);
    std::vector<PptShapeRecord> shapes;
    // The scales 1, 1 replace the default of 1/8, so the numbers stay in master units. The group
    // scales x by 200 / 1000 and y by 50 / 1000, so the child's left edge 500 lands at 100 + 500 *
    // 0.2 = 200 and its size becomes 100 by 50.
    ppt_group_shapes(stream, 8, outer.size(), PptGroupTransform{1, 1, 0, 0}, 0, shapes);
    ASSERT_EQ(shapes.size(), 1u);
    ASSERT_TRUE(shapes[0].anchor.has_value());
    EXPECT_EQ(*shapes[0].anchor, (PptAnchor{200, 100, 100, 50}));
  }
  {
    // 33 groups inside the top one add nothing.
    ByteVector g = ppt_container(0xF003, {sp(1, {}, {client_anchor(0, 0, 8, 8)})});
    // The shape has a good anchor, so its absence from the result is due to the depth alone.
    for (int i = 0; i < 33; ++i)
      g = ppt_container(0xF003, {g});
    const auto stream = reader_of(g);
    std::vector<PptShapeRecord> shapes;
    ppt_group_shapes(stream, 8, g.size(), PptGroupTransform{}, 0, shapes);
    EXPECT_TRUE(shapes.empty());
  }
}

// Fault: right − left of i32 values overflowed, nested group scales reached infinity. The
// arithmetic is 64-bit and double; an anchor that is not finite counts as none, a group transform
// that would not be finite is not applied.
TEST(PptShapes, AnchorArithmeticStaysFinite) {
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  // The width is 2^32 - 1 master units, twice what a 32-bit signed value can hold, times 1/8 for
  // points.
  const auto wide = map_anchor(kMin, kMin, kMax, kMax, PptGroupTransform{});
  ASSERT_TRUE(wide.has_value());
  EXPECT_FLOAT_EQ(wide->width, 4294967295.0f * 0.125f);
  EXPECT_FALSE(map_anchor(0, 0, 1, 1, PptGroupTransform{1e300, 1e300, 0, 0}).has_value());
  // Either step may refuse: child_transform() can return no transform, or map_anchor() can find
  // the result too large for a float. The test accepts both.
  EXPECT_FALSE(
      child_transform(PptAnchor{0, 0, 3e38f, 3e38f}, 0, 0, 1, 1)
          .and_then([](const PptGroupTransform& t) { return map_anchor(0, 0, kMax, kMax, t); })
          .has_value());
  // The child rectangle has no width, 5 to 5, so there is nothing to divide by and no scale
  // exists.
  EXPECT_FALSE(child_transform(PptAnchor{0, 0, 10, 10}, 5, 5, 5, 9).has_value());

  // Groups nested 30 deep, each scaling by 2^31: the transform that would overflow is dropped,
  // so the innermost shape keeps a finite rectangle.
  ByteVector g = ppt_container(0xF003, {sp(1, {{0x0181, 0}}, {child_anchor(0, 0, 10, 10)})});
  // Four levels multiply to about 2^124 and a fifth passes the largest float, near 2^128, so most
  // of the 30 levels lie beyond what an anchor can hold.
  for (int i = 0; i < 30; ++i)
    g = group({0, 0, 1, 1}, child_anchor(0, 0, kMax, kMax), {g});
  const ByteVector top = ppt_container(0xF003, {g});
  const auto stream = reader_of(top);
  std::vector<PptShapeRecord> shapes;
  ppt_group_shapes(stream, 8, top.size(), PptGroupTransform{}, 0, shapes);
  ASSERT_EQ(shapes.size(), 1u);
  // Having no anchor is allowed too. What must not happen is an anchor with an infinite or
  // undefined value.
  if (shapes[0].anchor) {
    EXPECT_TRUE(std::isfinite(shapes[0].anchor->x));
    EXPECT_TRUE(std::isfinite(shapes[0].anchor->width));
  }
}

TEST(PptShapes, ClientTextbox) {
  // The box holds a reference and no text of its own, so its ruler and link are kept in the
  // outline fields, to be used with the text that the reference names.
  const ByteVector box =
      sp(1, {}, {text_box({outline_ref(2), text_ruler({1, 2, 3, 4}), text_link(1, 3)})});
  const auto stream = reader_of(box);
  const auto record = ppt_shape_record(stream, 8, box.size(), PptGroupTransform{});
  EXPECT_EQ(record.outline_ref, 2u);
  ASSERT_TRUE(record.outline_ruler.has_value());
  EXPECT_EQ(record.outline_ruler->size(), 4u);
  EXPECT_EQ(record.outline_links, (std::vector<PptLink>{{1, 3}}));
  EXPECT_FALSE(record.text.has_value());
}

// ----- text property records

TEST(PptTextProps, MasterLevels) {
  // Level count 12 is held at 9; each level: an empty paragraph exception and an empty character
  // exception (masks 0).
  Fields nine;
  nine.u16(12);
  for (int i = 0; i < 12; ++i)
    nine.u32(0).u32(0);
  // The data is there for all 12 levels, so it is the limit and not the end of the bytes that
  // stops at 9.
  EXPECT_EQ(ppt_master_levels(view(nine.bytes()), false).size(), 9u);
  // Instance 5 and above: a level word before each level.
  const ByteVector words = Fields().u16(2).u16(0).u32(0).u32(0).u16(1).u32(0).u32(0).bytes();
  // Read without the flag, the level words would be taken for parts of the masks and every later
  // field would be displaced.
  EXPECT_EQ(ppt_master_levels(view(words), true).size(), 2u);
  // The third level's character exception is cut off.
  const ByteVector cut = Fields().u16(3).u32(0).u32(0).u32(0).u32(0).u32(0).u16(0).bytes();
  // Three levels need 24 bytes after the count and 22 are there. The half-read third level is
  // dropped and the first two stay.
  EXPECT_EQ(ppt_master_levels(view(cut), false).size(), 2u);
}

TEST(PptTextProps, ExceptionFields) {
  {
    // Only mask bit 1: the bullet flags word is still read.
    const ByteVector b = Fields().u32(0x2).u16(1).bytes();
    // Moves past what was read, here the 4-byte mask and the 2-byte flags word, so the caller can
    // go on to the next exception.
    std::uint64_t pos = 0;
    const auto p = ppt_para_props(view(b), pos);
    ASSERT_TRUE(p.has_value());
    // Bit 0 of the flags word counts as the bullet switch although bit 0 of the mask is clear.
    EXPECT_EQ(p->has_bullet, true);
    EXPECT_EQ(pos, 6u);
  }
  {
    // Bit 6 (bullet size) moves the position without a field.
    const ByteVector b = Fields().u32(0x40).u16(77).bytes();
    std::uint64_t pos = 0;
    ASSERT_TRUE(ppt_para_props(view(b), pos).has_value());
    EXPECT_EQ(pos, 6u);
  }
  {
    // Character bit 20: a skipped 4-byte field, so the next run's count follows it.
    const ByteVector body =
        Fields().u32(5).u16(0).u32(0).u32(3).u32(0x100000).u32(0xFFFF).u32(2).u32(0).bytes();
    // A text of 4 units has runs for 5, as the closing paragraph mark is counted too: 5 for the
    // paragraph, 3 + 2 for the characters. Were the 4-byte field not skipped, its 0xFFFF would be
    // taken for the second run's count.
    const auto [paras, chars] = ppt_style_runs(view(body), 4);
    ASSERT_EQ(paras.size(), 1u);
    ASSERT_EQ(chars.size(), 2u);
    EXPECT_EQ(chars[1].count, 2u);
  }
  {
    const ByteVector body = Fields()
                                .u32(4)
                                .u16(0)
                                .u32(0)
                                .u32(7)
                                .u16(1)
                                .u32(0)
                                .u32(6)
                                .u32(0x100000)
                                .u32(0xFFFF)
                                .u32(5)
                                .u32(0)
                                .bytes();
    // Two runs of each kind cover 10 + 1 units, as 4 + 7 and as 6 + 5. The paragraph runs must end
    // exactly at 11, since the character runs begin right after them.
    const auto [paras, chars] = ppt_style_runs(view(body), 10);
    ASSERT_EQ(paras.size(), 2u);
    EXPECT_EQ(paras[1].level, 1);
    ASSERT_EQ(chars.size(), 2u);
    EXPECT_EQ(chars[1].count, 5u);
  }
  {
    // A run of 0 units makes no progress through the text, so reading stops there and keeps
    // nothing.
    const ByteVector zero = Fields().u32(0).u16(0).u32(0).bytes();
    const auto [paras, chars] = ppt_style_runs(view(zero), 10);
    EXPECT_TRUE(paras.empty());
    EXPECT_TRUE(chars.empty());
  }
}

TEST(PptTextProps, Rulers) {
  // Levels 1 and 2 with margins and indents: margin 1, indent 1, margin 2, indent 2.
  const ByteVector ruler = Fields()
                               .u32((1u << 3) | (1u << 4) | (1u << 8) | (1u << 9))
                               .i16(10)
                               .i16(11)
                               .i16(20)
                               .i16(21)
                               .bytes();
  // The margin bits 3 and 4 are side by side in the mask, but the values go level by level.
  // Reading all margins first would give the second level a margin of 11.
  const auto levels = ppt_ruler_levels(view(ruler));
  EXPECT_EQ(levels[0].left_margin, 10);
  EXPECT_EQ(levels[0].indent, 11);
  EXPECT_EQ(levels[1].left_margin, 20);
  EXPECT_EQ(levels[1].indent, 21);
  // Bit 2 announces tabs, and the single byte that follows is too short for their count. The
  // margin would come after the tabs, so it cannot be found and stays unset.
  const ByteVector no_tabs = Fields().u32(0x4 | (1u << 3)).u8(1).bytes();
  EXPECT_FALSE(ppt_ruler_levels(view(no_tabs))[0].left_margin.has_value());
}

// ----- paragraphs

PptSlideContext plain_context(const PptMasterStyles* styles = nullptr,
                              const std::vector<std::string>* fonts = nullptr) {
  // The context only borrows the pointers. Null means no master styles or no fonts, which leaves
  // the reader with its built-in defaults.
  PptSlideContext context;
  context.master_styles = styles;
  context.fonts = fonts;
  return context;
}

PptShapeRecord text_record(std::u16string_view text, std::optional<ByteVector> style = {},
                           std::vector<PptLink> links = {}, std::uint32_t type = 4) {
  PptShapeRecord record;
  PptTextRecord t;
  // The characters are copied, so the text needs no storage after the call. The style is only
  // viewed and does.
  t.chars.assign(text.begin(), text.end());
  t.links = std::move(links);
  t.text_type = type;
  record.text = std::move(t);
  static std::vector<ByteVector> keep; // the style views must outlive the record
  if (style) {
    // A later push_back may move the stored vectors, but their heap buffers stay where they are,
    // so views taken earlier remain valid.
    keep.push_back(*style);
    record.text->style = view(keep.back());
  }
  return record;
}

TEST(PptParagraphs, SplitsAndSpacing) {
  // Title, CR, Second, CR with space before 144 master units... as a negative value (-144).
  const ByteVector style = Fields().u32(14).u16(0).u32(1u << 13).i16(-144).u32(14).u32(0).bytes();
  const auto paragraphs = ppt_paragraphs(text_record(u"Title\rSecond\r", style), plain_context());
  ASSERT_EQ(paragraphs.size(), 2u);
  // The same run covers both paragraphs, yet the first one gets no space before it. Only the
  // second shows the 18 points.
  EXPECT_FALSE(paragraphs[0].space_before.has_value());
  EXPECT_EQ(paragraphs[1].space_before, 18.0f);
  EXPECT_EQ(paragraphs[0].line_height, 1.2f);
  // An empty text still makes one paragraph, while the mark at the end of "A\r" starts no second
  // one.
  EXPECT_EQ(ppt_paragraphs(text_record(u""), plain_context()).size(), 1u);
  EXPECT_EQ(ppt_paragraphs(text_record(u"A\r"), plain_context()).size(), 1u);
}

TEST(PptParagraphs, RunsLinksAndFallbacks) {
  // Character runs cover only the first 5 units of a 10-unit paragraph.
  const ByteVector style = Fields()
                               .u32(11)
                               .u16(0)
                               .u32(0)
                               .u32(5)
                               .u32(1)
                               .u16(1) // bold
                               .bytes();
  // The paragraph splits where the runs end. The uncovered rest is not lost but takes the
  // defaults: 18 points and not bold.
  const auto paragraphs = ppt_paragraphs(text_record(u"abcdefghij", style), plain_context());
  ASSERT_EQ(paragraphs.size(), 1u);
  ASSERT_EQ(paragraphs[0].runs.size(), 2u);
  EXPECT_EQ(paragraphs[0].runs[0].text, "abcde");
  EXPECT_TRUE(paragraphs[0].runs[0].bold);
  EXPECT_EQ(paragraphs[0].runs[1].text, "fghij");
  EXPECT_FALSE(paragraphs[0].runs[1].bold);
  EXPECT_EQ(paragraphs[0].runs[1].size, 18);

  const PptScheme scheme;
  const auto linked =
      ppt_paragraphs(text_record(u"0123456789", std::nullopt, {{3, 7}}), plain_context());
  // The link splits the text into "012", "3456" and "789". Only the middle run takes the underline
  // and the scheme's colour 6.
  ASSERT_EQ(linked[0].runs.size(), 3u);
  EXPECT_EQ(linked[0].runs[1].text, "3456");
  EXPECT_TRUE(linked[0].runs[1].underline);
  EXPECT_EQ(linked[0].runs[1].color, scheme.colors[6]);
  EXPECT_FALSE(linked[0].runs[2].underline);
}

// Fault: the run lists were rescanned for every paragraph. Forward cursors give the same runs:
// many paragraphs, each with its own character run and a link over every other one.
TEST(PptParagraphs, ManyParagraphsKeepTheirRuns) {
  std::u16string text;
  Fields style;
  style.u32(0).u16(0).u32(0); // the paragraph run's count is patched below
  Fields chars;
  std::vector<PptLink> links;
  constexpr int kCount = 3000;
  for (int i = 0; i < kCount; ++i) {
    const std::uint64_t start = text.size();
    // Each paragraph has 3 units, "p", a letter and the mark, which matches the count 3 of its
    // character run. The bold bit is given each time and set for odd `i` only.
    text += u"p" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) + u"\r";
    chars.u32(3).u32(1).u16(i % 2);
    if (i % 2 == 0)
      links.push_back({start, start + 1});
  }
  ByteVector body = style.bytes();
  const auto total = static_cast<std::uint32_t>(text.size() + 1);
  // Writes the count over the zero in the first four bytes, lowest byte first: 3000 * 3 + 1 =
  // 9001. The length is known only after the loop, and the character runs have to follow the
  // paragraph run.
  for (int i = 0; i < 4; ++i)
    body[i] = static_cast<std::uint8_t>(total >> (8 * i));
  const ByteVector c = chars.bytes();
  body.insert(body.end(), c.begin(), c.end());
  const auto paragraphs = ppt_paragraphs(text_record(text, body, links), plain_context());
  ASSERT_EQ(paragraphs.size(), static_cast<std::size_t>(kCount));
  // The step is odd, so the samples 0, 997, 1994 and 2991 alternate between linked and bold
  // paragraphs.
  for (int i = 0; i < kCount; i += 997) {
    SCOPED_TRACE(i);
    const auto& runs = paragraphs[static_cast<std::size_t>(i)].runs;
    ASSERT_EQ(runs.size(), i % 2 == 0 ? 2u : 1u);
    EXPECT_EQ(runs[0].bold, i % 2 == 1);
    EXPECT_EQ(runs[0].underline, i % 2 == 0);
  }
}

TEST(PptParagraphs, LevelsAndBullets) {
  // A master style with 3 levels where only level 0 sets the size 32 and bullets on.
  PptLevelStyle level0;
  level0.chars.size = 32;
  level0.para.has_bullet = true;
  level0.para.left_margin = 576;
  level0.para.indent = 0;
  // The key is a text type. Levels 1 and 2 set nothing, so they have to inherit the size, the
  // bullet and the margin from level 0.
  PptMasterStyles styles{{1, {level0, PptLevelStyle{}, PptLevelStyle{}}}};
  const std::vector<std::string> fonts{"Arial", "Wingdings"};
  // Text type 5 maps to 1; a paragraph run at level 7 uses the last level.
  const ByteVector style = Fields().u32(4).u16(7).u32(0x10 | 0x80).u16(108).u16(1).bytes();
  const auto paragraphs =
      ppt_paragraphs(text_record(u"abc", style, {}, 5), plain_context(&styles, &fonts));
  ASSERT_EQ(paragraphs.size(), 1u);
  EXPECT_EQ(paragraphs[0].runs[0].size, 32);
  EXPECT_EQ(paragraphs[0].bullet, U'\u25CF');
  EXPECT_TRUE(paragraphs[0].bullet_arial);
  // Both values count from the edge of the box, while the page wants the indent relative to the
  // margin: the margin is 576 / 8 = 72 and the indent 0 - 72 = -72.
  EXPECT_EQ(paragraphs[0].margin_left, 72);
  EXPECT_EQ(paragraphs[0].text_indent, -72);

  // The master switches bullets on, but a paragraph with nothing visible in it gets none.
  const auto spaces =
      ppt_paragraphs(text_record(u"   \r", std::nullopt, {}, 1), plain_context(&styles, &fonts));
  EXPECT_FALSE(spaces[0].bullet.has_value());
  const auto empty =
      ppt_paragraphs(text_record(u"", std::nullopt, {}, 1), plain_context(&styles, &fonts));
  EXPECT_FALSE(empty[0].bullet.has_value());
  // With no run to carry a size, the paragraph keeps the style's 32 so that the empty line has its
  // proper height.
  EXPECT_EQ(empty[0].mark_size, 32);
}

// ----- characters

TEST(PptChars, SymbolAndWingdings) {
  // The flag says whether the text is in the Symbol font. Characters from U+F000 up are converted
  // even without it. Tabs stay, the bell character goes and the vertical tab becomes a line break.
  EXPECT_EQ(ppt_text_chars(U"a+b=g", true), "α+β=γ");
  EXPECT_EQ(ppt_text_chars(U"a+b=g", false), "a+b=g");
  EXPECT_EQ(ppt_text_chars(U"\uF061\uF0B7", false), "α•");
  EXPECT_EQ(ppt_text_chars(U"\t\a\v", true), "\t\n");
  const std::string wingdings = "Wingdings";
  const std::string symbol = "SYMBOL";
  const std::string arial = "Arial";
  struct Case {
    std::uint16_t code;
    // Null stands for a bullet whose font is not known.
    const std::string* font;
    char32_t bullet;
  };
  // 65 has no entry for Wingdings and falls back to the round bullet, while an ordinary font or
  // none leaves an ordinary code as it is. The name "SYMBOL" checks that case does not matter, and
  // 0xF0B7 that only the low byte counts for it. 0xF095 without a font also falls back, as a
  // private character could not be displayed.
  const std::vector<Case> cases = {
      {108, &wingdings, U'\u25CF'}, {167, &wingdings, U'\u25AA'}, {216, &wingdings, U'\u27A2'},
      {65, &wingdings, U'\u2022'},  {0xB7, &arial, U'\u2022'},    {0x2013, nullptr, U'\u2013'},
      {183, &symbol, U'\u2022'},    {0xF0B7, &symbol, U'\u2022'}, {0xF095, nullptr, U'\u2022'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(bullet_char(c.code, c.font), c.bullet);
  }
  EXPECT_EQ(symbol_to_greek('J'), U'\u03D1');
  EXPECT_EQ(symbol_to_greek(242), U'\u222B');
  // A code without a counterpart gives a question mark, so the result is never an empty character.
  EXPECT_EQ(symbol_to_greek(7), U'?');
}

// ----- shape conversion

PptShapeRecord anchored(std::uint16_t type, PptPropMap props,
                        PptAnchor anchor = {100, 100, 50, 200}) {
  // The default anchor is x 100, y 100, width 50, height 200. It is far from square, so a swap of
  // width and height shows.
  PptShapeRecord record;
  record.shape_type = type;
  record.props = std::move(props);
  record.anchor = anchor;
  return record;
}

TEST(PptShape, FillsOutlinesAndVisibility) {
  const PptSlideContext context = plain_context();
  struct Case {
    const char* name;
    PptShapeRecord record;
    bool shown;
    std::optional<Rgb> fill;
    std::optional<float> outline;
  };
  // 0x01BF holds the fill switch and 0x01FF the line switch, each with its mask bit in the high
  // half. A colour alone is enough for a fill, and a switch that is on without a colour gives
  // white. A line is drawn by default at 0.75 points, while a width of 0 is raised to 0.25. A
  // shape with neither fill nor outline is left out.
  const std::vector<Case> cases = {
      {"filled without colour", anchored(1, {{0x01BF, 0x00100010}}), true, Rgb{255, 255, 255},
       std::nullopt},
      {"colour alone fills", anchored(1, {{0x0181, 0x0000FF}}), true, Rgb{255, 0, 0}, std::nullopt},
      {"nothing", anchored(1, {}), false, std::nullopt, std::nullopt},
      {"shaded but unfilled", anchored(1, {{0x0180, 7}, {0x01BF, 0x00100000}}), false, std::nullopt,
       std::nullopt},
      {"bare line", anchored(20, {}), true, std::nullopt, 0.75f},
      {"line switched off", anchored(20, {{0x01FF, 0x00080000}}), false, std::nullopt,
       std::nullopt},
      {"outline floor", anchored(1, {{0x01FF, 0x00080008}, {0x01CB, 0}}), true, std::nullopt,
       0.25f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto shape = ppt_shape(c.record, context, false);
    ASSERT_EQ(shape.has_value(), c.shown);
    if (!shape)
      continue;
    EXPECT_EQ(shape->fill, c.fill);
    EXPECT_EQ(shape->outline.has_value(), c.outline.has_value());
    if (shape->outline && c.outline) {
      EXPECT_EQ(shape->outline->width, *c.outline);
    }
  }
}

TEST(PptShape, PicturesAndCrops) {
  PptSlideContext context = plain_context();
  // Only picture 1 exists, so any other index stands for a picture that cannot be loaded.
  context.picture = [](std::uint32_t index) -> std::optional<Image> {
    if (index != 1)
      return std::nullopt;
    Image image;
    image.mime = "image/png";
    image.data = ImageBytes::Bytes{1, 2, 3};
    return image;
  };
  // Crops are fractions of 65536. The left one, 62259 / 65536 = 0.95, is held at 0.9 so that some
  // of the picture remains, and the top one, -0.25, is raised to 0. The picture is also turned by
  // 45 degrees, which is not carried over.
  const auto picture = ppt_shape(anchored(75, {{0x0104, 1},
                                               {0x0102, 62259},
                                               {0x0100, static_cast<std::uint32_t>(-16384)},
                                               {0x0004, 45u << 16}}),
                                 context, false);
  ASSERT_TRUE(picture.has_value());
  ASSERT_TRUE(picture->crop.has_value());
  EXPECT_FLOAT_EQ(picture->crop->left, 0.9f);
  EXPECT_FLOAT_EQ(picture->crop->top, 0);
  EXPECT_EQ(picture->rotation, 0);
  // The fill colour does not save the shape: when its picture cannot be had, nothing is shown in
  // its place.
  EXPECT_FALSE(ppt_shape(anchored(75, {{0x0104, 2}, {0x0181, 0}}), context, false).has_value());
}

TEST(PptShape, RotationTurnsTextBoxesBack) {
  PptShapeRecord text = anchored(202, {{0x0004, 90u << 16}});
  PptTextRecord t;
  t.chars = {'h', 'i'};
  text.text = t;
  const auto turned = ppt_shape(text, plain_context(), false);
  ASSERT_TRUE(turned.has_value());
  EXPECT_EQ(turned->rotation, 90);
  // The box turns about its centre, (125, 200). With width and height swapped to 200 by 50, x is
  // 125 - 100 = 25 and y is 200 - 25 = 175, and the rotation of 90 brings it back over the
  // original anchor.
  EXPECT_EQ((PptAnchor{turned->x, turned->y, turned->width, turned->height}),
            (PptAnchor{25, 175, 200, 50}));
  // Without text the shape keeps its anchor as it stands and no rotation is reported.
  const auto plain =
      ppt_shape(anchored(1, {{0x0004, 90u << 16}, {0x0181, 0}}), plain_context(), false);
  EXPECT_EQ(plain->rotation, 0);
  EXPECT_EQ(plain->width, 50);
  text.props[0x0004] = 45u << 16;
  EXPECT_EQ(ppt_shape(text, plain_context(), false)->rotation, 45);
}

TEST(PptShape, WordArtAndFrames) {
  // The text of WordArt is a complex property, 0x00C0, and not a text record. Its colour comes
  // from the shape's fill.
  PptShapeRecord art = anchored(150, {{0x0181, 0x0000FF}}, {0, 0, 100, 40});
  const ByteVector text = Fields().utf16(u"ABCDE").u16(0).bytes();
  art.complex_props[0x00C0] = view(text);
  const auto shape = ppt_shape(art, plain_context(), false);
  ASSERT_TRUE(shape.has_value());
  const auto& run = std::get<ShapeText>(shape->content)[0].runs[0];
  // The size comes from the height: 40 / 1.2 = 33.333. Five characters at 0.7 of that are 116.667
  // wide, more than the anchor's 100, so centring moves x to (100 - 116.667) / 2 = -8.333.
  EXPECT_NEAR(*run.size, 33.333, 0.01);
  EXPECT_NEAR(shape->x, -8.333, 0.01);
  EXPECT_EQ(shape->anchor, 1);
  EXPECT_EQ(run.color, (Rgb{255, 0, 0}));

  const ByteVector blank = Fields().utf16(u"   ").bytes();
  // Spaces alone give no word to draw, and there is no fill either, so no shape results.
  PptShapeRecord blank_art = anchored(150, {}, {0, 0, 100, 40});
  blank_art.complex_props[0x00C0] = view(blank);
  EXPECT_FALSE(ppt_shape(blank_art, plain_context(), false).has_value());

  // WrapText 2 only from the defaults leaves wrapping on; anchorText 3 is top, 4 middle.
  const PptPropMap defaults{{0x0085, 2}};
  PptSlideContext context = plain_context();
  context.defaults = &defaults;
  // The black fill, 0x0181 set to 0, is there so that the shape is shown at all. Without it there
  // would be nothing to test.
  EXPECT_TRUE(ppt_shape(anchored(1, {{0x0181, 0}, {0x0087, 3}}), context, false)->wrap);
  EXPECT_EQ(ppt_shape(anchored(1, {{0x0181, 0}, {0x0087, 3}}), context, false)->anchor, 0);
  EXPECT_EQ(ppt_shape(anchored(1, {{0x0181, 0}, {0x0087, 4}}), context, false)->anchor, 1);
  // The same value in the shape's own properties does switch wrapping off.
  EXPECT_FALSE(ppt_shape(anchored(1, {{0x0181, 0}, {0x0085, 2}}), context, false)->wrap);
}

TEST(PptGeometry, Presets) {
  // The corner factor is held at 0.5, where opposite corners meet. Both 21600 and a value with the
  // top bit set end there, so neither an outsized nor a negative one comes through.
  EXPECT_NEAR(std::get<ShapeRoundRect>(ppt_geometry(2, {})).factor, 0.16667, 1e-4);
  EXPECT_EQ(std::get<ShapeRoundRect>(ppt_geometry(2, PptPropMap{{0x0147, 21600}})).factor, 0.5f);
  EXPECT_EQ(std::get<ShapeRoundRect>(ppt_geometry(2, {{0x0147, 0x80000000}})).factor, 0.5f);
  // These types have no outline of their own here and are drawn as plain rectangles.
  for (std::uint16_t type : {1, 12, 202, 150})
    EXPECT_TRUE(std::holds_alternative<ShapeRect>(ppt_geometry(type, {})));
  EXPECT_TRUE(std::holds_alternative<ShapeLine>(ppt_geometry(32, {})));
  // Paths are written on a grid of 100 by 100, independent of the shape's size.
  EXPECT_EQ(std::get<ShapePath>(ppt_geometry(4, {})).d, "M50 0 L100 50 L50 100 L0 50 Z");
}

} // namespace
} // namespace vemra::render

namespace vemra::render {
namespace {

using namespace vemra::test;

// The first record of a stream as the lister gives it.
formats::OfficeRecord first_record(const formats::ByteReader& stream) {
  // Returning false ends the listing after one record. The stream must hold at least one, since
  // the result is read without a check.
  std::optional<formats::OfficeRecord> first;
  formats::for_each_office_record(stream, 0, stream.size(), [&](const formats::OfficeRecord& r) {
    first = r;
    return false;
  });
  return *first;
}

TEST(PptDocumentParts, SlideLists) {
  // What comes before the first persist atom belongs to no slide and is dropped. The header makes
  // "one" type 0 and leaves "two" at type 4. The full 8-byte link goes to "two", the last text
  // before it, and the final entry has a body of only 2 bytes.
  const ByteVector list = slide_list(
      0, {text_chars(u"before any entry"), persist_atom(3, 256), style_text({1, 2}),
          text_chars(u"direct"), persist_atom(4, 257), text_header(0), text_chars(u"one"),
          text_chars(u"two"), ppt_atom(0x0FDF, Fields().u32(1).u16(2).bytes()), text_link(0, 2),
          ppt_atom(0x03F3, {1, 2})});
  const formats::ByteReader stream(view(list));
  const auto entries = read_slide_list(stream, first_record(stream));
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].persist_id, 3u);
  EXPECT_EQ(entries[0].slide_id, 256u);
  ASSERT_EQ(entries[0].texts.size(), 1u); // the style atom before any text is dropped
  EXPECT_EQ(entries[0].texts[0].text_type, 4u);
  // The dropped style must not be held back and given to the text that follows it.
  EXPECT_FALSE(entries[0].texts[0].style.has_value());
  ASSERT_EQ(entries[1].texts.size(), 2u);
  EXPECT_EQ(entries[1].texts[0].text_type, 0u);
  EXPECT_EQ(entries[1].texts[1].text_type, 4u);
  EXPECT_EQ(entries[1].texts[1].links, (std::vector<PptLink>{{0, 2}})); // the 6-byte one adds none
  EXPECT_EQ(entries[2].persist_id, 0u); // a body shorter than 4 bytes
}

TEST(PptDocumentParts, Fonts) {
  const std::u16string long_name(32, u'x');
  // The first name fills its 32 units with no terminator inside, so reading has to stop at the
  // field's end. The third font is in a second collection, which continues the same list.
  const ByteVector environment = ppt_container(
      0x03F2,
      {ppt_container(0x07D5, {art_record(0, 0, 0x0FB7, Fields().utf16(long_name).zeros(4).bytes()),
                              art_record(0, 1, 0x0FB7, Fields().u16(0).bytes())}),
       ppt_container(0x07D5,
                     {art_record(0, 2, 0x0FB7, Fields().utf16(u"Symbol").u16(0).bytes())})});
  const formats::ByteReader stream(view(environment));
  const auto fonts = read_font_list(stream, first_record(stream));
  // The empty name keeps its place. Text refers to fonts by index, so leaving it out would make
  // index 2 name the wrong font or none.
  EXPECT_EQ(fonts, (std::vector<std::string>{std::string(32, 'x'), "", "Symbol"}));
}

// A master is parsed once per container, however many persist ids name it; a title master
// lacking a text type's styles takes them from the main master its SlideAtom names, and one
// naming itself does not recurse.
TEST(PptDocumentParts, MastersAndInheritance) {
  Fields level;
  level.u16(1).u32(0).u32(1u << 17).u16(40); // one level: character size 40
  PptStream s;
  const std::uint32_t main =
      s.append(main_master({slide_atom(0, 0), ppt_atom(0x0FA3, level.bytes(), 1),
                            drawing({sp(1, {{0x0181, 0}}, {client_anchor(0, 0, 8, 8)})})}));
  const std::uint32_t title = s.append(slide({slide_atom(PptDeck::kFirstMasterId, 7)}));
  // Names its own slide id, the one at index 2 of the master list below.
  const std::uint32_t selfish = s.append(slide({slide_atom(PptDeck::kFirstMasterId + 2, 7)}));
  PptDocument document;
  // The view is taken after the last append(), since growing the stream could move its bytes.
  document.stream = formats::ByteReader(view(s.bytes));
  // Persist id 5 points at the same container as 2. The SlideAtom gives a slide id, which leads
  // through the master list to a persist id and from there to the offset.
  document.persist = {{2, main}, {3, title}, {4, selfish}, {5, main}};
  document.master_list = {{{}, 2, PptDeck::kFirstMasterId},
                          {{}, 3, PptDeck::kFirstMasterId + 1},
                          {{}, 4, PptDeck::kFirstMasterId + 2}};
  const PptMaster* by_two = ppt_master(document, 2);
  const PptMaster* by_five = ppt_master(document, 5);
  ASSERT_NE(by_two, nullptr);
  // The same pointer, not just equal content: parsing is tied to the container's position and not
  // to the id.
  EXPECT_EQ(by_two, by_five);
  EXPECT_EQ(by_two->drawing->shapes.size(), 1u);
  const PptMaster* title_master = ppt_master(document, 3);
  ASSERT_NE(title_master, nullptr);
  ASSERT_EQ(title_master->styles.count(1), 1u);
  EXPECT_EQ(title_master->styles.at(1)[0].chars.size, 40);
  EXPECT_TRUE(title_master->drawing->shapes.empty()); // drawings are never inherited
  const PptMaster* self = ppt_master(document, 4);
  ASSERT_NE(self, nullptr);
  // With only itself to inherit from, the master ends up with no styles and is still returned.
  EXPECT_TRUE(self->styles.empty());
  // An id that the directory does not hold gives null, so callers have to check the result.
  EXPECT_EQ(ppt_master(document, 9), nullptr);
  EXPECT_FALSE(ppt_blip_image(document, 0).has_value());
}

} // namespace
} // namespace vemra::render
