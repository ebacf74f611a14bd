// The page of an OpenDocument text: size and margins from the first master page's layout, and one
// header and footer for every page, found by a text search in the styles part and walked on the
// document's block budget.
#include "render/text/odf/odf_reader.h"

namespace vemra::render {

namespace {

// Header and footer distance from their page edge.
constexpr float kHeaderFooterDistance = 36;
constexpr float kDefaultMargin = 72;

// Keeps a search for style:header from stopping at longer names such as style:header-style or
// style:header-left.
bool ends_tag_name(char c) {
  return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '>';
}

} // namespace

// Yields the layout of the named master page, or of the first one when the name is missing or
// unknown. Without a master page or a matching layout the result is an empty layout.
OdfPageLayout odf_style_by_name(const OdfStyles& styles, const std::optional<std::string>& name) {
  const OdfMasterPage* chosen = nullptr;
  if (name) {
    for (const OdfMasterPage& master : styles.master_pages) {
      if (master.name == *name) {
        chosen = &master;
        break;
      }
    }
  }
  if (chosen == nullptr) {
    if (styles.master_pages.empty()) {
      return {};
    }
    chosen = &styles.master_pages.front();
  }
  if (chosen->page_layout) {
    if (const auto found = styles.page_layouts.find(*chosen->page_layout);
        found != styles.page_layouts.end()) {
      return found->second;
    }
  }
  return {};
}

std::optional<PageGeometry> odf_first_page_geometry(const OdfStyles& styles) {
  if (styles.master_pages.empty() || !styles.master_pages.front().page_layout) {
    return std::nullopt;
  }
  const auto found = styles.page_layouts.find(*styles.master_pages.front().page_layout);
  if (found == styles.page_layouts.end()) {
    return std::nullopt;
  }
  const OdfPageLayout& layout = found->second;
  // A page needs both sides; missing margins are filled with the default instead.
  if (!layout.width || !layout.height) {
    return std::nullopt;
  }
  PageGeometry page;
  page.width = *layout.width;
  page.height = *layout.height;
  page.margin_left = layout.margin_left.value_or(kDefaultMargin);
  page.margin_right = layout.margin_right.value_or(kDefaultMargin);
  page.margin_top = layout.margin_top.value_or(kDefaultMargin);
  page.margin_bottom = layout.margin_bottom.value_or(kDefaultMargin);
  return page;
}

// Cuts the content of the first matching element out of the text and walks it like body content,
// charging the same block budget. Any step that fails to match gives an empty list.
std::vector<Block> odf_master_part_blocks(std::string_view styles_xml, std::string_view tag,
                                          OdfReader& reader) {
  const std::string pattern = "<" + std::string(tag);
  std::size_t at = 0;
  for (;;) {
    at = styles_xml.find(pattern, at);
    if (at == std::string_view::npos) {
      return {};
    }
    const std::size_t after = at + pattern.size();
    if (after < styles_xml.size() && ends_tag_name(styles_xml[after])) {
      break;
    }
    // Goes on behind the rejected name, so each pass moves forward and the loop ends.
    at = after;
  }
  const std::size_t open_end = styles_xml.find('>', at + pattern.size());
  // A slash before the bracket means the element has no content; searching on for a closing tag
  // would run into a later element.
  if (open_end == std::string_view::npos || styles_xml[open_end - 1] == '/') {
    return {};
  }
  const std::string closing = "</" + std::string(tag) + ">";
  const std::size_t close = styles_xml.find(closing, open_end);
  if (close == std::string_view::npos) {
    return {};
  }
  // The cut piece may hold several paragraphs side by side, so it gets a single root. The call to
  // next() takes the root's start, and odf_body then stops at its end.
  const std::string wrapped =
      "<r>" + std::string(styles_xml.substr(open_end + 1, close - open_end - 1)) + "</r>";
  formats::XmlReader xml(wrapped);
  xml.next();
  std::vector<Block> blocks;
  odf_body(xml, reader, std::nullopt, Run{}, blocks);
  return blocks;
}

PageSetup odf_master_page_setup(std::string_view styles_xml, OdfReader& reader) {
  PageSetup setup;
  // The header is read first and so draws on the remaining budget before the footer.
  setup.header = odf_master_part_blocks(styles_xml, "style:header", reader);
  setup.footer = odf_master_part_blocks(styles_xml, "style:footer", reader);
  setup.header_distance = kHeaderFooterDistance;
  setup.footer_distance = kHeaderFooterDistance;
  return setup;
}

} // namespace vemra::render
