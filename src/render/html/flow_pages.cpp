// A flow cut into pages at its page and section breaks, numbered section by section, each page
// written at the document's page size with its margins, border, header and footer (page number
// and count filled in), or as a plain page box when the document has no page size.
#include <algorithm>
#include <cmath>
#include <map>

#include "render/html/html.h"
#include "render/html/writers.h"
#include "render/model/list_numbers.h"

namespace vemra::render::html {
namespace {

// The UTF-8 bytes of the page-number and page-count placeholders.
constexpr std::string_view kPageNumberBytes = "\uE000";
constexpr std::string_view kPageCountBytes = "\uE001";

struct Furniture {
  const std::vector<Block>* header;
  const std::vector<Block>* footer;
  float header_distance;
  float footer_distance;
  std::uint8_t number_format;
  bool first_page;
};

std::string write_furniture_list(const std::vector<Block>& blocks, const PreparedTerms& terms,
                                 const std::optional<PageGeometry>& geometry) {
  std::string html;
  write_pieces(html, blocks, BlockContext{terms, geometry, 0});
  return html;
}

bool holds_page_fields(std::string_view html) {
  return html.find("\xEE\x80") != std::string_view::npos;
}

// A long page of paragraphs only (a plain text, most Markdown) is written in runs of about
// kRunParagraphs, each skipped by the browser's layout until it nears the view: a text file of
// thousands of lines then shows as fast as a short one. Shorter pages, and pages holding tables,
// pictures or frames (whose floats and positions must see the whole page), are written as they are.
constexpr std::size_t kLongPageParagraphs = 400;
constexpr std::size_t kRunParagraphs = 150;
// The height a run is given before it is first laid out: a line of text and the gap under a
// paragraph, and one more line for each 80 bytes. The browser keeps the real height once seen.
constexpr std::size_t kLinePixels = 18;
constexpr std::size_t kGapPixels = 8;
constexpr std::size_t kBytesPerLine = 80;

bool is_plain_paragraph(const Block& block) {
  const auto* paragraph = std::get_if<Paragraph>(&block);
  return paragraph && paragraph->list == ListKind::None && !paragraph->heading &&
         !paragraph->space_before;
}

// A run may start before a paragraph with no space above it, outside lists, after another such
// one: a paragraph's margins and lists are then the same whether or not a run ends between them.
bool may_start_run(const Block* blocks, std::size_t i) {
  return i > 0 && is_plain_paragraph(blocks[i]) && is_plain_paragraph(blocks[i - 1]);
}

std::size_t estimated_pixels(const Block* blocks, std::size_t count) {
  std::size_t pixels = 0;
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t bytes = 0;
    for (const Run& run : std::get<Paragraph>(blocks[i]).runs) {
      bytes += run.text.size();
    }
    pixels += kLinePixels + kGapPixels + kLinePixels * (bytes / kBytesPerLine);
  }
  return pixels;
}

void write_page_body(std::string& out, const Block* blocks, std::size_t count,
                     const BlockContext& context) {
  const bool long_plain =
      count >= kLongPageParagraphs && std::all_of(blocks, blocks + count, [](const Block& b) {
        return std::holds_alternative<Paragraph>(b);
      });
  if (!long_plain) {
    write_blocks(out, blocks, count, context);
    return;
  }
  std::size_t start = 0;
  for (std::size_t i = 1; i <= count; ++i) {
    if (i < count && (i - start < kRunParagraphs || !may_start_run(blocks, i))) {
      continue;
    }
    out += "<div style=\"content-visibility:auto;contain-intrinsic-size:auto ";
    out += std::to_string(estimated_pixels(blocks + start, i - start));
    out += "px\">";
    write_blocks(out, blocks + start, i - start, context);
    out += "</div>";
    start = i;
  }
}

} // namespace

std::vector<PageSlice> split_pages(const std::vector<Block>& blocks) {
  std::vector<PageSlice> pages;
  std::size_t section = 0;
  bool starts = true;
  std::size_t start = 0;
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    const bool section_break = std::holds_alternative<SectionBreak>(blocks[k]);
    if (section_break || std::holds_alternative<PageBreak>(blocks[k])) {
      pages.push_back({section, starts, start, k});
      starts = section_break;
      section += section_break ? 1 : 0;
      start = k + 1;
    }
  }
  if (start < blocks.size() || pages.empty()) {
    pages.push_back({section, starts, start, blocks.size()});
  }
  return pages;
}

std::string fill_page_fields(std::string_view number, std::size_t count, std::string_view html) {
  const std::string count_text = std::to_string(count);
  std::string out;
  out.reserve(html.size());
  std::size_t from = 0;
  while (true) {
    const std::size_t at = html.find("\xEE\x80", from);
    if (at == std::string_view::npos || at + 2 >= html.size()) {
      break;
    }
    const std::string_view three = html.substr(at, 3);
    if (three == kPageNumberBytes || three == kPageCountBytes) {
      out.append(html, from, at - from);
      out += three == kPageNumberBytes ? number : std::string_view(count_text);
      from = at + 3;
    } else {
      out.append(html, from, at + 3 - from);
      from = at + 3;
    }
  }
  out.append(html, from, std::string_view::npos);
  return out;
}

void write_flow_pages(std::string& out, const Document& document, const PreparedTerms& terms) {
  const auto& blocks = std::get<Flow>(document.content);
  const auto& setup = document.page_setup;
  const auto& geometry = document.page;
  const std::vector<PageSlice> pages = split_pages(blocks);
  const std::size_t count = pages.size();
  std::map<std::pair<std::size_t, bool>, std::pair<std::string, std::string>> cache;
  std::uint64_t counter = 0;
  std::size_t ordinal = 0;
  for (const PageSlice& page : pages) {
    ++ordinal;
    Furniture f{&setup.header, &setup.footer, setup.header_distance, setup.footer_distance, 0,
                false};
    if (page.section < setup.sections.size()) {
      const Section& section = setup.sections[page.section];
      ++counter;
      if (page.starts_section && section.restart_numbering) {
        counter = section.start_number;
      }
      f.first_page = page.starts_section && section.title_page;
      f.header = f.first_page ? &section.first_header : &section.header;
      f.footer = f.first_page ? &section.first_footer : &section.footer;
      f.header_distance = section.header_distance;
      f.footer_distance = section.footer_distance;
      f.number_format = section.page_number_format;
    } else {
      ++counter;
    }
    // The counter never passes what a page number can hold; a hostile start number just wraps.
    const std::string number =
        format_list_number(static_cast<std::uint32_t>(counter), f.number_format);
    auto [slot, fresh] = cache.try_emplace({page.section, f.first_page});
    if (fresh && geometry) {
      slot->second.first = write_furniture_list(*f.header, terms, geometry);
      slot->second.second = write_furniture_list(*f.footer, terms, geometry);
    }
    const std::string& header_html = slot->second.first;
    const std::string& footer_html = slot->second.second;

    if (geometry) {
      const PageGeometry& g = *geometry;
      float top = g.margin_top;
      if (!f.header->empty() && !std::isnan(f.header_distance)) {
        top = std::min(g.margin_top, f.header_distance);
      }
      float bottom = g.margin_bottom;
      if (!f.footer->empty() && !std::isnan(f.footer_distance)) {
        bottom = std::min(g.margin_bottom, f.footer_distance);
      }
      out += "<div class=\"page\" id=\"p" + std::to_string(ordinal) +
             "\" style=\"width:" + css_number(g.width) + "pt;min-height:" + css_number(g.height) +
             "pt;max-width:calc(100% - 32px);padding:" + css_number(top) + "pt " +
             css_number(g.margin_right) + "pt " + css_number(bottom) + "pt " +
             css_number(g.margin_left) + "pt;display:flex;flex-direction:column\">";
      if (setup.border) {
        const PageBorder& border = *setup.border;
        float inset = border.space;
        if (border.from_text) {
          const float smallest =
              std::min({g.margin_left, g.margin_right, g.margin_top, g.margin_bottom});
          inset = std::max(smallest - border.space, 0.0f);
        }
        out += "<div style=\"position:absolute;inset:" + css_number(inset) +
               "pt;border:" + css_number(border.width) + "pt solid " + color_text(border.color) +
               ";pointer-events:none\"></div>";
      }
      if (!f.header->empty()) {
        out += "<div class=\"hdr\" style=\"min-height:" +
               css_number(std::max(g.margin_top - top, 0.0f)) + "pt\">";
        out += fill_page_fields(number, count, header_html);
        out += "</div>";
      }
    } else {
      out += "<div class=\"page\" id=\"p" + std::to_string(ordinal) + "\">";
    }
    out += "<div style=\"flex:1 0 auto\">";
    const std::size_t body_start = out.size();
    write_page_body(out, blocks.data() + page.begin, page.end - page.begin,
                    BlockContext{terms, geometry, 0});
    if (holds_page_fields(std::string_view(out).substr(body_start))) {
      std::string filled =
          fill_page_fields(number, count, std::string_view(out).substr(body_start));
      out.resize(body_start);
      out += filled;
    }
    out += "<div style=\"clear:both\"></div></div>";
    if (geometry && !f.footer->empty()) {
      const float bottom = std::isnan(f.footer_distance)
                               ? geometry->margin_bottom
                               : std::min(geometry->margin_bottom, f.footer_distance);
      out += "<div class=\"ftr\" style=\"min-height:" +
             css_number(std::max(geometry->margin_bottom - bottom, 0.0f)) +
             "pt;display:flex;flex-direction:column;justify-content:flex-end\">";
      out += fill_page_fields(number, count, footer_html);
      out += "</div>";
    }
    out += "</div>";
  }
}

} // namespace vemra::render::html
