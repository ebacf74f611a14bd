// The record scan of a PowerPoint 97-2003 stream (slide size, nesting limit, the texts of every
// Slide container) and the text-only slides made from those texts.
#include <string>

#include "base/deadline.h"
#include "base/utf8.h"
#include "formats/office_record_walk.h"
#include "render/drawing/svg_format.h"
#include "render/slides/ppt/ppt_records.h"
#include "render/slides/slide_budget.h"

namespace vemra::render {

namespace {

using formats::Bytes;
using formats::OfficeRecord;
using formats::RecordStep;

// DocumentAtom sizes at or above this many points are not believed.
constexpr float kMaxSlideSide = 20000.0f;
constexpr float kTitleSize = 32.0f;
constexpr float kBodySize = 20.0f;

// Paragraphs a text-only box can hold: with its run each costs two items of the slide budget.
constexpr std::size_t kMaxBoxParagraphs = kSlideItemBudget / 2;

bool is_control(char32_t c) {
  return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
}

// Whether the text makes a paragraph of a text-only slide: it holds a character that cleaning
// keeps and trimming does not remove.
bool makes_paragraph(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = 0;
    const std::size_t n = decode_utf8_at(text, i, c);
    if (n == 0) {
      ++i;
      continue;
    }
    if (!is_control(c) && !is_white_space(c))
      return true;
    i += n;
  }
  return false;
}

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
      // Only the first slides can be shown, and none after the texts kept so far make more
      // paragraphs than the budget pays for: later ones keep no texts, and their texts do not
      // fall to the last slide kept.
      collecting_ = scan_.slide_texts.size() < kMaxPptSlides && kept_ <= kMaxBoxParagraphs;
      if (collecting_)
        scan_.slide_texts.emplace_back();
      title_kept_ = 0;
      body_kept_ = 0;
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
      if (slides_open_ > 0 && collecting_) {
        std::string text =
            record.header.type == kTextCharsAtom ? utf16le_to_utf8(body) : collect_latin1(body);
        // A text that makes no paragraph is not kept, nor one of a box already too long to pay.
        std::size_t& box = text_type_ == 0 || text_type_ == 6 ? title_kept_ : body_kept_;
        if (box < kMaxBoxParagraphs && makes_paragraph(text)) {
          ++box;
          ++kept_;
          scan_.slide_texts.back().texts.emplace_back(text_type_, std::move(text));
        }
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
  bool collecting_ = false;    // the most recently started slide keeps its texts
  std::size_t kept_ = 0;       // texts kept, each a paragraph at least
  std::size_t title_kept_ = 0; // those of the title and the body box of the latest slide
  std::size_t body_kept_ = 0;
  bool seen_ = false;
  bool too_deep_ = false;
  DeadlinePoll deadline_;
};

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

Slide ppt_text_slide(const PptSlideTexts& texts, float width, float height,
                     std::uint64_t max_items) {
  std::vector<Paragraph> title;
  std::vector<Paragraph> body;
  // A box costs one item, each paragraph with its run two.
  const auto over = [max_items](const std::vector<Paragraph>& list) {
    return 1 + 2 * static_cast<std::uint64_t>(list.size()) > max_items;
  };
  for (const auto& [type, text] : texts.texts) {
    const bool is_title = type == 0 || type == 6;
    if (over(is_title ? title : body))
      continue;
    std::size_t start = 0;
    while (start <= text.size() && !over(is_title ? title : body)) {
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
