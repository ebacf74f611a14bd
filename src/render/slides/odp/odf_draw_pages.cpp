// The drawing pages of an OpenDocument presentation: footer and date-time declarations, one slide
// per page with its master page's size, background and shapes underneath its own, and the limits
// that keep a hostile file bounded: 2000 pages, the slide budget for shapes, and one part's worth
// of master-page text parsed for the whole document.
#include <algorithm>
#include <iterator>

#include "base/deadline.h"
#include "base/utf8.h"
#include "render/slides/odp/odf_draw.h"

namespace vemra::render {

using formats::XmlEventKind;
using formats::XmlReader;
using formats::XmlTag;

namespace {

constexpr std::string_view kNameMark = "style:name=\"";
constexpr std::string_view kMasterOpen = "<style:master-page";
constexpr std::string_view kMasterClose = "</style:master-page>";
// "<r>" and "</r>" around a master page's content, so that it parses as one element.
constexpr std::uint64_t kWrapBytes = 7;

std::vector<std::size_t> positions(std::string_view text, std::string_view needle) {
  std::vector<std::size_t> out;
  for (std::size_t at = text.find(needle); at != std::string_view::npos;
       at = text.find(needle, at + needle.size())) {
    out.push_back(at);
  }
  return out;
}

// The character data of the declaration whose start tag was just read, references resolved and
// trimmed; empty when the element does not end.
std::string declaration_text(XmlReader& xml) {
  std::string text;
  for (std::uint32_t depth = 0;;) {
    const formats::XmlEvent& event = xml.next();
    switch (event.kind) {
    case XmlEventKind::Start:
      ++depth;
      break;
    case XmlEventKind::End:
      if (depth == 0) {
        return std::string(vemra::trim_white_space(text));
      }
      --depth;
      break;
    case XmlEventKind::Text:
    case XmlEventKind::CData:
      text += event.text;
      break;
    case XmlEventKind::Reference:
      if (const auto c = formats::resolve_xml_entity(event.text)) {
        vemra::append_utf8(text, *c);
      }
      break;
    case XmlEventKind::EndOfDocument:
    case XmlEventKind::Error:
      return {};
    default:
      break;
    }
  }
}

std::optional<Rgb> page_background(const OdfReader& reader, const OdfProps& page_style,
                                   const std::optional<std::string>& master_name) {
  if (page_style.fill.set) {
    return page_style.fill.color;
  }
  // Only the master page of exactly this name lends its background; no fallback to the first.
  std::optional<std::string> master_style;
  if (master_name) {
    for (const OdfMasterPage& master : reader.styles->master_pages) {
      if (master.name == *master_name) {
        master_style = master.style_name;
        break;
      }
    }
  }
  const OdfProps props = odf_resolved_props(reader, master_style);
  return props.fill.set ? props.fill.color : std::nullopt;
}

struct PageRun {
  XmlReader& xml;
  OdfReader& reader;
  OdfMasterIndex& masters;
  const std::unordered_map<std::string, std::string>& declarations;
  // Master-page text parsed so far; one part's limit for the whole document.
  std::uint64_t master_bytes = 0;
  // The wrapped text of each master page, made once.
  std::unordered_map<std::string, std::string> wrapped;

  void master_shapes(const std::string& name, std::vector<Shape>& shapes) {
    const auto content = masters.content(name);
    if (!content) {
      return;
    }
    // Paid before the text is copied: many names can share one long stretch of styles.xml.
    const std::uint64_t size = content->size() + kWrapBytes;
    const std::uint64_t limit = reader.options.max_part_bytes;
    if (reader.slide_budget.spent() || size > limit || master_bytes > limit - size) {
      reader.truncated = true;
      return;
    }
    master_bytes += size;
    auto found = wrapped.find(name);
    if (found == wrapped.end()) {
      found = wrapped.emplace(name, "<r>" + std::string(*content) + "</r>").first;
    }
    XmlReader master(found->second);
    master.next();
    odf_shape_list(master, reader, true, shapes);
  }

  Slide page(const XmlTag& tag, std::size_t slides_made) {
    OdfReader& r = reader;
    r.footer_text = odf_decl_text(tag, declarations, "presentation:use-footer-name");
    r.date_time_text = odf_decl_text(tag, declarations, "presentation:use-date-time-name");
    r.page_number = slides_made + 1;
    const std::optional<std::string> master_name = odf_attr_qname(tag, "draw:master-page-name");
    const OdfPageLayout layout = odf_style_by_name(*r.styles, master_name);
    const OdfProps page_style = odf_resolved_props(r, odf_attr_qname(tag, "draw:style-name"));
    Slide slide;
    slide.width = layout.width.value_or(kOdfDefaultSlideWidth);
    slide.height = layout.height.value_or(kOdfDefaultSlideHeight);
    slide.background = page_background(r, page_style, master_name);
    r.show_footer = page_style.display_footer.value_or(false) && !r.footer_text.empty();
    r.show_page_number = page_style.display_page_number.value_or(false);
    r.show_date_time = page_style.display_date_time.value_or(false) && !r.date_time_text.empty();
    r.hide_header = page_style.display_header == false;
    r.hide_footer = page_style.display_footer == false;
    r.hide_date_time = page_style.display_date_time == false;
    // The tag's views end here: the master page is parsed before the page's own content.
    if (master_name) {
      master_shapes(*master_name, slide.shapes);
    }
    odf_shape_list(xml, r, false, slide.shapes);
    return slide;
  }
};

} // namespace

OdfMasterIndex::OdfMasterIndex(std::string_view styles_xml) : xml_(styles_xml) {
  for (std::size_t at = xml_.find(kNameMark); at != std::string_view::npos;
       at = xml_.find(kNameMark, at + kNameMark.size())) {
    const std::size_t value = at + kNameMark.size();
    const std::size_t quote = xml_.find('"', value);
    if (quote == std::string_view::npos) {
      break;
    }
    first_name_.try_emplace(std::string(xml_.substr(value, quote - value)), at);
  }
  opens_ = positions(xml_, kMasterOpen);
  closes_ = positions(xml_, kMasterClose);
  // The '>' after each start: a search from each start would read the same stretch again for
  // starts with no '>' between them.
  gts_.reserve(opens_.size());
  std::size_t gt = std::string_view::npos;
  for (const std::size_t open : opens_) {
    if (gt == std::string_view::npos || gt < open) {
      gt = xml_.find('>', open);
    }
    gts_.push_back(gt);
  }
}

std::optional<std::string_view> OdfMasterIndex::locate(std::size_t name_at) const {
  // The last master-page start lying wholly before the name.
  if (name_at < kMasterOpen.size()) {
    return std::nullopt;
  }
  const auto after = std::upper_bound(opens_.begin(), opens_.end(), name_at - kMasterOpen.size());
  if (after == opens_.begin()) {
    return std::nullopt;
  }
  const auto open = std::prev(after);
  const std::size_t gt = gts_[static_cast<std::size_t>(open - opens_.begin())];
  if (gt == std::string_view::npos) {
    return std::nullopt;
  }
  const auto close = std::lower_bound(closes_.begin(), closes_.end(), gt);
  if (close == closes_.end()) {
    return std::nullopt;
  }
  return xml_.substr(gt + 1, *close - gt - 1);
}

std::optional<std::string_view> OdfMasterIndex::content(const std::string& name) {
  if (const auto cached = found_.find(name); cached != found_.end()) {
    return cached->second;
  }
  std::optional<std::size_t> name_at;
  if (name.find('"') == std::string::npos) {
    if (const auto first = first_name_.find(name); first != first_name_.end()) {
      name_at = first->second;
    }
  } else {
    // A quote in the name ends the indexed value early; such a name is searched for as written.
    const std::string needle = std::string(kNameMark) + name + "\"";
    if (const std::size_t at = xml_.find(needle); at != std::string_view::npos) {
      name_at = at;
    }
  }
  std::optional<std::string_view> content;
  if (name_at) {
    content = locate(*name_at);
  }
  found_.emplace(name, content);
  return content;
}

Document odf_draw_pages(XmlReader& xml, OdfReader& reader, std::string_view styles_xml) {
  reader.slide_mode = true;
  std::unordered_map<std::string, std::string> declarations;
  OdfMasterIndex masters(styles_xml);
  PageRun run{xml, reader, masters, declarations, 0, {}};
  Slides slides;
  DeadlinePoll deadline(64);
  for (bool open = true; open;) {
    if (deadline.passed()) {
      reader.truncated = true;
      break;
    }
    const formats::XmlEvent& event = xml.next();
    if (event.kind != XmlEventKind::Start) {
      open = event.kind != XmlEventKind::End && event.kind != XmlEventKind::EndOfDocument &&
             event.kind != XmlEventKind::Error;
      continue;
    }
    const std::string_view local = event.tag.local_name();
    if (local == "footer-decl" || local == "date-time-decl") {
      std::string key = odf_attr_qname(event.tag, "presentation:name").value_or(std::string());
      declarations.insert_or_assign(std::move(key), declaration_text(xml));
    } else if (local == "page" && slides.size() < kOdfMaxPages) {
      slides.push_back(run.page(event.tag, slides.size()));
    } else {
      xml.skip_subtree();
    }
  }
  Document document;
  document.content = std::move(slides);
  return document;
}

} // namespace vemra::render
