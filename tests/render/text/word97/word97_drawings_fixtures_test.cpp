// The committed LibreOffice-made .doc fixtures (tests/fixtures/doc_drawings, made by
// make_fixtures.py) read through the drawing layer as the Word 97 reader reads them: the drawing
// group with its pictures, the shape anchors and the shapes they show, the text-box story
// positions, and the picture descriptors of the "/Data" stream. Compared with golden summaries
// (*.doc.drawings); VEMRA_UPDATE_GOLDENS=1 rewrites them. VEMRA_PAGES_DIR=<folder> also writes
// a page of each file's shapes and pictures there (*.doc.drawings.html), for a look by eye.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "formats/cfb.h"
#include "formats/fixture.h"
#include "formats/word97_header.h"
#include "render/drawing/officeart.h"
#include "render/golden_fixtures.h"
#include "render/html/html.h"
#include "render/model/document.h"
#include "render/text/word97/word97_drawings.h"

namespace vemra::render {
namespace {

// FIB pairs of the parts read here.
constexpr std::uint32_t kPlcSpaMomPair = 40;
constexpr std::uint32_t kDggInfoPair = 50;
constexpr std::uint32_t kPlcftxbxTxtPair = 56;
constexpr std::uint64_t kMaxDescriptors = 100;
constexpr std::uint64_t kPictureLimit = 8 << 20;

std::string hex(std::uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", v);
  return text;
}

// The table-stream bytes of a FIB pair, when the pair is present and inside the stream.
std::optional<formats::Bytes> pair_bytes(const formats::ByteReader& word, std::uint64_t base,
                                         formats::Bytes table, std::uint32_t index) {
  const auto pair = formats::word97_fc_lcb(word, base, index);
  if (!pair || pair->lcb == 0)
    return std::nullopt;
  return formats::ByteReader(table).bytes(pair->fc, pair->lcb);
}

// The summary text, and the shapes and pictures shown, in file order.
std::string summary(const std::vector<std::uint8_t>& file, std::vector<Block>& shown) {
  auto cfb = formats::CompoundFile::open(file);
  if (!cfb)
    return "not a compound file\n";
  const auto word_stream = cfb->read_stream("/WordDocument");
  if (!word_stream)
    return "no WordDocument stream\n";
  const formats::ByteReader word(*word_stream);
  const auto fib = formats::read_word_fib(word);
  const auto base = formats::word97_fc_lcb_base(word);
  if (!fib || !base)
    return "damaged header\n";
  const auto table = cfb->read_stream(fib->which_table() ? "/1Table" : "/0Table");
  if (!table)
    return "no table stream\n";
  const auto data = cfb->read_stream("/Data");
  const formats::Bytes data_stream = data ? formats::Bytes(*data) : formats::Bytes();

  std::string out;
  DrawingGroup group;
  if (const auto dgg = pair_bytes(word, *base, *table, kDggInfoPair))
    group = read_drawing_group(*dgg, *word_stream, kWordBlipCopyLimit);
  PictureStore store(group, kPictureLimit, kWordDrawingDepthLimit);
  for (std::uint32_t pib = 1; pib <= group.blips.size(); ++pib) {
    const auto picture = store.by_index(pib);
    out += "blip " + std::to_string(pib) + ": ";
    out += picture ? std::string(picture->mime) + " " + std::to_string(picture->bytes().size()) +
                         " bytes\n"
                   : "(nothing)\n";
  }
  for (const auto& entry : group.shape_blips)
    out += "shape " + std::to_string(entry.spid) + " pib " + std::to_string(entry.pib) + "\n";
  for (const auto& entry : group.shape_fills)
    out += "fill " + std::to_string(entry.spid) + " " + hex(entry.fill) + "\n";

  std::vector<ShapeAnchor> anchors;
  if (const auto pair = formats::word97_fc_lcb(word, *base, kPlcSpaMomPair); pair && pair->lcb)
    anchors = read_shape_anchors(*table, pair->fc, pair->lcb).value_or(std::vector<ShapeAnchor>{});
  std::size_t stories = 0;
  if (const auto plc = pair_bytes(word, *base, *table, kPlcftxbxTxtPair)) {
    if (const auto cps = read_plc_positions(*plc, 22)) {
      stories = cps->empty() ? 0 : cps->size() - 1;
      out += "text-box story CPs:";
      for (auto cp : *cps)
        out += " " + std::to_string(cp);
      out += "\n";
    }
  }
  // One text box of one paragraph per story, to show which anchor shows which.
  std::vector<std::vector<Block>> boxes(stories);
  for (std::size_t i = 0; i < stories; ++i) {
    Paragraph p;
    p.runs.emplace_back().text = "text box " + std::to_string(i + 1);
    boxes[i].emplace_back(std::move(p));
  }
  Word97Drawings drawings(anchors, group, data_stream, {}, kPictureLimit);
  drawings.set_textbox_blocks(&boxes);
  for (const auto& a : anchors) {
    out += "anchor cp " + std::to_string(a.cp) + " spid " + std::to_string(a.spid) + " box " +
           std::to_string(a.left) + " " + std::to_string(a.top) + " " + std::to_string(a.right) +
           " " + std::to_string(a.bottom) + " flags " + hex(a.flags) + " text box " +
           std::to_string(a.text_box) + "\n";
    const auto shape = drawings.shape_at(a.cp);
    out += shape ? dump_blocks({*shape}) : "  (no shape)\n";
    if (shape)
      shown.push_back(*shape);
  }
  // The picture descriptors of "/Data": every offset that holds a descriptor header (68 bytes,
  // a picture or shape-file mode) whose length stays inside the stream.
  const formats::ByteReader reader(data_stream);
  std::uint64_t found = 0;
  for (std::uint64_t offset = 0; offset + 8 <= data_stream.size() && found < kMaxDescriptors;
       ++offset) {
    const std::uint32_t lcb = *reader.u32(offset);
    const std::uint16_t header = *reader.u16(offset + 4);
    const std::uint16_t mode = *reader.u16(offset + 6);
    if (header != 68 || (mode != 0x64 && mode != 0x66) || lcb < 68 ||
        lcb > data_stream.size() - offset)
      continue;
    ++found;
    const auto picture = store.by_descriptor(data_stream, offset);
    if (picture) {
      Image image;
      image.data.assign(picture->picture->bytes().begin(), picture->picture->bytes().end());
      image.mime = std::string(picture->picture->mime);
      image.width = picture->width;
      image.height = picture->height;
      shown.emplace_back(std::move(image));
    }
    out += "descriptor at " + std::to_string(offset) + ": ";
    out += picture ? std::string(picture->picture->mime) + " " +
                         std::to_string(picture->picture->bytes().size()) + " bytes, " +
                         std::to_string(picture->width) + " x " + std::to_string(picture->height) +
                         " pt\n"
                   : "(nothing)\n";
  }
  return out;
}

TEST(Word97DrawingFixtures, GoldenSummaries) {
  const auto files = vemra::testing::fixture_files("doc_drawings", {".doc"});
  EXPECT_GE(files.size(), 4u);
  for (const auto& path : files) {
    const std::string name = path.filename().string();
    SCOPED_TRACE(name);
    std::vector<Block> shown;
    const std::string text = summary(vemra::testing::read_fixture("doc_drawings/" + name), shown);
    vemra::testing::expect_golden(vemra::testing::golden_of(path, ".drawings"), text);
    Document doc;
    doc.content = Flow(std::move(shown));
    vemra::testing::keep_page(name + ".drawings.html", to_html(doc, {}));
  }
}

} // namespace
} // namespace vemra::render
