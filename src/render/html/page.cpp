// The page frame: head with title, style sheet and script, the notes bars, the body by content
// kind, and the shared-picture pass over the finished page; plus the escaping and number texts
// every writer uses.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_set>

#include "base/fresh_pages.h"
#include "render/html/html.h"
#include "render/html/writers.h"

namespace vemra::render {

// Each rule is the selector, "{", the declarations joined by ";", and "}", with nothing between
// rules.
const std::string_view kPageStyleSheet =
    "body{margin:0;background:#e6e6e6;font-family:'Segoe UI',Helvetica,Arial,sans-serif;"
    "font-size:11pt;color:#111}"
    ".notes{background:#fff6d6;border-bottom:1px solid #e0d090;padding:6px 12px;font-size:10pt}"
    ".page{position:relative;isolation:isolate;background:#fff;max-width:816px;margin:16px auto;"
    "padding:48px 64px;box-shadow:0 1px 4px "
    "rgba(0,0,0,.3);box-sizing:border-box;overflow-wrap:anywhere}"
    "p{margin:0 0 8px}"
    "h1,h2,h3,h4,h5,h6{margin:12px 0 8px}"
    "table.t{border-collapse:collapse;margin:8px 0}"
    "table.t td{border:1px solid #bbb;padding:3px 6px;vertical-align:top}"
    "table.t.nb td{border:0;padding:0 6px}"
    "hr.pb{border:0;border-top:1px dashed #aaa;margin:24px 0}"
    "mark{background:#ffe066;color:inherit}"
    ".slide{position:relative;margin:16px auto;overflow:hidden;"
    "box-shadow:0 1px 4px rgba(0,0,0,.3);background:#fff}"
    ".shape{position:absolute;box-sizing:border-box;overflow:hidden}"
    ".shape p{margin:0}"
    ".shape img{max-width:100%;max-height:100%}"
    ".sheet{margin:0;background:#fff}"
    ".sheet h2{font-size:11pt;margin:0;padding:6px 8px;background:#f3f3f3;"
    "border-bottom:1px solid #ccc}"
    "table.s{border-collapse:collapse;font-size:10pt}"
    "table.s th{position:sticky;top:0;background:#f3f3f3;border:1px solid #ccc;"
    "font-weight:normal;color:#555;padding:2px 6px}"
    "table.s td{border:1px solid #e0e0e0;padding:2px 6px;white-space:pre-wrap;vertical-align:top}"
    "table.s th.r{position:static}"
    ".cap{padding:6px 8px;color:#555;font-size:10pt}"
    "img{max-width:100%}";

const std::string_view kPageScript =
    "addEventListener('keydown',e=>{if(e.ctrlKey||e.metaKey||e.altKey)return;"
    "if(['Escape','PageUp','PageDown','Home','End'].includes(e.key))"
    "parent.postMessage({vemraKey:e.key},'*')})";

namespace {

// A notice is a sentence on white, in the body's face and size (the style sheet's body rule).
constexpr std::string_view kNoticeRule = "body.notice{background:#fff;padding:16px 20px}";

// The page string's first capacity.
constexpr std::size_t kFirstPageCapacity = 4096;

template <class List> const typename List::value_type* pick_unit(const List& list, std::size_t i) {
  if (list.empty()) {
    return nullptr;
  }
  return i < list.size() ? &list[i] : &list.front();
}

} // namespace

namespace {

// Escapes the text into `out`; with `breaks`, line feeds become "<br>".
template <bool breaks> void append_escaped_text(std::string& out, std::string_view text) {
  std::size_t plain = 0; // start of the stretch copied as it stands
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c > '>') {
      continue; // the common case: nothing to replace
    }
    const char* entity = nullptr;
    switch (c) {
    case '"':
      entity = "&quot;";
      break;
    case '&':
      entity = "&amp;";
      break;
    case '\'':
      entity = "&#39;";
      break;
    case '<':
      entity = "&lt;";
      break;
    case '>':
      entity = "&gt;";
      break;
    case '\t':
      continue;
    case '\n':
      if (!breaks) {
        continue;
      }
      entity = "<br>";
      break;
    default:
      if (c >= 0x20) {
        continue;
      }
      entity = ""; // other control characters are dropped
    }
    out.append(text.data() + plain, i - plain);
    out += entity;
    plain = i + 1;
  }
  out.append(text.data() + plain, text.size() - plain);
}

// Rough bytes of markup per element of a page, for the first capacity of the page.
constexpr std::size_t kMarkupPerRun = 48;
constexpr std::size_t kMarkupPerBlock = 64;
constexpr std::size_t kMarkupPerShape = 512;

// How large a page will be: a generous guess, which the page string is reserved at once so that
// a page of many megabytes is not copied as it grows (a reservation that is never written costs
// no memory), and the part of it the page surely fills, the base64 of its pictures. A large
// picture buffer shown many times is written once: its later uses are short references.
struct PageSize {
  std::size_t guess = 0;
  std::size_t pictures = 0;
};

// Adds up markup and pictures; each large picture buffer's base64 is counted once.
class PageSizer {
public:
  void markup(std::size_t bytes) { bytes_ += bytes; }

  void text(const std::vector<Run>& runs) {
    for (const auto& run : runs) {
      bytes_ += run.text.size() + run.text.size() / 8 + kMarkupPerRun;
    }
  }

  // `shared`: a use after the first of the same buffer is a short reference.
  void picture(const Image& image, bool shared) {
    bytes_ += image.alt.size() + kMarkupPerBlock;
    const std::size_t base64 = image.data.size() / 3 * 4;
    if (!shared || base64 < html::kSharedPictureMinBytes ||
        buffers_.insert(image.data.data()).second) {
      pictures_ += base64;
    }
  }

  PageSize size() const {
    const std::size_t bytes = bytes_ + pictures_;
    return {bytes + bytes / 4, pictures_};
  }

private:
  std::size_t bytes_ = 0;
  std::size_t pictures_ = 0;
  std::unordered_set<const std::uint8_t*> buffers_;
};

void size_flow(PageSizer& sizer, const Flow& flow) {
  std::vector<const std::vector<Block>*> lists{&flow};
  while (!lists.empty()) {
    const auto* list = lists.back();
    lists.pop_back();
    for (const Block& block : *list) {
      sizer.markup(kMarkupPerBlock);
      if (const auto* p = std::get_if<Paragraph>(&block)) {
        sizer.text(p->runs);
      } else if (const auto* image = std::get_if<Image>(&block)) {
        sizer.picture(*image, true);
      } else if (const auto* table = std::get_if<Table>(&block)) {
        for (const auto& row : table->rows) {
          for (const auto& cell : row) {
            sizer.markup(kMarkupPerBlock);
            lists.push_back(&cell.blocks);
          }
        }
      } else if (const auto* frame = std::get_if<Frame>(&block)) {
        lists.push_back(&frame->blocks);
      }
    }
  }
}

void size_paragraphs(PageSizer& sizer, const std::vector<Paragraph>& paragraphs) {
  for (const auto& paragraph : paragraphs) {
    sizer.markup(kMarkupPerBlock);
    sizer.text(paragraph.runs);
  }
}

void size_slide(PageSizer& sizer, const Slide& slide) {
  if (slide.background_image && html::is_page_picture_type(slide.background_image->mime)) {
    sizer.picture(*slide.background_image, false); // written in full, never a reference
  }
  for (const Shape& shape : slide.shapes) {
    sizer.markup(kMarkupPerShape);
    if (const auto* path = std::get_if<ShapePath>(&shape.geometry)) {
      sizer.markup(path->d.size());
    }
    if (const auto* paragraphs = std::get_if<ShapeText>(&shape.content)) {
      size_paragraphs(sizer, *paragraphs);
    } else if (const auto* table = std::get_if<SlideTable>(&shape.content)) {
      for (const auto& row : table->rows) {
        for (const auto& cell : row.cells) {
          sizer.markup(kMarkupPerBlock);
          size_paragraphs(sizer, cell.paragraphs);
        }
      }
    } else if (const auto* image = std::get_if<Image>(&shape.content)) {
      if (html::is_page_picture_type(image->mime)) {
        sizer.picture(*image, true);
      }
    }
  }
}

// Flow pages and the slide shown are sized; sheets start from the first capacity.
PageSize estimated_page_size(const Document& document, std::size_t unit) {
  PageSizer sizer;
  if (const auto* flow = std::get_if<Flow>(&document.content)) {
    size_flow(sizer, *flow);
  } else if (const auto* slides = std::get_if<Slides>(&document.content)) {
    if (const Slide* slide = pick_unit(*slides, unit)) {
      size_slide(sizer, *slide);
    }
  } else {
    return {};
  }
  return sizer.size();
}

} // namespace

void append_escaped(std::string& out, std::string_view text) {
  append_escaped_text<false>(out, text);
}

void html::append_escaped_lines(std::string& out, std::string_view text) {
  append_escaped_text<true>(out, text);
}

std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaped(out, text);
  return out;
}

void append_css_number(std::string& out, float value) {
  if (!std::isfinite(value)) {
    out += '0';
    return;
  }
  // Up to 39 integer digits for the largest float, a sign, the point and two decimals.
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                    std::chars_format::fixed, 2);
  char* end = result.ptr;
  while (end > buffer && end[-1] == '0') {
    --end;
  }
  if (end > buffer && end[-1] == '.') {
    --end;
  }
  out.append(buffer, end);
}

std::string css_number(float value) {
  std::string out;
  append_css_number(out, value);
  return out;
}

std::string color_text(Rgb color) {
  std::string text;
  append_color(text, color);
  return text;
}

void append_color(std::string& out, Rgb color) {
  static constexpr char kHex[] = "0123456789abcdef";
  const char text[7] = {'#',
                        kHex[color.r >> 4],
                        kHex[color.r & 0x0F],
                        kHex[color.g >> 4],
                        kHex[color.g & 0x0F],
                        kHex[color.b >> 4],
                        kHex[color.b & 0x0F]};
  out.append(text, sizeof text);
}

std::size_t page_count(const Document& document) {
  if (const auto* flow = std::get_if<Flow>(&document.content)) {
    return html::split_pages(*flow).size();
  }
  return 1;
}

std::string notice_page(std::string_view sentence) {
  std::string out = "<!doctype html><html><head><meta charset=\"utf-8\"><title></title><style>";
  out += kPageStyleSheet;
  out += kNoticeRule;
  out += "</style><script>";
  out += kPageScript;
  out += "</script></head><body class=\"notice\"><p>";
  append_escaped(out, sentence);
  out += "</p></body></html>";
  return out;
}

std::string to_html(const Document& document, const HtmlOptions& options) {
  const html::PreparedTerms terms = html::prepare_terms(options.terms);
  html::PagePictures pictures; // each picture buffer's base64 once per page
  std::string out;
  const PageSize size = estimated_page_size(document, options.unit);
  out.reserve(std::max(kFirstPageCapacity, size.guess));
  // A page of many megabytes is new memory, which otherwise faults in one 4 KB page at a time:
  // huge pages where the system has them, and the part the pictures will fill taken at once.
  prefer_huge_pages(out.data(), out.capacity());
  populate_pages(out.data(), std::min(size.pictures, out.capacity()));
  out += "<!doctype html><html><head><meta charset=\"utf-8\"><title>";
  if (document.title) {
    append_escaped(out, *document.title);
  }
  out += "</title><style>";
  out += kPageStyleSheet;
  if (std::holds_alternative<Sheets>(document.content)) {
    out += html::kSheetRules;
  }
  out += "</style><script>";
  out += kPageScript;
  out += "</script></head><body>";
  const std::size_t lines_before = html::text_lines_written();
  for (const auto& note : document.notes) {
    out += "<div class=\"notes\">";
    append_escaped(out, note);
    out += "</div>";
  }
  if (const auto* flow = std::get_if<Flow>(&document.content)) {
    (void)flow;
    html::write_flow_pages(out, document, terms);
  } else if (const auto* slides = std::get_if<Slides>(&document.content)) {
    if (const Slide* slide = pick_unit(*slides, options.unit)) {
      html::write_slide(out, *slide, terms);
    }
  } else if (const auto* sheets = std::get_if<Sheets>(&document.content)) {
    if (const Sheet* sheet = pick_unit(*sheets, options.unit)) {
      html::write_sheet(out, *sheet, terms);
    }
  }
  out += "</body></html>";
  if (html::text_lines_written() != lines_before) {
    out.insert(out.find("</style>"), html::kTextLineRule);
  }
  return html::share_pictures(std::move(out));
}

} // namespace vemra::render
