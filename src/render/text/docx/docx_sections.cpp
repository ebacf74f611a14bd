// Word sections and page fields: the sectPr records of word/document.xml (page size, margins,
// border, header and footer references, title page, continuous breaks), and the step of the
// walker that turns page-number and page-count field results into the page writer's marks.
#include <algorithm>

#include "base/utf8.h"
#include "render/ooxml_values.h"
#include "render/text/docx/docx_reader.h"

namespace vemra::render {

using formats::xml_attr;
using formats::XmlEventKind;
using formats::XmlTag;

namespace {

// Page border line widths shown (eighths of a point on input).
constexpr float kMinBorderWidth = 0.25f;
// Twelve points is 96 eighths, so any larger sz is held at this width.
constexpr float kMaxBorderWidth = 12.0f;
constexpr float kDefaultBorderWidth = 0.5f;
// Used when the space attribute is missing or does not parse.
constexpr float kDefaultBorderSpace = 24.0f;

// Converts twentieths of a point to points, so 1440 becomes 72. When the attribute is missing,
// does not parse or gives a value that is not finite, the field keeps what it held, which in a
// later section is the value carried over from the section before.
void set_twips(float& field, const XmlTag& tag, std::string_view name) {
  if (auto value = parse_finite_f32(xml_attr(tag, name))) {
    if (auto points = finite_or_none(*value / 20)) {
      field = *points;
    }
  }
}

// A sz of 4 gives half a point, and a sz of 1 gives 0.125, which is raised to 0.25. The offset
// origin is passed in because it stands on the enclosing pgBorders element, not on the side.
PageBorder border_side(const XmlTag& tag, bool from_text) {
  PageBorder border;
  const std::optional<float> size = parse_finite_f32(xml_attr(tag, "sz"));
  border.width =
      std::clamp(size ? *size / 8 : kDefaultBorderWidth, kMinBorderWidth, kMaxBorderWidth);
  border.space = parse_finite_f32(xml_attr(tag, "space")).value_or(kDefaultBorderSpace);
  const auto color = xml_attr(tag, "color");
  // A colour that is missing or does not parse becomes black.
  border.color = (color ? hex_color_owned(*color) : std::nullopt).value_or(Rgb{0, 0, 0});
  border.from_text = from_text;
  return border;
}

// A missing type counts as default, and a type other than first or default leaves both slots
// alone. The id replaces whatever the slot held, including one inherited from the section before,
// and a reference without an id empties the slot.
void set_reference(std::optional<std::string>& first, std::optional<std::string>& fallback,
                   const XmlTag& tag) {
  const auto type = xml_attr(tag, "type");
  std::optional<std::string>* slot = nullptr;
  if (type == "first") {
    slot = &first;
  } else if (!type || *type == "default") {
    slot = &fallback;
  }
  if (slot != nullptr) {
    *slot = xml_attr(tag, "id");
  }
}

// The first word of a field instruction in upper case.
std::string instruction_keyword(std::string_view instruction) {
  std::size_t start = 0;
  while (start < instruction.size() && (instruction[start] == ' ' || instruction[start] == '\t' ||
                                        instruction[start] == '\r' || instruction[start] == '\n')) {
    ++start;
  }
  std::string word;
  for (std::size_t i = start; i < instruction.size(); ++i) {
    const char c = instruction[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      break;
    }
    // Only ASCII letters are folded, so " page \* MERGEFORMAT" yields PAGE. A blank instruction
    // yields an empty word.
    word += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return word;
}

} // namespace

// A sectPr closes the section whose paragraphs come before it, so paragraphs are counted first and
// credited when the record begins. An XML error ends the reading like the end of the document:
// sections already closed are kept and one still open is dropped.
std::vector<SectionProps> read_docx_sections(std::string_view document_xml) {
  std::vector<SectionProps> sections;
  std::optional<SectionProps> current;
  std::uint64_t paragraphs = 0;
  bool in_borders = false;
  bool borders_from_text = false;
  formats::XmlReader xml(document_xml);
  for (;;) {
    const formats::XmlEvent& event = xml.next();
    if (event.kind == XmlEventKind::EndOfDocument || event.kind == XmlEventKind::Error) {
      break;
    }
    if (event.kind == XmlEventKind::End) {
      const std::string_view local = event.tag.local_name();
      if (local == "pgBorders") {
        in_borders = false;
      } else if (local == "sectPr" && current) {
        sections.push_back(std::move(*current));
        current.reset();
      }
      continue;
    }
    if (event.kind != XmlEventKind::Start && event.kind != XmlEventKind::Empty) {
      continue;
    }
    const XmlTag& tag = event.tag;
    const std::string_view local = tag.local_name();
    if (local == "p") {
      ++paragraphs;
      continue;
    }
    if (local == "sectPr") {
      if (!current) {
        SectionProps next;
        // Page size, margins and references start from the previous section, so a sectPr that
        // leaves them out keeps the earlier ones. Title page, continuous and border are not
        // carried over.
        if (!sections.empty()) {
          const SectionProps& last = sections.back();
          next.header_default = last.header_default;
          next.header_first = last.header_first;
          next.footer_default = last.footer_default;
          next.footer_first = last.footer_first;
          next.width = last.width;
          next.height = last.height;
          next.margin_left = last.margin_left;
          next.margin_right = last.margin_right;
          next.margin_top = last.margin_top;
          next.margin_bottom = last.margin_bottom;
          next.header_distance = last.header_distance;
          next.footer_distance = last.footer_distance;
        }
        // A paragraph that holds the sectPr was counted at its start tag, so it belongs to the
        // section it closes. The count then restarts for the next section.
        next.paragraph_count = paragraphs;
        paragraphs = 0;
        current = std::move(next);
        // An empty-element sectPr ends where it begins.
        if (event.kind == XmlEventKind::Empty) {
          sections.push_back(std::move(*current));
          current.reset();
        }
      }
      continue;
    }
    if (!current) {
      continue;
    }
    SectionProps& section = *current;
    if (local == "pgSz") {
      set_twips(section.width, tag, "w");
      set_twips(section.height, tag, "h");
    } else if (local == "pgMar") {
      set_twips(section.margin_left, tag, "left");
      set_twips(section.margin_right, tag, "right");
      set_twips(section.margin_top, tag, "top");
      set_twips(section.margin_bottom, tag, "bottom");
      set_twips(section.header_distance, tag, "header");
      set_twips(section.footer_distance, tag, "footer");
    } else if (local == "titlePg") {
      section.title_page = formats::xml_val_bool(tag);
    } else if (local == "type") {
      section.continuous = xml_attr(tag, "val") == "continuous";
    } else if (local == "pgBorders") {
      // An empty pgBorders has no end event to clear the flag, so it must not set it.
      in_borders = event.kind == XmlEventKind::Start;
      borders_from_text = xml_attr(tag, "offsetFrom") == "text";
    } else if (in_borders &&
               (local == "top" || local == "left" || local == "bottom" || local == "right")) {
      // The section keeps a single border, so the first visible side in document order stands for
      // all of them.
      if (!section.border && border_val_visible(tag)) {
        section.border = border_side(tag, borders_from_text);
      }
    } else if (local == "headerReference") {
      set_reference(section.header_first, section.header_default, tag);
    } else if (local == "footerReference") {
      set_reference(section.footer_first, section.footer_default, tag);
    }
  }
  return sections;
}

// Ties go to the later section: counts of 3, 7 and 7 give index 2. An empty list gives no index.
std::optional<std::size_t> most_paragraphs_section(const std::vector<SectionProps>& sections) {
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < sections.size(); ++i) {
    if (!best || sections[i].paragraph_count >= sections[*best].paragraph_count) {
      best = i;
    }
  }
  return best;
}

void append_field_text(DocxWalker& walker, std::string_view text) {
  std::optional<char32_t> mark;
  // The innermost open field decides. Text that is not in its result part gets no mark and is
  // appended as it is.
  if (!walker.fields.empty() && walker.fields.back().in_result) {
    // Only a field whose keyword is exactly PAGE or NUMPAGES is a page field: PAGEREF (the
    // page numbers of a table of contents) keeps the result the document stored.
    const std::string keyword = instruction_keyword(walker.fields.back().instruction);
    if (keyword == "NUMPAGES") {
      mark = kPageCountChar;
    } else if (keyword == "PAGE") {
      mark = kPageNumberChar;
    }
  }
  // Without an open run there is nowhere to put the text, so it is dropped.
  if (walker.paragraphs.empty() || !walker.paragraphs.back().run_text) {
    return;
  }
  std::string& run = *walker.paragraphs.back().run_text;
  if (!mark) {
    run += text;
    return;
  }
  std::string encoded;
  append_utf8(encoded, *mark);
  // A stored result can arrive in pieces, such as "1" and then "2" for page 12. One mark stands
  // for the whole number, so later pieces add nothing once the run holds it.
  if (run.find(encoded) == std::string::npos) {
    run += encoded;
  }
}

} // namespace vemra::render
