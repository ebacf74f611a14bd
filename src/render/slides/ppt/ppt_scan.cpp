// The record scan of a PowerPoint 97-2003 stream (slide size, nesting limit, the texts of every
// Slide container) and the text-only slides made from those texts.
#include <string>

#include "base/deadline.h"
#include "base/utf8.h"
#include "formats/office_record_walk.h"
#include "render/drawing/svg_format.h"
#include "render/slides/ppt/ppt_records.h"

namespace vemra::render {

namespace {

using formats::Bytes;
using formats::OfficeRecord;
using formats::RecordStep;

// DocumentAtom sizes at or above this many points are not believed.
constexpr float kMaxSlideSide = 20000.0f;
constexpr float kTitleSize = 32.0f;
constexpr float kBodySize = 20.0f;

class ScanWalk {
public:
  explicit ScanWalk(const formats::ByteReader& stream) : stream_(stream) {}

  RecordStep container(const OfficeRecord& record, std::size_t open) {
    if (deadline_.passed())
      return RecordStep::Stop;
    if (open >= kMaxPptNesting) {
      too_deep_ = true;
      return RecordStep::Stop;
    }
    if (record.header.type == kPptSlide) {
      scan_.slide_texts.emplace_back();
      ++slides_open_;
    }
    seen_ = true;
    return RecordStep::Enter;
  }

  void container_end(std::uint16_t type) {
    if (type == kPptSlide) {
      text_type_ = kOtherTextType;
      --slides_open_;
    }
  }

  bool atom(const OfficeRecord& record) {
    if (deadline_.passed())
      return false;
    seen_ = true;
    const Bytes body = *stream_.bytes(record.body_start, record.header.length);
    const formats::ByteReader reader(body);
    switch (record.header.type) {
    case kPptDocumentAtom:
      if (body.size() >= 8) {
        const float w = static_cast<float>(*reader.u32(0)) * 0.125f;
        const float h = static_cast<float>(*reader.u32(4)) * 0.125f;
        if (w > 0 && w < kMaxSlideSide && h > 0 && h < kMaxSlideSide)
          scan_.slide_size = std::pair{w, h};
      }
      break;
    case kTextHeaderAtom:
      text_type_ = reader.u32(0).value_or(kOtherTextType);
      break;
    case kTextCharsAtom:
    case kTextBytesAtom:
      if (slides_open_ > 0) {
        std::string text =
            record.header.type == kTextCharsAtom ? utf16le_to_utf8(body) : collect_latin1(body);
        scan_.slide_texts.back().texts.emplace_back(text_type_, std::move(text));
        text_type_ = kOtherTextType;
      }
      break;
    default:
      break;
    }
    return true;
  }

  bool seen() const { return seen_; }
  bool too_deep() const { return too_deep_; }
  PptScan take() { return std::move(scan_); }

private:
  const formats::ByteReader& stream_;
  PptScan scan_;
  std::uint32_t text_type_ = kOtherTextType;
  std::size_t slides_open_ = 0;
  bool seen_ = false;
  bool too_deep_ = false;
  DeadlinePoll deadline_;
};

bool is_control(char32_t c) {
  return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
}

// One piece of a text-only slide's text cleaned: vertical tabs as line feeds, tabs and line
// feeds kept, other control characters dropped.
std::string clean_piece(std::string_view piece) {
  std::string out;
  for (std::size_t i = 0; i < piece.size();) {
    char32_t c = 0;
    const std::size_t n = decode_utf8_at(piece, i, c);
    if (n == 0) {
      ++i;
      continue;
    }
    i += n;
    if (c == 0x0B)
      c = 0x0A;
    if (c != 0x09 && c != 0x0A && is_control(c))
      continue;
    append_utf8(out, c);
  }
  return out;
}

Shape text_box(std::vector<Paragraph> paragraphs, float x, float y, float w, float h) {
  Shape shape;
  shape.content = std::move(paragraphs);
  shape.geometry = ShapeRect{};
  shape.x = x;
  shape.y = y;
  shape.width = w;
  shape.height = h;
  shape.wrap = true;
  return shape;
}

} // namespace

vemra::expected<PptScan, RenderError> ppt_scan_records(Bytes bytes) {
  const formats::ByteReader stream(bytes);
  ScanWalk walk(stream);
  formats::walk_office_stream(stream, walk);
  if (walk.too_deep())
    return vemra::unexpected(RenderError::unreadable(std::string(kPptNestedTooDeeply)));
  if (!walk.seen() && !bytes.empty())
    return vemra::unexpected(RenderError::unreadable(std::string(kPptDamaged)));
  return walk.take();
}

Slide ppt_text_slide(const PptSlideTexts& texts, float width, float height) {
  std::vector<Paragraph> title;
  std::vector<Paragraph> body;
  for (const auto& [type, text] : texts.texts) {
    const bool is_title = type == 0 || type == 6;
    std::size_t start = 0;
    while (start <= text.size()) {
      std::size_t cr = text.find('\r', start);
      const bool last = cr == std::string::npos;
      if (last)
        cr = text.size();
      std::string piece = clean_piece(std::string_view(text).substr(start, cr - start));
      start = cr + 1;
      if (!trim_white_space(piece).empty()) {
        Paragraph paragraph;
        Run run;
        run.text = std::move(piece);
        run.size = is_title ? kTitleSize : kBodySize;
        run.bold = is_title;
        paragraph.runs.push_back(std::move(run));
        paragraph.align = is_title ? Align::Center : Align::Left;
        paragraph.list = !is_title && type == 1 ? ListKind::Bulleted : ListKind::None;
        (is_title ? title : body).push_back(std::move(paragraph));
      }
      if (last)
        break;
    }
  }
  Slide slide;
  if (!title.empty())
    slide.shapes.push_back(
        text_box(std::move(title), 0.05f * width, 0.04f * height, 0.9f * width, 0.15f * height));
  if (!body.empty())
    slide.shapes.push_back(
        text_box(std::move(body), 0.05f * width, 0.2f * height, 0.9f * width, 0.75f * height));
  slide.width = width;
  slide.height = height;
  return slide;
}

std::vector<Slide> collect_ppt_slides(const std::vector<PptSlideTexts>& texts, std::size_t limit,
                                      float width, float height) {
  std::vector<Slide> slides;
  for (std::size_t i = 0; i < texts.size() && i < limit; ++i)
    slides.push_back(ppt_text_slide(texts[i], width, height));
  return slides;
}

} // namespace vemra::render
