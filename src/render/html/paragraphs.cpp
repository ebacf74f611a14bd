// Paragraphs as p, heading or list-item elements, runs as styled spans with search marks, the
// font-name mapping onto family lists the web view can always satisfy, bullet markers and the
// right-aligned tab row.
#include <algorithm>
#include <cmath>
#include <memory>

#include "render/html/html.h"
#include "render/html/writers.h"
#include "render/model/text_chars.h"

namespace vemra::render::html {
namespace {

// List levels deeper than this nest like it.
constexpr std::uint8_t kMaxListLevel = 8;
// Heading levels of HTML.
constexpr std::uint8_t kMaxHeading = 6;
// An empty paragraph keeps this multiple of its mark's size as its height.
constexpr float kEmptyLineFactor = 1.22f;
// Raised and lowered runs are written at this share of their size.
constexpr float kScriptSizeFactor = 0.65f;
// Script fonts at this size and above get the cursive list; smaller ones an italic serif.
constexpr float kCursiveMinSize = 18;

constexpr std::string_view kNoBreakTab = "\u00A0\u00A0";

struct FontRule {
  std::initializer_list<std::string_view> keywords;
  std::string_view fallback;
};

// Whether the keyword occurs in the key other than as the end of "unicode": "code" names a
// programmer's face, but "Lucida Sans Unicode" and "Arial Unicode MS" are proportional faces.
bool has_keyword(std::string_view key, std::string_view keyword) {
  for (std::size_t at = key.find(keyword); at != std::string_view::npos;
       at = key.find(keyword, at + 1)) {
    const bool in_unicode = keyword == "code" && at >= 3 && key.substr(at - 3, 3) == "uni";
    if (!in_unicode) {
      return true;
    }
  }
  return false;
}

bool contains_any(std::string_view key, std::initializer_list<std::string_view> keywords) {
  return std::any_of(keywords.begin(), keywords.end(),
                     [key](std::string_view k) { return has_keyword(key, k); });
}

// The fallback family list written after the quoted name.
std::string_view font_fallback(std::string_view key, std::optional<float> size) {
  static const std::initializer_list<std::string_view> kScript = {
      "script",     "hand",    "brush",   "corsiva", "chancery",
      "calligraph", "mistral", "vivaldi", "kunstler"};
  static const FontRule kRules[] = {
      {{"mono", "courier", "consolas", "menlo", "monaco", "typewriter", "code"}, ",monospace"},
      {{"sans", "gothic", "arial", "helvetica", "verdana", "tahoma", "calibri", "aptos", "segoe"},
       ",Arial,sans-serif"},
      {{"times", "georgia", "garamond", "palatino", "cambria", "bookman", "century", "serif",
        "roman", "minion", "constantia", "baskerville", "didot", "caslon", "book antiqua"},
       ",serif"},
  };
  if (contains_any(key, kScript)) {
    if (size && (*size >= kCursiveMinSize || std::isnan(*size))) {
      return ",'Monotype Corsiva','Apple Chancery','Gabriola','Mistral','Segoe Script',"
             "'Snell Roundhand',cursive";
    }
    return ",'Monotype Corsiva','Apple Chancery','Palatino Linotype',Georgia,serif;"
           "font-style:italic";
  }
  if (key == "monospace") {
    return "";
  }
  for (const auto& rule : kRules) {
    if (contains_any(key, rule.keywords)) {
      return rule.fallback;
    }
  }
  return ",Arial,sans-serif";
}

std::string font_family(const std::string& font, std::optional<float> size) {
  const std::string name = font_name_filter(font);
  if (name.empty()) {
    return {};
  }
  std::string key = name;
  std::transform(key.begin(), key.end(), key.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  std::string css = "font-family:'";
  css += name;
  css += '\'';
  css += font_fallback(key, size);
  css += ';';
  if (name == "monospace") {
    css += "white-space:pre-wrap;";
  }
  return css;
}

// A document names few fonts, so the last mapping of this thread is kept: runs of the same font
// then skip the filter and the keyword lists.
void append_font_family(std::string& css, const std::string& font, std::optional<float> size) {
  struct Last {
    std::string font;
    bool cursive = false; // the size class that decides a script font's list
    std::string css;
  };
  thread_local Last last;
  const bool cursive = size && (*size >= kCursiveMinSize || std::isnan(*size));
  if (last.css.empty() || last.font != font || last.cursive != cursive) {
    last.font = font;
    last.cursive = cursive;
    last.css = font_family(font, size);
    if (last.css.empty()) {
      return;
    }
  }
  css += last.css;
}

void append_pt(std::string& css, std::string_view property, float value) {
  css += property;
  css += ':';
  append_css_number(css, value);
  css += "pt;";
}

bool has_text(const std::vector<Run>& runs) {
  return std::any_of(runs.begin(), runs.end(), [](const Run& r) { return !r.text.empty(); });
}

bool has_tab(const std::vector<Run>& runs) {
  return std::any_of(runs.begin(), runs.end(),
                     [](const Run& r) { return r.text.find('\t') != std::string::npos; });
}

// Spaces the browser would otherwise collapse: two in a row, or one at a run's start (a spaced
// title or text aligned with spaces glues together or shifts).
bool has_kept_spaces(const std::vector<Run>& runs) {
  return std::any_of(runs.begin(), runs.end(), [](const Run& r) {
    return r.text.starts_with(' ') || r.text.find("  ") != std::string::npos;
  });
}

std::string replace_tabs(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\t') {
      out += kNoBreakTab;
    } else {
      out += c;
    }
  }
  return out;
}

// The tab row: left of the paragraph's last tab (earlier tabs as two no-break spaces) and right
// of it, pushed to the right edge, with an optional dotted leader between.
void write_tab_row(std::string& out, const Paragraph& paragraph, const PreparedTerms& terms) {
  const auto& runs = paragraph.runs;
  std::size_t holder = runs.size();
  for (std::size_t i = runs.size(); i-- > 0;) {
    if (runs[i].text.find('\t') != std::string::npos) {
      holder = i;
      break;
    }
  }
  std::vector<Run> left = clone_runs(std::vector<Run>(runs.begin(), runs.begin() + holder));
  for (auto& run : left) {
    run.text = replace_tabs(run.text);
  }
  const Run& split = runs[holder];
  const std::size_t tab = split.text.rfind('\t');
  Run left_part = split;
  left_part.text = replace_tabs(std::string_view(split.text).substr(0, tab));
  left.push_back(std::move(left_part));
  std::vector<Run> right;
  right.reserve(runs.size() - holder);
  Run right_part = split;
  right_part.text = split.text.substr(tab + 1);
  right.push_back(std::move(right_part));
  right.insert(right.end(), runs.begin() + holder + 1, runs.end());

  out += "<span style=\"display:flex;justify-content:space-between;gap:12pt\"><span>";
  write_runs(out, left, terms);
  out += "</span>";
  if (paragraph.dot_leader) {
    out += "<span style=\"flex:1;border-bottom:2px dotted currentColor;margin-bottom:0.2em;"
           "align-self:flex-end;height:0.8em;opacity:0.7\"></span>";
  }
  out += "<span style=\"text-indent:0\">";
  write_runs(out, right, terms);
  out += "</span></span>";
}

void write_bullet(std::string& out, const Paragraph& paragraph) {
  const Run* first = paragraph.runs.empty() ? nullptr : &paragraph.runs.front();
  std::string style = "display:inline-block;min-width:";
  const float width =
      paragraph.text_indent && *paragraph.text_indent < 0 ? -*paragraph.text_indent : 0.0f;
  append_css_number(style, width);
  style += "pt;text-indent:0;";
  if (paragraph.bullet_color) {
    style += "color:" + color_text(*paragraph.bullet_color) + ";";
  } else if (first && first->color) {
    style += "color:" + color_text(*first->color) + ";";
  }
  if (first && first->size) {
    append_pt(style, "font-size", *first->size);
  }
  if (paragraph.bullet_arial) {
    style += "font-family:'Arial',Arial,sans-serif;";
  } else if (first) {
    const std::string css = run_css(*first);
    for (std::size_t from = 0; from < css.size();) {
      std::size_t semi = css.find(';', from);
      if (semi == std::string::npos) {
        semi = css.size();
      }
      std::string_view piece = std::string_view(css).substr(from, semi - from);
      if (piece.starts_with("font-family:")) {
        style += piece;
        style += ';';
        break;
      }
      from = semi + 1;
    }
  }
  out += "<span style=\"";
  out += style;
  out += "\">";
  std::string bullet;
  push_char(bullet, *paragraph.bullet);
  append_escaped(out, bullet);
  out += "</span>";
}

void write_list_item(std::string& out, const Paragraph& paragraph, const PreparedTerms& terms,
                     ListStack& lists) {
  const std::size_t needed = std::min(paragraph.list_level, kMaxListLevel) + 1u;
  const bool ordered = paragraph.list == ListKind::Numbered;
  while (lists.size() > needed) {
    out += lists.back() ? "</ol>" : "</ul>";
    lists.pop_back();
  }
  if (lists.size() == needed && lists.back() != ordered) {
    out += lists.back() ? "</ol>" : "</ul>";
    lists.pop_back();
  }
  while (lists.size() < needed) {
    lists.push_back(ordered);
    out += ordered ? "<ol>" : "<ul>";
  }
  out += "<li style=\"";
  out += paragraph_css(paragraph);
  out += "\">";
  write_runs(out, paragraph.runs, terms);
  out += "</li>";
}

} // namespace

std::string font_name_filter(std::string_view name) {
  std::string kept;
  for (char c : name) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' ||
        c == '-') {
      kept += c;
    }
  }
  return kept;
}

void close_lists(std::string& out, ListStack& lists) {
  while (!lists.empty()) {
    out += lists.back() ? "</ol>" : "</ul>";
    lists.pop_back();
  }
}

std::string run_css(const Run& run) {
  std::string css;
  if (run.bold) {
    css += "font-weight:bold;";
  }
  if (run.italic) {
    css += "font-style:italic;";
  }
  if (run.underline && run.strike) {
    css += "text-decoration:underline line-through;";
  } else if (run.underline) {
    css += "text-decoration:underline;";
  } else if (run.strike) {
    css += "text-decoration:line-through;";
  }
  if (run.color) {
    css += "color:" + color_text(*run.color) + ";";
  }
  const bool scripted = run.valign != VAlign::Baseline;
  if (run.valign == VAlign::Super) {
    css += "vertical-align:super;line-height:0;";
  } else if (run.valign == VAlign::Sub) {
    css += "vertical-align:sub;line-height:0;";
  }
  if (run.size) {
    append_pt(css, "font-size", scripted ? *run.size * kScriptSizeFactor : *run.size);
  }
  if (run.font) {
    append_font_family(css, *run.font, run.size);
  }
  return css;
}

std::string paragraph_css(const Paragraph& p) {
  std::string css;
  if (p.heading &&
      std::any_of(p.runs.begin(), p.runs.end(), [](const Run& r) { return r.size.has_value(); })) {
    css += "font-weight:normal;font-size:inherit;";
  }
  switch (p.align) {
  case Align::Center:
    css += "text-align:center;";
    break;
  case Align::Right:
    css += "text-align:right;";
    break;
  case Align::Justify:
    css += "text-align:justify;";
    break;
  case Align::Left:
    break;
  }
  if (!p.tab_layout && (has_tab(p.runs) || has_kept_spaces(p.runs))) {
    css += "white-space:pre-wrap;";
  }
  if (p.background) {
    css += "background:" + color_text(*p.background) + ";";
  }
  if (p.border_top) {
    css += "border-top:";
    append_css_number(css, p.border_top->width);
    css += "pt solid " + color_text(p.border_top->color) + ";";
    append_pt(css, "padding-top", p.border_top->padding);
  }
  if (p.line_height) {
    css += "line-height:";
    append_css_number(css, *p.line_height);
    css += ';';
  }
  if (p.runs.empty() && p.mark_size) {
    append_pt(css, "min-height", *p.mark_size * kEmptyLineFactor);
  }
  const std::pair<const std::optional<float>*, std::string_view> lengths[] = {
      {&p.margin_left, "margin-left"},
      {&p.margin_right, "margin-right"},
      {&p.text_indent, "text-indent"},
      {&p.space_before, "margin-top"},
      {&p.space_after, "margin-bottom"}};
  for (const auto& [value, property] : lengths) {
    if (*value) {
      append_pt(css, property, **value);
    }
  }
  return css;
}

namespace {

// The run style of the text readers' lines: the monospace family, white space kept.
constexpr std::string_view kTextLineRunCss = "font-family:'monospace';white-space:pre-wrap;";

// A line of a text file: a plain paragraph whose runs all carry the readers' monospace and nothing
// else. It is written as one element with the text's font on the paragraph itself: a long text
// file has one of these per line, and the browser then builds, styles and lays out half as many
// elements; tabs are also measured in the text's own font in every web view (the block's font
// decides them in some).
bool is_text_line(const Paragraph& paragraph, std::string_view paragraph_style) {
  return paragraph.list == ListKind::None && !paragraph.heading && !paragraph.bullet &&
         !paragraph.tab_layout && has_text(paragraph.runs) &&
         (paragraph_style.empty() || paragraph_style == "white-space:pre-wrap;") &&
         std::all_of(paragraph.runs.begin(), paragraph.runs.end(),
                     [](const Run& r) { return run_css(r) == kTextLineRunCss; });
}

thread_local std::size_t text_lines = 0;

void write_runs(std::string& out, const std::vector<Run>& runs, const PreparedTerms& terms,
                bool styled) {
  const bool marking = has_terms(terms);
  std::vector<char32_t> chars;
  std::unique_ptr<bool[]> mask;
  if (marking) {
    chars = chars_of_runs(runs);
    const HitMask hits = find_hits(chars, terms);
    mask.reset(new bool[chars.size() + 1]);
    std::copy(hits.begin(), hits.end(), mask.get());
  }
  std::size_t offset = 0;
  for (const Run& run : runs) {
    const std::string css = styled ? run_css(run) : std::string();
    if (!css.empty()) {
      out += "<span style=\"";
      out += css;
      out += "\">";
    }
    if (marking) {
      offset += write_text_marked(out, run.text, mask.get() + offset);
    } else {
      append_escaped_lines(out, run.text);
    }
    if (!css.empty()) {
      out += "</span>";
    }
  }
}

} // namespace

void write_runs(std::string& out, const std::vector<Run>& runs, const PreparedTerms& terms) {
  write_runs(out, runs, terms, true);
}

std::size_t text_lines_written() {
  return text_lines;
}

void write_paragraph(std::string& out, const Paragraph& paragraph, const PreparedTerms& terms,
                     ListStack& lists) {
  if (paragraph.list != ListKind::None) {
    write_list_item(out, paragraph, terms, lists);
    return;
  }
  close_lists(out, lists);
  const std::string style = paragraph_css(paragraph);
  if (is_text_line(paragraph, style)) {
    out += kTextLineOpen;
    ++text_lines;
    write_runs(out, paragraph.runs, terms, false);
    out += "</p>";
    return;
  }
  std::string tag = "p";
  if (paragraph.heading) {
    const auto level = std::clamp<std::uint8_t>(*paragraph.heading, 1, kMaxHeading);
    tag = "h" + std::to_string(level);
  }
  out += '<';
  out += tag;
  out += " style=\"";
  out += style;
  out += "\">";
  if (paragraph.tab_layout && has_tab(paragraph.runs)) {
    write_tab_row(out, paragraph, terms);
  } else if (!has_text(paragraph.runs)) {
    if (paragraph.runs.empty()) {
      out += "&nbsp;";
    } else {
      out += "<span style=\"";
      out += run_css(paragraph.runs.front());
      out += "\">&nbsp;</span>";
    }
  } else {
    if (paragraph.bullet) {
      write_bullet(out, paragraph);
    }
    write_runs(out, paragraph.runs, terms);
  }
  out += "</";
  out += tag;
  out += '>';
}

} // namespace vemra::render::html
