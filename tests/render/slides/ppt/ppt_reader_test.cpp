// The PowerPoint 97-2003 reader over composed streams: the structured path and the text-only
// path, the user-edit chain (overrides, cycles, long chains), masters and their budget, shared
// pictures, backgrounds, and the slide cap.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <variant>

#include "formats/fixture.h"
#include "render/allocated_bytes.h"
#include "render/drawing/officeart.h"
#include "render/package.h"
#include "render/render.h"
#include "render/slides/ppt/ppt_builder.h"
#include "render/slides/ppt/ppt_reader.h"
#include "render/slides/ppt/ppt_records.h"
#include "render/slides/slide_budget.h"

namespace vemra::render {
namespace {

using namespace vemra::test;

const Slides& slides_of(const Document& doc) {
  return std::get<Slides>(doc.content);
}

std::string first_text(const Shape& shape) {
  const auto* text = std::get_if<ShapeText>(&shape.content);
  if (!text || text->empty() || (*text)[0].runs.empty())
    return "";
  return (*text)[0].runs[0].text;
}

// A text box with its own text at (left, top, right, bottom) in master units.
ByteVector text_shape(std::u16string_view text, std::int32_t left = 576, std::int32_t top = 576) {
  return sp(202, {},
            {client_anchor(left, top, left + 2304, top + 576),
             text_box({text_header(4), text_chars(text)})});
}

ByteVector one_slide(std::u16string_view text, std::uint32_t master_id = PptDeck::kFirstMasterId) {
  return slide({slide_atom(master_id, 7), drawing({text_shape(text)})});
}

PptDeck simple_deck(std::vector<ByteVector> slides) {
  PptDeck deck;
  deck.document_children = {document_atom(5760, 4320)};
  deck.masters = {main_master({slide_atom(0, 0), drawing({})})};
  deck.slides = std::move(slides);
  return deck;
}

vemra::expected<Document, RenderError> read(const ByteVector& file) {
  return render_legacy_ppt(file, RenderOptions{});
}

TEST(PptReader, StructuredPathBuildsSlidesFromDrawings) {
  const auto doc = read(simple_deck({one_slide(u"Hello"), one_slide(u"World")}).file());
  ASSERT_TRUE(doc.has_value());
  EXPECT_TRUE(doc->notes.empty());
  ASSERT_EQ(slides_of(*doc).size(), 2u);
  const Slide& first = slides_of(*doc)[0];
  EXPECT_EQ(first.width, 720);
  EXPECT_EQ(first.height, 540);
  ASSERT_EQ(first.shapes.size(), 1u);
  EXPECT_EQ(first_text(first.shapes[0]), "Hello");
  EXPECT_FLOAT_EQ(first.shapes[0].x, 72);
  EXPECT_FLOAT_EQ(first.shapes[0].width, 288);
  EXPECT_EQ(first_text(slides_of(*doc)[1].shapes[0]), "World");
}

TEST(PptReader, BothDispatchPathsReadPresentations) {
  const ByteVector file = simple_deck({one_slide(u"Dispatched")}).file();
  const auto by_bytes = sniff_and_read(file, "ppt", RenderOptions{});
  ASSERT_TRUE(by_bytes.has_value());
  auto opened = open_ole(file);
  ASSERT_TRUE(opened.has_value());
  const auto by_file = read_compound_file(*opened, RenderOptions{});
  ASSERT_TRUE(by_file.has_value());
  EXPECT_EQ(dump_document(*by_bytes), dump_document(*by_file));
  EXPECT_EQ(first_text(slides_of(*by_file)[0].shapes[0]), "Dispatched");
}

// Each broken link sends the reader to the text-only path, which shows the texts the scan met in
// Slide containers with the one note.
TEST(PptReader, BrokenChainsShowTextOnly) {
  const PptDeck deck = simple_deck({one_slide(u"Alpha")});
  std::uint32_t edit = 0;
  const ByteVector stream = deck.stream(&edit);
  struct Case {
    const char* name;
    ByteVector file;
  };
  ByteVector wrong_second = stream;
  {
    // A second, older edit of the wrong type behind a valid newest edit.
    PptStream s{stream};
    const std::uint32_t bogus = s.append(ppt_atom(0x0FF6, Fields().zeros(28).bytes()));
    PptStream copy = s;
    const std::uint32_t newest = copy.edit({}, 1, bogus);
    // The newest edit has an empty directory, so the document comes from the old one; but the
    // old one is not an edit at all.
    wrong_second = ppt_file(copy.bytes, current_user(newest));
  }
  ByteVector no_document;
  {
    PptStream s{stream};
    no_document = ppt_file(s.bytes, current_user(s.edit({}, 99, 0)));
  }
  const std::vector<Case> cases = {
      {"no current user", ppt_file(stream, std::nullopt)},
      {"current user too short", ppt_file(stream, ByteVector(19, 0))},
      {"edit offset outside the stream", ppt_file(stream, current_user(0xFFFFFF))},
      {"second edit of the wrong type", wrong_second},
      {"document ref not in the directory", no_document},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto doc = read(c.file);
    ASSERT_TRUE(doc.has_value());
    EXPECT_EQ(doc->notes, std::vector<std::string>{std::string(kPptTextOnlyNote)});
    ASSERT_EQ(slides_of(*doc).size(), 1u);
    ASSERT_EQ(slides_of(*doc)[0].shapes.size(), 1u);
    const Shape& body = slides_of(*doc)[0].shapes[0];
    EXPECT_EQ(first_text(body), "Alpha");
    EXPECT_FLOAT_EQ(body.y, 0.2f * 540);
  }
}

// A slide list whose second entry is not a Slide container drops the first slide too: the two
// paths never mix.
TEST(PptReader, PathsNeverMix) {
  PptDeck deck = simple_deck({one_slide(u"Kept as text"), main_master({})});
  const auto doc = read(deck.file());
  ASSERT_TRUE(doc.has_value());
  EXPECT_EQ(doc->notes, std::vector<std::string>{std::string(kPptTextOnlyNote)});
  ASSERT_EQ(slides_of(*doc).size(), 1u);
  EXPECT_EQ(first_text(slides_of(*doc)[0].shapes[0]), "Kept as text");
}

// Slide containers that older edits left behind are shown too on the text-only path.
TEST(PptReader, TextOnlyShowsOldSlideCopies) {
  PptStream s;
  s.append(slide({drawing({text_shape(u"Old copy")})}));
  s.append(slide({drawing({text_shape(u"New copy")})}));
  const auto doc = read(ppt_file(s.bytes, std::nullopt));
  ASSERT_TRUE(doc.has_value());
  ASSERT_EQ(slides_of(*doc).size(), 2u);
  EXPECT_EQ(first_text(slides_of(*doc)[0].shapes[0]), "Old copy");
  EXPECT_EQ(first_text(slides_of(*doc)[1].shapes[0]), "New copy");
}

TEST(PptReader, NoSlidesAtAllFails) {
  PptStream s;
  s.append(ppt_container(0x03E8, {document_atom(5760, 4320)}));
  const auto doc = read(ppt_file(s.bytes, std::nullopt));
  ASSERT_FALSE(doc.has_value());
  EXPECT_EQ(doc.error(), RenderError::unreadable(std::string(kPptNoSlides)));
}

// A file saved for PowerPoint 95 and 97 alike: a root of the given streams and the 97 copy of
// `deck` in PP97_DUALSTORAGE.
ByteVector dual_format_file(std::vector<testing::CfbNode> root, const PptDeck& deck) {
  std::uint32_t edit = 0;
  const ByteVector stream = deck.stream(&edit);
  root.push_back(testing::CfbNode::folder(
      u"PP97_DUALSTORAGE", {testing::CfbNode::stream(u"PowerPoint Document", stream),
                            testing::CfbNode::stream(u"Current User", current_user(edit))}));
  return testing::build_cfb(root).bytes;
}

// Fault: a file saved for PowerPoint 95 and 97 alike was read from its root, where the 95 copy
// lies, and answered that the presentation has no slides.
TEST(PptReader, DualFormatFilesShowTheir97Copy) {
  PptStream old;
  old.append(ppt_container(0x03E8, {document_atom(5760, 4320)}));
  const auto doc =
      read(dual_format_file({testing::CfbNode::stream(u"PowerPoint Document", old.bytes),
                             testing::CfbNode::stream(u"Current User", "a 95 current user")},
                            simple_deck({one_slide(u"First"), one_slide(u"Second")})));
  ASSERT_TRUE(doc.has_value()) << doc.error().reason;
  EXPECT_TRUE(doc->notes.empty());
  ASSERT_EQ(slides_of(*doc).size(), 2u);
  EXPECT_EQ(first_text(slides_of(*doc)[1].shapes[0]), "Second");

  // A root that is a 97 presentation itself is read, whatever the storage holds.
  std::uint32_t edit = 0;
  const ByteVector root = simple_deck({one_slide(u"Root")}).stream(&edit);
  const auto rooted =
      read(dual_format_file({testing::CfbNode::stream(u"PowerPoint Document", root),
                             testing::CfbNode::stream(u"Current User", current_user(edit))},
                            simple_deck({one_slide(u"Copy")})));
  ASSERT_TRUE(rooted.has_value());
  ASSERT_EQ(slides_of(*rooted).size(), 1u);
  EXPECT_EQ(first_text(slides_of(*rooted)[0].shapes[0]), "Root");
}

// The newest edit (the one the current-user record names) wins for a persist id both list.
TEST(PptReader, NewestEditWinsPersistOverrides) {
  const PptDeck deck = simple_deck({one_slide(u"Original")});
  std::uint32_t edit = 0;
  PptStream s{deck.stream(&edit)};
  const std::uint32_t replacement = s.append(one_slide(u"Edited"));
  // Persist id 3 is the slide (after the document and the one master).
  const std::uint32_t newest = s.edit({{3, replacement}}, 1, edit);
  const auto doc = read(ppt_file(s.bytes, current_user(newest)));
  ASSERT_TRUE(doc.has_value());
  EXPECT_TRUE(doc->notes.empty());
  EXPECT_EQ(first_text(slides_of(*doc)[0].shapes[0]), "Edited");
}

// Fault: the chain had no cycle check. An edit naming itself, or edits naming each other, end
// the chain at the edit met before and keep what was read.
TEST(PptReader, EditChainCyclesEndTheChain) {
  const PptDeck deck = simple_deck({one_slide(u"Cyclic")});
  std::uint32_t edit = 0;
  PptStream s{deck.stream(&edit)};
  // The edit's offsetLastEdit (body offset 8) rewritten to name the edit itself.
  for (int i = 0; i < 4; ++i)
    s.bytes[edit + 16 + i] = static_cast<std::uint8_t>(edit >> (8 * i));
  const auto doc = read(ppt_file(s.bytes, current_user(edit)));
  ASSERT_TRUE(doc.has_value());
  EXPECT_TRUE(doc->notes.empty());
  EXPECT_EQ(first_text(slides_of(*doc)[0].shapes[0]), "Cyclic");
}

// Fault: 10 000 edits naming one large directory walked it 10 000 times. Each directory is
// walked once, and the chain ends once more directory bytes were walked than the stream holds.
TEST(PptReader, LongChainsOverOneDirectoryWalkItOnce) {
  const PptDeck deck = simple_deck({one_slide(u"Long chain")});
  std::uint32_t edit = 0;
  PptStream s{deck.stream(&edit)};
  // One directory of 200 000 entries after the real one...
  std::vector<std::pair<std::uint32_t, std::uint32_t>> filler;
  for (std::uint32_t id = 1000; id < 201000; ++id)
    filler.emplace_back(id, 0);
  const std::uint32_t big_edit = s.edit(filler, 1, edit);
  const std::uint32_t big_dir = big_edit - 8 - 8 * 200000;
  // ...named by 10 000 edits, each pointing at the one before.
  std::uint32_t last = big_edit;
  // (9990 of them: the 10 000-edit limit must still reach the first edit, which holds the
  // document.)
  for (int i = 0; i < 9990; ++i) {
    last = s.append(ppt_atom(
        0x0FF5,
        Fields().u32(0).u32(0x03000000).u32(last).u32(big_dir).u32(1).u32(0).u32(0).bytes()));
  }
  const auto doc = read(ppt_file(s.bytes, current_user(last)));
  ASSERT_TRUE(doc.has_value());
  EXPECT_TRUE(doc->notes.empty());
  EXPECT_EQ(first_text(slides_of(*doc)[0].shapes[0]), "Long chain");
}

// The slide cap of 2000 is silent.
TEST(PptReader, SlideCapIsSilent) {
  std::vector<ByteVector> slides(2500, slide({slide_atom(PptDeck::kFirstMasterId, 7)}));
  slides[0] = one_slide(u"First");
  const auto doc = read(simple_deck(slides).file());
  ASSERT_TRUE(doc.has_value());
  EXPECT_EQ(slides_of(*doc).size(), 2000u);
  EXPECT_TRUE(doc->notes.empty());
}

// Fault: master shapes were converted again for every slide with no bound. They are charged to
// the slide budget, and once it runs out later shapes and slides are left out with the note.
TEST(PptReader, MasterShapesAreChargedToTheSlideBudget) {
  std::vector<ByteVector> master_shapes(1000,
                                        sp(1, {{0x0181, 0x0000FF}}, {client_anchor(0, 0, 80, 80)}));
  PptDeck deck;
  deck.masters = {main_master({slide_atom(0, 0), drawing(master_shapes)})};
  deck.slides.assign(300, slide({slide_atom(PptDeck::kFirstMasterId, 7)}));
  const auto doc = read(deck.file());
  ASSERT_TRUE(doc.has_value());
  const std::size_t kept = kSlideItemBudget / 1000;
  EXPECT_EQ(slides_of(*doc).size(), kept);
  EXPECT_EQ(doc->notes, std::vector<std::string>{long_presentation_note(kept)});
  EXPECT_EQ(slides_of(*doc).back().shapes.size(), 1000u);
}

// Several entries naming one Slide container show it each time.
TEST(PptReader, EntriesNamingOneContainerShareIt) {
  PptDeck deck = simple_deck({one_slide(u"Shared")});
  std::uint32_t edit = 0;
  PptStream s{deck.stream(&edit)};
  const auto doc_once = read(ppt_file(s.bytes, current_user(edit)));
  ASSERT_TRUE(doc_once.has_value());
  // A document whose slide list names persist id 3 three times.
  PptStream t{s.bytes};
  const std::uint32_t document = t.append(ppt_container(
      0x03E8, {slide_list(1, {persist_atom(2, PptDeck::kFirstMasterId)}),
               slide_list(0, {persist_atom(3, 256), persist_atom(3, 257), persist_atom(3, 258)})}));
  const std::uint32_t newest = t.edit({{1, document}}, 1, edit);
  const auto doc = read(ppt_file(t.bytes, current_user(newest)));
  ASSERT_TRUE(doc.has_value());
  ASSERT_EQ(slides_of(*doc).size(), 3u);
  for (const Slide& slide : slides_of(*doc))
    EXPECT_EQ(first_text(slide.shapes.at(0)), "Shared");
}

ByteVector png_blip(std::uint8_t fill, std::size_t size) {
  ByteVector picture = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  picture.resize(size, fill);
  return raster_blip(0xF01E, 0x6E0, 1, picture);
}

// Fault: pictures were decoded again for every shape on every slide. A master logo is decoded
// once, every slide's picture shares its bytes, and the document total counts it once.
TEST(PptReader, MasterPictureIsDecodedOnceAndShared) {
  const ByteVector blip = png_blip(0x11, 4000);
  PptDeck deck;
  deck.document_children = {drawing_group({}, {fbse(static_cast<std::uint32_t>(blip.size()), 0)})};
  deck.pictures = blip;
  deck.masters = {main_master(
      {slide_atom(0, 0), drawing({sp(75, {{0x4104, 1}}, {client_anchor(0, 0, 576, 576)})})})};
  deck.slides.assign(50, slide({slide_atom(PptDeck::kFirstMasterId, 7)}));
  const auto doc = read(deck.file());
  ASSERT_TRUE(doc.has_value());
  ASSERT_EQ(slides_of(*doc).size(), 50u);
  const Image* first = nullptr;
  for (const Slide& slide : slides_of(*doc)) {
    ASSERT_EQ(slide.shapes.size(), 1u);
    const auto* image = std::get_if<Image>(&slide.shapes[0].content);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->mime, "image/png");
    if (!first)
      first = image;
    EXPECT_TRUE(image->data.shares(first->data));
  }
}

// A picture kept in the main stream (foDelay 0xFFFFFFFF) is read after the FBSE's 36 bytes and
// its name; a background picture fill shows it over the whole slide.
TEST(PptReader, EmbeddedBlipsAndPictureBackgrounds) {
  const ByteVector blip = png_blip(0x31, 300);
  PptDeck deck;
  deck.document_children = {
      drawing_group({}, {fbse(static_cast<std::uint32_t>(blip.size()), 0xFFFFFFFF, blip, 4)})};
  deck.masters = {main_master({slide_atom(0, 0), drawing({})})};
  deck.slides = {
      slide({slide_atom(PptDeck::kFirstMasterId, 3),
             drawing({sp(75, {{0x4104, 1}}, {client_anchor(0, 0, 576, 576)})},
                     sp(1, {{0x0180, 3}, {0x4186, 1}, {0x0181, 0x00FF00}}, {}, 0xC00))})};
  const auto doc = read(deck.file());
  ASSERT_TRUE(doc.has_value());
  const Slide& s = slides_of(*doc)[0];
  ASSERT_TRUE(s.background_image.has_value());
  EXPECT_FALSE(s.background.has_value());
  EXPECT_FALSE(s.background_image->width.has_value()); // stretched over the slide
  ASSERT_EQ(s.shapes.size(), 1u);
  const auto* image = std::get_if<Image>(&s.shapes[0].content);
  ASSERT_NE(image, nullptr);
  EXPECT_TRUE(image->data.shares(s.background_image->data));
  EXPECT_EQ(image->data.size(), 300u);
}

// A picture the document total refuses is a missing one: its shape is left out.
TEST(PptReader, PicturesPastTheDocumentTotalAreMissing) {
  const std::size_t big = kMaxDocumentPictureBytes / 2 + 1024;
  const ByteVector one = png_blip(0x21, big);
  const ByteVector two = png_blip(0x22, big);
  ByteVector pictures = one;
  pictures.insert(pictures.end(), two.begin(), two.end());
  PptDeck deck;
  deck.document_children = {drawing_group(
      {}, {fbse(static_cast<std::uint32_t>(one.size()), 0),
           fbse(static_cast<std::uint32_t>(two.size()), static_cast<std::uint32_t>(one.size()))})};
  deck.pictures = pictures;
  deck.sector_shift = 12;
  deck.masters = {main_master({slide_atom(0, 0), drawing({})})};
  deck.slides = {slide({slide_atom(PptDeck::kFirstMasterId, 7),
                        drawing({sp(75, {{0x4104, 1}}, {client_anchor(0, 0, 576, 576)}),
                                 sp(75, {{0x4104, 2}}, {client_anchor(576, 0, 1152, 576)})})})};
  RenderOptions options;
  options.max_picture_bytes = big + 4096;
  const auto doc = render_legacy_ppt(deck.file(), options);
  ASSERT_TRUE(doc.has_value());
  ASSERT_EQ(slides_of(*doc)[0].shapes.size(), 1u);
  EXPECT_FLOAT_EQ(slides_of(*doc)[0].shapes[0].x, 0);
}

// Backgrounds: the master's when the slide follows it; a picture fill that is missing gives the
// fill colour; a shaded fill without a colour starts from white.
TEST(PptReader, Backgrounds) {
  auto background = [](const Props& props) { return sp(1, props, {}, 0xC00); };
  struct Case {
    const char* name;
    std::uint16_t flags;
    std::optional<ByteVector> own;
    std::optional<ByteVector> master;
    std::optional<Rgb> color;
    bool gradient;
  };
  const std::vector<Case> cases = {
      {"follows the master", 7, background({{0x0181, 0x0000FF}}), background({{0x0181, 0x00FF00}}),
       Rgb{0, 255, 0}, false},
      {"own background", 3, background({{0x0181, 0x0000FF}}), background({{0x0181, 0x00FF00}}),
       Rgb{255, 0, 0}, false},
      {"no own background takes the master's", 3, std::nullopt, background({{0x0181, 0x00FF00}}),
       Rgb{0, 255, 0}, false},
      {"missing picture gives the colour", 3,
       background({{0x0180, 3}, {0x0181, 0x112233}, {0x4186, 9}}), std::nullopt,
       Rgb{0x33, 0x22, 0x11}, false},
      {"shaded without colour starts from white", 3, background({{0x0180, 7}}), std::nullopt,
       std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PptDeck deck;
    deck.masters = {main_master({slide_atom(0, 0), drawing({}, c.master)})};
    deck.slides = {slide({slide_atom(PptDeck::kFirstMasterId, c.flags), drawing({}, c.own)})};
    const auto doc = read(deck.file());
    ASSERT_TRUE(doc.has_value());
    const Slide& s = slides_of(*doc)[0];
    EXPECT_EQ(s.background, c.color);
    EXPECT_EQ(s.gradient.has_value(), c.gradient);
    if (c.gradient) {
      EXPECT_EQ(s.gradient->stops.front().color, (Rgb{255, 255, 255}));
    }
  }
}

// Master placeholders are left out of the master layer; a slide placeholder without an anchor
// takes its master placeholder's rectangle (title falling back to the centre title).
TEST(PptReader, PlaceholdersInheritFromTheMaster) {
  PptDeck deck;
  deck.masters = {main_master(
      {slide_atom(0, 0),
       drawing({sp(1, {{0x0181, 0x0000FF}}, {client_anchor(0, 0, 576, 576), placeholder_data(3)}),
                sp(1, {{0x0181, 0x00FF00}}, {client_anchor(576, 576, 1152, 1152)})})})};
  deck.slides = {slide(
      {slide_atom(PptDeck::kFirstMasterId, 7),
       drawing(
           {sp(1, {}, {placeholder_data(13), text_box({text_header(0), text_chars(u"T")})})})})};
  const auto doc = read(deck.file());
  ASSERT_TRUE(doc.has_value());
  const Slide& s = slides_of(*doc)[0];
  ASSERT_EQ(s.shapes.size(), 2u);
  EXPECT_EQ(s.shapes[0].fill, (Rgb{0, 255, 0})); // the master's ordinary shape
  EXPECT_EQ(s.shapes[1].fill, (Rgb{255, 0, 0})); // the placeholder over the master's fill
  EXPECT_FLOAT_EQ(s.shapes[1].width, 72);
  EXPECT_EQ(first_text(s.shapes[1]), "T");
}

// An OutlineTextRefAtom finds its text in the slide list.
TEST(PptReader, OutlineTextsComeFromTheSlideList) {
  PptDeck deck = simple_deck(
      {slide({slide_atom(PptDeck::kFirstMasterId, 7),
              drawing({sp(1, {}, {client_anchor(0, 0, 576, 576), text_box({outline_ref(1)})})})})});
  deck.slide_texts = {{text_header(0), text_chars(u"Zero"), text_header(1), text_bytes("One")}};
  const auto doc = read(deck.file());
  ASSERT_TRUE(doc.has_value());
  EXPECT_EQ(first_text(slides_of(*doc)[0].shapes.at(0)), "One");
}

// ----- what hostile decks made the reader keep or do

// A text box of `text` with a StyleTextPropAtom of one paragraph run and one character run per
// unit, so that every unit becomes a run of its own.
ByteVector run_per_unit_shape(std::u16string_view text) {
  Fields style;
  style.u32(static_cast<std::uint32_t>(text.size() + 1)).u16(0).u32(0);
  for (std::size_t i = 0; i <= text.size(); ++i)
    style.u32(1).u32(0);
  return sp(202, {},
            {client_anchor(0, 0, 2304, 576),
             text_box({text_header(4), text_chars(text), style_text(style.bytes())})});
}

// Fault: paragraphs and runs were free in the slide budget, so a master text of 10 000 empty
// paragraphs copied onto every slide held a copy of them per slide. Each paragraph and run is
// charged, and the slides past the budget are left out with the note.
TEST(PptReader, ParagraphsAndRunsAreChargedToTheSlideBudget) {
  std::u16string text = u"A";
  text.append(9999, u'\r');
  PptDeck deck;
  deck.masters = {main_master({slide_atom(0, 0), drawing({text_shape(text)})})};
  deck.slides.assign(100, slide({slide_atom(PptDeck::kFirstMasterId, 7)}));
  const auto doc = read(deck.file());
  ASSERT_TRUE(doc.has_value());
  const std::size_t per_slide = 1 + 10'000 + 1; // the shape, its paragraphs, its one run
  const std::size_t kept = kSlideItemBudget / per_slide;
  EXPECT_EQ(slides_of(*doc).size(), kept);
  EXPECT_EQ(doc->notes, std::vector<std::string>{long_presentation_note(kept)});
}

// Fault: when the budget refused the first shape of the first slide the file failed with "the
// presentation has no slides". The first slide stays, with the long note over what was read.
TEST(PptReader, ABudgetRefusingTheFirstShapeKeepsTheFirstSlide) {
  const std::u16string text(kSlideItemBudget, u'x');
  const auto doc = read(simple_deck({slide({slide_atom(PptDeck::kFirstMasterId, 7),
                                            drawing({run_per_unit_shape(text)})}),
                                     one_slide(u"Later")})
                            .file());
  ASSERT_TRUE(doc.has_value());
  ASSERT_EQ(slides_of(*doc).size(), 1u);
  EXPECT_TRUE(slides_of(*doc)[0].shapes.empty());
  EXPECT_EQ(doc->notes, std::vector<std::string>{long_presentation_note(1)});
}

// `count` empty blip store entries of 8 bytes, as one run of records.
ByteVector empty_fbses(std::size_t count) {
  ByteVector all;
  const ByteVector one = art_record(2, 0, 0xF007, {});
  all.reserve(count * one.size());
  for (std::size_t i = 0; i < count; ++i)
    all.insert(all.end(), one.begin(), one.end());
  return all;
}

// Fault: every empty shape container (8 bytes) became a record of some 300 bytes with no bound
// but the file size, and blip store entries and slide-list texts had none either. All of them
// count against one total per document: past it the slide being read ends where the total ran
// out, and the later slides are left out with the note.
TEST(PptReader, RecordsAreCountedAgainstOneDocumentTotal) {
  std::vector<ByteVector> shapes;
  for (int i = 0; i < 20; ++i)
    shapes.push_back(sp(1, {{0x0181, 0x0000FF}}, {client_anchor(8 * i, 0, 8 * i + 8, 8)}));
  // Taken before the slide's own shapes: the entries, one master and two slide entries, the
  // master's drawing and the slide's top group.
  const std::size_t before_shapes = 1'000'000 - 10;
  PptDeck deck = simple_deck(
      {slide({slide_atom(PptDeck::kFirstMasterId, 7), drawing(shapes)}), one_slide(u"Later")});
  deck.document_children.push_back(drawing_group({}, {empty_fbses(before_shapes - 5)}));
  deck.sector_shift = 12;
  const auto doc = read(deck.file());
  ASSERT_TRUE(doc.has_value());
  ASSERT_EQ(slides_of(*doc).size(), 1u);
  EXPECT_EQ(slides_of(*doc)[0].shapes.size(), 10u);
  EXPECT_EQ(doc->notes, std::vector<std::string>{long_presentation_note(1)});
}

// A stream of `count` PNG blip headers 8 bytes apart, each running to the end of `size` bytes: a
// blip store entry at each header names a different picture of nearly the whole stream.
ByteVector stacked_png_blips(std::size_t count, std::size_t size) {
  ByteVector stream(size, 0x50);
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t at = 8 * k;
    const auto length = static_cast<std::uint32_t>(size - at - 8);
    const ByteVector header = Fields().u16(0x6E00).u16(0xF01E).u32(length).bytes();
    std::copy(header.begin(), header.end(), stream.begin() + static_cast<std::ptrdiff_t>(at));
  }
  return stream;
}

// Fault: blip store entries at different places of one "/Pictures" stream were each copied and
// kept, also once the document's picture total had refused them: 100 entries over 4 MiB held
// 400 MB. A blip is charged before it is copied and none the total refuses is kept; entries
// naming one range share its picture.
TEST(PptReader, OverlappingPicturesAreChargedBeforeTheyAreCopied) {
  constexpr std::size_t kEntries = 100;
  constexpr std::size_t kStream = 4u << 20;
  const ByteVector pictures = stacked_png_blips(kEntries, kStream);
  PptDocument document;
  document.pictures = formats::Bytes(pictures.data(), pictures.size());
  document.max_picture_bytes = RenderOptions{}.max_picture_bytes;
  for (std::size_t k = 0; k < kEntries; ++k)
    document.blip_store.push_back({true, 8 * k, 0, 0});
  document.blip_store.push_back({true, 0, 0, 0}); // the first range again
  prepare_pictures(document);
  std::size_t shown = 0;
  std::uint64_t shown_bytes = 0;
  for (std::uint32_t pib = 1; pib <= kEntries; ++pib) {
    if (const auto image = ppt_blip_image(document, pib)) {
      ++shown;
      shown_bytes += image->data.size();
    }
  }
  EXPECT_EQ(shown, kMaxDocumentPictureBytes / kStream); // each a little under 4 MiB
  EXPECT_LE(document.store->held_bytes(), kMaxDocumentPictureBytes);
  EXPECT_EQ(document.store->held_bytes(), shown_bytes);
  const auto first = ppt_blip_image(document, 1);
  const auto again = ppt_blip_image(document, kEntries + 1);
  ASSERT_TRUE(first && again);
  EXPECT_TRUE(first->data.shares(again->data));
}

// Fault: a text-only slide built every paragraph of its texts before the slide budget refused the
// box: 20 MiB of one-letter text atoms became 2.3 million paragraphs, 840 MB and twelve seconds,
// for a box that was then dropped. A box stops being built once no budget could pay for it.
TEST(PptReader, TextOnlyBoxPastTheBudgetIsNotBuilt) {
  if (!AllocatedBytes::available())
    GTEST_SKIP() << "counts allocations through the sanitizer's hook";
  constexpr std::size_t kTexts = 300'000; // each a paragraph with its run: over the item budget
  ByteVector atoms;
  for (std::size_t k = 0; k < kTexts; ++k) {
    const ByteVector atom = text_bytes("x");
    atoms.insert(atoms.end(), atom.begin(), atom.end());
  }
  const ByteVector file = ppt_file(slide({atoms}), std::nullopt);
  std::size_t allocated = 0;
  {
    AllocatedBytes counter;
    const auto doc = read(file);
    allocated = counter.bytes();
    ASSERT_TRUE(doc.has_value());
    ASSERT_EQ(slides_of(*doc).size(), 1u);
    EXPECT_TRUE(slides_of(*doc)[0].shapes.empty()); // refused, as before
    EXPECT_EQ(doc->notes.size(), 2u);
  }
  // Building every paragraph took about 650 bytes a text, the budget's paragraphs and the scan
  // under 300.
  EXPECT_LT(allocated, kTexts * 400);
}

// Fault: every shape copied the drawing group's whole defaults table (up to 16 384 ids), so one
// slide of 25 000 shapes over a full table ran far past the reader's deadline. The defaults are
// looked up in place; the same slide reads in a fraction of a second (bench/render_ppt).
TEST(PptReader, ManyShapesOverFullDefaultsAreReadWhole) {
  std::vector<ByteVector> tables;
  for (std::uint16_t first = 0; first < 0x4000; first += 4000) {
    Props props;
    for (std::uint16_t id = first; id < std::min<std::uint16_t>(first + 4000, 0x4000); ++id)
      props.push_back({id, 0});
    tables.push_back(fopt_of(props));
  }
  ByteVector group_body = tables[0];
  for (std::size_t i = 1; i < tables.size(); ++i)
    group_body.insert(group_body.end(), tables[i].begin(), tables[i].end());
  std::vector<ByteVector> shapes(25'000, ppt_container(0xF004, {}));
  shapes.push_back(text_shape(u"Last"));
  PptDeck deck = simple_deck({slide({slide_atom(PptDeck::kFirstMasterId, 7), drawing(shapes)})});
  deck.document_children.push_back(
      ppt_container(0x040B, {ppt_container(0xF000, {group_body})}));
  const auto doc = read(deck.file());
  ASSERT_TRUE(doc.has_value());
  ASSERT_EQ(slides_of(*doc).size(), 1u);
  ASSERT_EQ(slides_of(*doc)[0].shapes.size(), 1u);
  EXPECT_EQ(first_text(slides_of(*doc)[0].shapes[0]), "Last");
}

// Shapes naming one outline text share the paragraphs built for the first of them; one with a
// ruler of its own gets its own.
TEST(PptReader, SharedOutlineTextsAreBuiltOnce) {
  auto named = [](std::int32_t left, std::vector<ByteVector> extra) {
    std::vector<ByteVector> box{outline_ref(0)};
    box.insert(box.end(), extra.begin(), extra.end());
    return sp(1, {}, {client_anchor(left, 0, left + 576, 576), text_box(box)});
  };
  PptDeck deck = simple_deck({slide({slide_atom(PptDeck::kFirstMasterId, 7),
                                     drawing({named(0, {}), named(576, {}),
                                              named(1152, {text_ruler(Fields()
                                                                          .u32(0x8)
                                                                          .u16(40)
                                                                          .bytes())})})})});
  deck.slide_texts = {{text_header(1), text_chars(u"Shared")}};
  const auto doc = read(deck.file());
  ASSERT_TRUE(doc.has_value());
  const Slide& s = slides_of(*doc)[0];
  ASSERT_EQ(s.shapes.size(), 3u);
  for (const Shape& shape : s.shapes)
    EXPECT_EQ(first_text(shape), "Shared");
  const auto& a = std::get<ShapeText>(s.shapes[0].content)[0];
  const auto& c = std::get<ShapeText>(s.shapes[2].content)[0];
  EXPECT_EQ(a.margin_left, std::get<ShapeText>(s.shapes[1].content)[0].margin_left);
  EXPECT_NE(a.margin_left, c.margin_left);
}

} // namespace
} // namespace vemra::render

namespace vemra::render {
namespace {

// A composed presentation with what LibreOffice never writes (nested groups, WordArt, links, an
// outline text of text bytes, a rotated text box, a scheme of its own) against its golden model
// dump, tests/fixtures/ppt/composed.dump (VEMRA_UPDATE_GOLDENS=1 rewrites it).
TEST(PptReader, ComposedGoldenDump) {
  const ByteVector art_text = Fields().utf16(u"WordArt").u16(0).bytes();
  const ByteVector font = Fields().utf16(u"Impact").u16(0).bytes();
  Fields art_props;
  art_props.u16(0x0181)
      .u32(0x0000C0)
      .u16(0x80C0)
      .u32(static_cast<std::uint32_t>(art_text.size()))
      .u16(0x80C5)
      .u32(static_cast<std::uint32_t>(font.size()));
  art_props.raw(art_text).raw(font);
  const ByteVector art =
      ppt_container(0xF004, {fsp_of(136, 0xA00), art_record(3, 3, 0xF00B, art_props.bytes()),
                             client_anchor(576, 2880, 2880, 3456)});
  const ByteVector style =
      Fields().u32(21).u16(0).u32(0).u32(5).u32(0x3).u16(0x3).u32(16).u32(1u << 17).u16(24).bytes();
  const ByteVector linked = sp(202, {{0x0004, 90u << 16}},
                               {client_anchor(3456, 576, 4032, 2304),
                                text_box({text_header(1), text_chars(u"Bold link\rsecond"),
                                          style_text(style), text_link(5, 9)})});
  const ByteVector nested =
      group({0, 0, 100, 100}, client_anchor(2880, 2880, 3456, 3456),
            {sp(3, {{0x0181, 0x00FF00}}, {child_anchor(0, 0, 50, 50)}),
             group({0, 0, 10, 10}, child_anchor(50, 50, 100, 100),
                   {sp(2, {{0x0181, 0xFF0000}, {0x0147, 5400}}, {child_anchor(0, 0, 10, 10)})})});
  PptDeck deck;
  deck.document_children = {document_atom(5760, 4320), font_collection({u"Arial", u"Symbol"})};
  deck.masters = {main_master({slide_atom(0, 0), drawing({})})};
  deck.slides = {slide(
      {slide_atom(PptDeck::kFirstMasterId, 5),
       color_scheme({{250, 250, 240},
                     {10, 10, 60},
                     {128, 128, 128},
                     {0, 0, 0},
                     {0, 128, 128},
                     {0, 0, 255},
                     {200, 0, 100},
                     {128, 0, 128}}),
       drawing({art, linked, nested,
                sp(1, {}, {client_anchor(576, 576, 2880, 1152), text_box({outline_ref(0)})})})})};
  deck.slide_texts = {{text_header(0), text_bytes("Outline title \xe9")}};
  const auto doc = read(deck.file());
  ASSERT_TRUE(doc.has_value());
  const std::string dump = dump_document(*doc);
  const auto golden = std::filesystem::path(VEMRA_FIXTURES_DIR) / "ppt/composed.dump";
  if (std::getenv("VEMRA_UPDATE_GOLDENS"))
    vemra::testing::write_file(golden, dump);
  EXPECT_EQ(dump, vemra::testing::read_file(golden));
}

} // namespace
} // namespace vemra::render
