// Word 97 shape anchors, text-box positions, and the shapes and inline pictures the story
// builder shows at characters 8 and 1.
#include "render/text/word97/word97_drawings.h"

#include <algorithm>
#include <cmath>

#include "render/drawing/metafile.h"

namespace vemra::render {

namespace {

using formats::ByteReader;
using formats::Bytes;

// PlcSpaMom: n + 1 CPs, then n FSPA records of 26 bytes.
constexpr std::uint64_t kCpBytes = 4;
constexpr std::uint64_t kFspaBytes = 26;
// FSPA flags: horizontal and vertical references and the wrapping.
// References: 0 the margin, 1 the page, 2 the column (bx) or the paragraph (by).
constexpr unsigned kRefPage = 1, kRefColumnOrParagraph = 2;
constexpr unsigned kWrapNone = 3, kWrapThrough = 5;
constexpr std::uint16_t kRefBits = 0x1E;
// The scratch buffer for descriptors that span two runs is kept for the next one up to this size:
// real pictures are far smaller.
constexpr std::size_t kMaxKeptScratchBytes = 4u << 20;
// A picture descriptor's fields read for an object's printed picture.
constexpr std::uint64_t kPicfBytes = 36;

unsigned horizontal_ref(std::uint16_t flags) {
  return (flags >> 1) & 3;
}
unsigned vertical_ref(std::uint16_t flags) {
  return (flags >> 3) & 3;
}
unsigned wrapping(std::uint16_t flags) {
  return (flags >> 5) & 0xF;
}

PlaceAbsolute absolute_placement(std::uint16_t flags) {
  return PlaceAbsolute{horizontal_ref(flags) == kRefPage, vertical_ref(flags) == kRefPage,
                       (flags & kAnchorBelowText) != 0};
}

struct ShapeBox {
  float x = 0, y = 0, width = 1, height = 1;
};

float twips_extent(std::int64_t twips) {
  const float points = static_cast<float>(twips) / 20.0f;
  return std::isnan(points) || points < 1.0f ? 1.0f : points;
}

// The box of an anchor in points, or nothing when a side's length does not fit 32 bits: the
// difference of two extreme coordinates is damage, not a size.
std::optional<ShapeBox> shape_box(const ShapeAnchor& anchor) {
  const std::int64_t width = std::int64_t{anchor.right} - anchor.left;
  const std::int64_t height = std::int64_t{anchor.bottom} - anchor.top;
  if (width < INT32_MIN || width > INT32_MAX || height < INT32_MIN || height > INT32_MAX)
    return std::nullopt;
  return ShapeBox{static_cast<float>(anchor.left) / 20.0f, static_cast<float>(anchor.top) / 20.0f,
                  twips_extent(width), twips_extent(height)};
}

Frame positioned_frame(const ShapeBox& box, FramePlacement placement) {
  Frame frame;
  frame.placement = placement;
  frame.x = box.x;
  frame.y = box.y;
  frame.width = box.width;
  frame.height = box.height;
  return frame;
}

} // namespace

// What one copy of a block list costs: its blocks (those inside tables and frames too), the bytes
// of its run texts and font names, and the bytes of its pictures. A work list, not recursion.
Word97Drawings::CopyCost Word97Drawings::copy_cost(const std::vector<Block>& blocks) {
  CopyCost cost;
  std::vector<const std::vector<Block>*> work{&blocks};
  while (!work.empty()) {
    const auto* list = work.back();
    work.pop_back();
    cost.blocks += list->size();
    for (const auto& block : *list) {
      if (const auto* paragraph = std::get_if<Paragraph>(&block)) {
        for (const auto& run : paragraph->runs)
          cost.text_bytes += run.text.size() + (run.font ? run.font->size() : 0);
      } else if (const auto* image = std::get_if<Image>(&block)) {
        cost.pictures.push_back(image->data);
      } else if (const auto* table = std::get_if<Table>(&block)) {
        for (const auto& row : table->rows)
          for (const auto& cell : row)
            work.push_back(&cell.blocks);
      } else if (const auto* frame = std::get_if<Frame>(&block)) {
        work.push_back(&frame->blocks);
      }
    }
  }
  return cost;
}

namespace {

// A fill colour of the drawing group: red, green and blue in its three low bytes.
Rgb fill_colour(std::uint32_t fill) {
  return Rgb{static_cast<std::uint8_t>(fill), static_cast<std::uint8_t>(fill >> 8),
             static_cast<std::uint8_t>(fill >> 16)};
}

} // namespace

std::optional<std::vector<ShapeAnchor>> read_shape_anchors(Bytes table, std::uint64_t fc,
                                                           std::uint64_t lcb) {
  const ByteReader stream(table);
  if (!stream.has(fc, lcb))
    return std::nullopt;
  const ByteReader plc(table.subspan(static_cast<std::size_t>(fc), static_cast<std::size_t>(lcb)));
  const std::uint64_t n = lcb < kCpBytes ? 0 : (lcb - kCpBytes) / (kCpBytes + kFspaBytes);
  const std::uint64_t records_at = kCpBytes * (n + 1);
  std::vector<ShapeAnchor> anchors;
  for (std::uint64_t i = 0; i < std::min<std::uint64_t>(n, kMaxShapeAnchors); ++i) {
    const auto cp = plc.u32(kCpBytes * i);
    const std::uint64_t at = records_at + kFspaBytes * i;
    if (!cp || !plc.has(at, kFspaBytes))
      continue;
    ShapeAnchor anchor;
    anchor.cp = *cp;
    anchor.spid = *plc.i32(at);
    anchor.left = *plc.i32(at + 4);
    anchor.top = *plc.i32(at + 8);
    anchor.right = *plc.i32(at + 12);
    anchor.bottom = *plc.i32(at + 16);
    anchor.flags = *plc.u16(at + 20);
    anchor.text_box = *plc.i32(at + 22);
    anchors.push_back(anchor);
  }
  return anchors;
}

std::optional<std::vector<std::uint32_t>> read_plc_positions(Bytes plc,
                                                             std::uint64_t element_size) {
  if (plc.size() < kCpBytes)
    return std::nullopt;
  const ByteReader reader(plc);
  const std::uint64_t n = (plc.size() - kCpBytes) / (element_size + kCpBytes);
  std::vector<std::uint32_t> cps;
  cps.reserve(static_cast<std::size_t>(n + 1));
  for (std::uint64_t i = 0; i <= n; ++i) {
    const std::uint32_t cp = *reader.u32(kCpBytes * i);
    if (!cps.empty() && cp < cps.back())
      return std::nullopt;
    cps.push_back(cp);
  }
  return cps;
}

Word97Drawings::Word97Drawings(std::vector<ShapeAnchor> anchors, const DrawingGroup& group,
                               formats::StreamPieces data_stream,
                               std::vector<ObjectPrintView> object_prints,
                               std::uint64_t picture_limit)
    : anchors_(std::move(anchors)), store_(group, picture_limit, kWordDrawingDepthLimit),
      data_(std::move(data_stream)), prints_(std::move(object_prints)) {
  // The first anchor of a CP in table order decides: a stable sort keeps that order.
  by_cp_.reserve(anchors_.size());
  for (std::size_t i = 0; i < anchors_.size(); ++i)
    by_cp_.emplace_back(anchors_[i].cp, i);
  std::stable_sort(by_cp_.begin(), by_cp_.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
}

const ShapeAnchor* Word97Drawings::anchor_at(std::uint64_t cp) const {
  if (cp > UINT32_MAX)
    return nullptr;
  const auto found = std::lower_bound(
      by_cp_.begin(), by_cp_.end(), static_cast<std::uint32_t>(cp),
      [](const auto& entry, std::uint32_t wanted) { return entry.first < wanted; });
  if (found == by_cp_.end() || found->first != cp)
    return nullptr;
  return &anchors_[found->second];
}

Word97Drawings::ShapeKind Word97Drawings::kind_of(const ShapeAnchor& anchor) {
  if (!shape_box(anchor))
    return ShapeKind::None;
  if (anchor.text_box >= 1) {
    const bool known = textbox_blocks_ &&
                       static_cast<std::uint64_t>(anchor.text_box) - 1 < textbox_blocks_->size();
    return known ? ShapeKind::TextBox : ShapeKind::None;
  }
  if (const auto pib = store_.pib_of_shape(anchor.spid)) {
    // A shape with a picture shows the picture or nothing: its fill is not consulted.
    return store_.by_index(*pib) ? ShapeKind::Picture : ShapeKind::None;
  }
  if (store_.fill_of_shape(static_cast<std::uint32_t>(anchor.spid)))
    return ShapeKind::Fill;
  return ShapeKind::None;
}

bool Word97Drawings::admit_textbox(std::size_t index) {
  auto [at, added] = textbox_costs_.try_emplace(index);
  if (added)
    at->second = copy_cost((*textbox_blocks_)[index]);
  const CopyCost& cost = at->second;
  if (cost.blocks > kMaxTextBoxCopyBlocks - copied_.blocks ||
      cost.text_bytes > kMaxTextBoxCopyTextBytes - copied_.text_bytes ||
      !store_.admit(cost.pictures))
    return false;
  copied_.blocks += cost.blocks;
  copied_.text_bytes += cost.text_bytes;
  return true;
}

std::optional<Image> Word97Drawings::admit_picture(const DecodedPicture& picture, float width,
                                                   float height) {
  if (shown_ >= kMaxDocumentShapes || !store_.admit(picture.data))
    return std::nullopt;
  ++shown_;
  Image image;
  image.data = picture.data; // shared, not copied
  image.width = width;
  image.height = height;
  image.mime = std::string(picture.mime);
  return image;
}

std::optional<Block> Word97Drawings::shape_at(std::uint64_t cp) {
  const ShapeAnchor* anchor = anchor_at(cp);
  if (!anchor)
    return std::nullopt;
  const ShapeKind kind = kind_of(*anchor);
  if (kind == ShapeKind::None || shown_ >= kMaxDocumentShapes)
    return std::nullopt;
  const ShapeBox box = *shape_box(*anchor);
  const std::uint16_t flags = anchor->flags;
  switch (kind) {
  case ShapeKind::TextBox: {
    const auto index = static_cast<std::size_t>(anchor->text_box - 1);
    if (!admit_textbox(index))
      return std::nullopt;
    ++shown_;
    Frame frame = positioned_frame(box, absolute_placement(flags));
    frame.blocks = clone_blocks((*textbox_blocks_)[index]);
    // The box's own fill: its text is often written in a colour meant for it.
    if (const auto fill = store_.fill_of_shape(static_cast<std::uint32_t>(anchor->spid)))
      frame.background = fill_colour(*fill);
    return Block(std::move(frame));
  }
  case ShapeKind::Picture: {
    const auto picture = store_.by_index(*store_.pib_of_shape(anchor->spid));
    auto image = admit_picture(*picture, box.width, box.height);
    if (!image)
      return std::nullopt;
    // A picture at the origin of its column and paragraph stands in the flow after them.
    if (anchor->left == 0 && anchor->top == 0 &&
        (flags & kRefBits) == ((kRefColumnOrParagraph << 1) | (kRefColumnOrParagraph << 3)))
      return Block(std::move(*image));
    const unsigned wrap = wrapping(flags);
    const FramePlacement placement = wrap == kWrapNone || wrap == kWrapThrough
                                         ? FramePlacement(absolute_placement(flags))
                                         : FramePlacement(PlaceBlock{Align::Center});
    Frame frame = positioned_frame(box, placement);
    frame.blocks.emplace_back(std::move(*image));
    return Block(std::move(frame));
  }
  case ShapeKind::Fill: {
    const std::uint32_t fill = *store_.fill_of_shape(static_cast<std::uint32_t>(anchor->spid));
    ++shown_;
    Frame frame = positioned_frame(box, absolute_placement(flags));
    frame.background = fill_colour(fill);
    return Block(std::move(frame));
  }
  case ShapeKind::None:
    break;
  }
  return std::nullopt;
}

std::optional<Image> Word97Drawings::object_picture(const PictureCharProps& props) {
  if (prints_.empty() || !props.object_location)
    return std::nullopt;
  const auto print = std::find_if(prints_.begin(), prints_.end(), [&](const auto& p) {
    return p.number == *props.object_location;
  });
  if (print == prints_.end() || !props.picture_location)
    return std::nullopt;
  const auto descriptor = data_bytes(*props.picture_location, kPicfBytes);
  if (!descriptor)
    return std::nullopt;
  const ByteReader data(*descriptor);
  const float width = picf_extent(*data.i16(28), *data.u16(32));
  const float height = picf_extent(*data.i16(30), *data.u16(34));
  const auto index = static_cast<std::size_t>(print - prints_.begin());
  auto [cached, added] = print_pictures_.emplace(index, nullptr);
  if (added) {
    if (auto svg = emf_to_svg(print->emf)) {
      cached->second = std::make_shared<const DecodedPicture>(
          DecodedPicture{"image/svg+xml", std::vector<std::uint8_t>(svg->begin(), svg->end())});
    }
  }
  if (!cached->second)
    return std::nullopt;
  return admit_picture(*cached->second, width, height);
}

PictureCharResult Word97Drawings::picture_char(std::uint64_t cp, bool first_of_story,
                                               const PictureCharProps& props) {
  PictureCharResult result;
  if (props.has_run && !props.data) {
    if (props.picture_location && shown_ < kMaxDocumentShapes) {
      const std::uint64_t at = *props.picture_location;
      std::optional<SizedPicture> found;
      if (const auto* known = store_.known_descriptor(at))
        found = *known;
      else
        found = descriptor_picture(at);
      if (found) {
        result.picture = admit_picture(*found->picture, found->width, found->height);
        if (result.picture)
          return result;
      }
    }
    result.picture = object_picture(props);
    if (result.picture)
      return result;
  }
  // A picture character right after a shape's anchor belongs to that shape.
  if (!first_of_story && cp > 0) {
    if (const ShapeAnchor* anchor = anchor_at(cp - 1);
        anchor && kind_of(*anchor) != ShapeKind::None)
      return result;
  }
  if (props.has_run && props.picture_location && !props.data)
    result.placeholder = picture_placeholder_run();
  return result;
}

std::optional<Bytes> Word97Drawings::data_bytes(std::uint64_t offset, std::uint64_t length) {
  if (auto view = data_.view(offset, length))
    return view;
  if (offset > data_.size() || length > data_.size() - offset)
    return std::nullopt;
  if (!whole_data_ && length > data_.size() - joined_bytes_ && !join_whole_data())
    return std::nullopt;
  if (whole_data_)
    return ByteReader(*whole_data_).bytes(offset, length);
  ByteBuffer joined;
  if (!data_.copy_into(offset, length, joined))
    return std::nullopt;
  joined_bytes_ += length;
  return Bytes(joined_.emplace_back(std::move(joined)));
}

bool Word97Drawings::join_whole_data() {
  if (whole_data_ || whole_data_failed_)
    return whole_data_ != nullptr;
  auto whole = std::make_shared<ByteBuffer>();
  // A stream that cannot be read whole (a file cut short under us) is not tried again.
  whole_data_failed_ = !data_.copy_into(0, data_.size(), *whole);
  if (!whole_data_failed_)
    whole_data_ = std::move(whole);
  return whole_data_ != nullptr;
}

std::optional<std::uint64_t> Word97Drawings::descriptor_length(std::uint64_t offset) {
  if (offset > data_.size())
    return std::nullopt;
  const std::uint64_t rest = data_.size() - offset;
  std::uint64_t lcb = 0;
  if (rest >= 4) {
    if (const auto head = data_.view(offset, 4))
      lcb = *ByteReader(*head).u32(0);
    else if (const auto joined = data_.copy(offset, 4))
      lcb = *ByteReader(*joined).u32(0);
  }
  return std::min(rest, std::max(kPicfBytes, lcb));
}

std::optional<SizedPicture> Word97Drawings::descriptor_picture(std::uint64_t offset) {
  const auto length = descriptor_length(offset);
  if (!length)
    return std::nullopt;
  if (const auto view = data_.view(offset, *length))
    return store_.by_descriptor_region(*view, offset);
  // Copies kept past the stream's size in all: the whole stream is put together once instead,
  // and when it cannot be read whole, no more copies are kept.
  if (!whole_data_ && *length > data_.size() - joined_bytes_) {
    if (!join_whole_data())
      return std::nullopt;
    scratch_.reset();
  }
  if (whole_data_) {
    const auto region = ByteReader(*whole_data_).bytes(offset, *length);
    return region ? store_.by_descriptor_region(*region, offset, whole_data_) : std::nullopt;
  }
  // The last descriptor's room is reused unless the store or a picture holds its bytes.
  if (!scratch_ || scratch_.use_count() > 1)
    scratch_ = std::make_shared<ByteBuffer>();
  if (!data_.copy_into(offset, *length, *scratch_))
    return std::nullopt;
  auto picture = store_.by_descriptor_region(*scratch_, offset, scratch_);
  if (scratch_.use_count() > 1)
    joined_bytes_ += *length; // a new blip: these bytes stay, and count as a copy kept
  else if (scratch_->capacity() > kMaxKeptScratchBytes)
    scratch_.reset(); // a rare long descriptor: its buffer is not worth holding
  return picture;
}

void place_first_frames(std::vector<Block>& frames, float top_margin) {
  for (auto& block : frames) {
    auto* frame = std::get_if<Frame>(&block);
    if (!frame)
      continue;
    auto* absolute = std::get_if<PlaceAbsolute>(&frame->placement);
    if (!absolute || absolute->y_from_page)
      continue;
    absolute->y_from_page = true;
    frame->y += top_margin;
  }
}

Run picture_placeholder_run() {
  Run run;
  run.text = "[picture]";
  run.italic = true;
  return run;
}

} // namespace vemra::render
