// The OpenDocument text-body walker: paragraphs and headings with their runs, lists, notes,
// fields, and the tables, frames and drawing shapes it hands to their readers. Every block goes
// through the reader's one block budget; nesting beyond kOdfMaxNesting is read flat as text.
#include <algorithm>
#include <iterator>
#include <string>

#include "base/utf8.h"
#include "formats/odf_drawing.h"
#include "formats/xml_parts.h"
#include "render/text/odf/odf_reader.h"

namespace vemra::render {

using formats::xml_attr;
using formats::XmlEventKind;
using formats::XmlReader;
using formats::XmlTag;

namespace {

// The repeat count of a space element comes from the document; this bounds the text that one small
// element can add.
constexpr std::size_t kMaxSpacesPerElement = 500;
constexpr std::uint8_t kMaxHeadingLevel = 6;

// A page break is a block of its own, not a property of the paragraph, so the wish for one travels
// beside the paragraph until read_paragraph pushes it.
struct ParagraphRecord {
  Paragraph paragraph;
  bool break_before = false;
};

// Decides whether append_text may extend the last run or has to start a new one; a format field
// left out here would be lost when two runs are merged.
bool same_format(const Run& a, const Run& b) {
  return a.font == b.font && a.size == b.size && a.color == b.color && a.bold == b.bold &&
         a.italic == b.italic && a.underline == b.underline && a.strike == b.strike &&
         a.valign == b.valign;
}

bool is_collapsible(char c) {
  return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

// Adds text to the last run when the format matches, else as a new run. With collapse set, each
// stretch of white space shrinks to one space, also across calls: after "a ", the text " \n b"
// adds only "b". Callers pass false for characters the document asks for explicitly, such as tabs
// and repeated spaces.
void append_text(std::vector<Run>& runs, const Run& format, std::string_view text, bool collapse) {
  std::string kept;
  if (!collapse) {
    kept = text;
  } else {
    // An empty list counts as being after a space, so white space that opens a paragraph is
    // dropped.
    bool after_space = runs.empty() || runs.back().text.empty() || runs.back().text.back() == ' ';
    kept.reserve(text.size());
    for (char c : text) {
      if (is_collapsible(c)) {
        if (!after_space) {
          kept += ' ';
          after_space = true;
        }
      } else {
        kept += c;
        after_space = false;
      }
    }
  }
  // Collapsing can leave nothing, and an empty run would make the paragraph look as if it had
  // content to the callers that test runs.empty().
  if (kept.empty()) {
    return;
  }
  if (!runs.empty() && same_format(runs.back(), format)) {
    runs.back().text += kept;
    return;
  }
  Run run = format;
  run.text = std::move(kept);
  runs.push_back(std::move(run));
}

void append_char(std::vector<Run>& runs, const Run& format, char32_t c) {
  std::string text;
  vemra::append_utf8(text, c);
  append_text(runs, format, text, false);
}

// Accepts an optional plus sign and one to three digits. The length check keeps the sum at 999 or
// less, so it cannot overflow before the range check. "+12" gives 12; "256", "-1" and "0001" give
// nothing.
std::optional<std::uint8_t> parse_u8(std::string_view text) {
  if (!text.empty() && text[0] == '+') {
    text.remove_prefix(1);
  }
  if (text.empty() || text.size() > 3) {
    return std::nullopt;
  }
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value > 255) {
    return std::nullopt;
  }
  return static_cast<std::uint8_t>(value);
}

ParagraphRecord paragraph_props(const XmlTag& tag, const OdfReader& reader,
                                const std::optional<OdfListContext>& list) {
  OdfProps props = odf_resolved_props(reader, xml_attr(tag, "style-name"));
  odf_merge_props(props, reader.base_props);
  ParagraphRecord record;
  Paragraph& p = record.paragraph;
  if (tag.local_name() == "h") {
    const auto level = xml_attr(tag, "outline-level");
    std::optional<std::uint8_t> parsed = level ? parse_u8(*level) : std::nullopt;
    // A missing, unreadable or zero level counts as 1, and deeper levels are held at
    // kMaxHeadingLevel: 9 becomes 6.
    p.heading = !parsed || *parsed == 0 ? 1 : std::min(*parsed, kMaxHeadingLevel);
  }
  p.margin_left = props.margin_left;
  p.margin_right = props.margin_right;
  p.text_indent = props.text_indent;
  p.space_before = props.space_before;
  p.space_after = props.space_after;
  p.background = props.background;
  p.align = props.align.value_or(Align::Left);
  if (list) {
    // The round bullet stays in place when the list has no style, the style is unknown, or the
    // list is nested deeper than the style defines levels.
    char32_t marker = U'\u2022';
    if (list->style && reader.styles != nullptr) {
      const auto found = reader.styles->list_styles.find(*list->style);
      if (found != reader.styles->list_styles.end() && list->level < found->second.size()) {
        marker = found->second[list->level];
      }
    }
    // The marker is either a bullet character or one of two special codes for numbered and
    // unmarked levels, so the codes must be tested before it is used as a character. On a slide
    // the bullet gets a hanging indent instead of a list kind: level 1 without a margin of its own
    // gives 36 + 0 + 27 = 63, and the first line starts 27 further left, at 36.
    if (!reader.slide_mode) {
      p.list = marker == kOdfNumberedLevel ? ListKind::Numbered
               : marker == kOdfNoMarker    ? ListKind::None
                                           : ListKind::Bulleted;
      p.list_level = list->level;
    } else if (marker != kOdfNumberedLevel && marker != kOdfNoMarker) {
      p.bullet = marker;
      p.margin_left = static_cast<float>(list->level) * 36 + props.margin_left.value_or(0) + 27;
      p.text_indent = -27.0f;
    }
  }
  record.break_before = props.page_break_before.value_or(false);
  return record;
}

// Copies the record rather than consuming it, because a frame or shape can split one source
// paragraph into several with the same properties.
void emit_paragraph(OdfReader& reader, std::vector<Block>& out, std::vector<Run>& runs,
                    const ParagraphRecord& record) {
  Paragraph p = record.paragraph;
  p.runs = std::move(runs);
  // A moved-from vector has no promised content; the caller goes on filling this one with the text
  // after the split.
  runs.clear();
  odf_push_block(reader, out, Block(std::move(p)));
}

// A note inside a paragraph: its citation as a superscript, its text into the pending notes.
void read_note(XmlReader& xml, OdfReader& reader, std::vector<Run>& runs, const Run& format) {
  std::string citation, body;
  bool in_citation = false, in_body = false;
  // Counts the elements open inside the note. The caller has already taken the note's own start,
  // so an end at depth 0 is the end of the note.
  std::size_t depth = 0;
  for (;;) {
    const formats::XmlEvent& event = xml.next();
    if (event.kind == XmlEventKind::EndOfDocument || event.kind == XmlEventKind::Error) {
      break;
    }
    if (event.kind == XmlEventKind::Start) {
      const std::string_view local = event.tag.local_name();
      if (local == "note-citation") {
        in_citation = true;
      } else if (local == "note-body") {
        in_body = true;
      }
      ++depth;
    } else if (event.kind == XmlEventKind::End) {
      const std::string_view local = event.tag.local_name();
      // Keeps the words of neighbouring note paragraphs apart; the space after the last one is
      // trimmed below.
      if (local == "p" && in_body) {
        body += ' ';
      } else if (local == "note-citation") {
        in_citation = false;
      } else if (local == "note-body") {
        in_body = false;
      }
      if (depth == 0) {
        break;
      }
      --depth;
    } else if (event.kind == XmlEventKind::Text) {
      if (in_citation) {
        citation += event.text;
      } else if (in_body) {
        body += event.text;
      }
    }
  }
  citation = trim_owned(std::move(citation));
  body = trim_owned(std::move(body));
  Run super = format;
  super.valign = VAlign::Super;
  append_text(runs, super, citation, false);
  // A note without text leaves only its mark in the paragraph. Otherwise citation "1" and body
  // "See below" wait as "1 See below" until odf_flush_notes writes them out.
  if (!body.empty()) {
    reader.pending_notes.push_back(citation.empty() ? body : citation + " " + body);
  }
}

// A drawing shape inside a paragraph: the text before it becomes a paragraph of its own only
// when the shape shows something, so that a shape without text or look (a decorative line)
// leaves its paragraph whole.
void anchored_shape(XmlReader& xml, const XmlTag& tag, OdfReader& reader, bool has_content,
                    std::vector<Block>& out, std::vector<Run>& runs,
                    const ParagraphRecord& record) {
  if (reader.nesting >= kOdfMaxNesting) {
    // An element without content has no end event of its own, so reading it flat would swallow the
    // rest of the paragraph around it.
    if (has_content) {
      if (!runs.empty()) {
        emit_paragraph(reader, out, runs, record);
      }
      odf_flat_element(xml, reader, out);
    }
    return;
  }
  // The shape has to be read before it is known whether it shows anything, yet the text before it
  // must come first in out. Its blocks therefore wait here.
  std::vector<Block> shown;
  odf_shape(xml, tag, reader, has_content, shown);
  if (shown.empty()) {
    return;
  }
  if (!runs.empty()) {
    emit_paragraph(reader, out, runs, record);
  }
  std::move(shown.begin(), shown.end(), std::back_inserter(out));
}

// Starts after the paragraph's start event and reads through its end. Text gathers in runs until a
// frame or a visible shape interrupts it; what was gathered then goes out as a paragraph and
// gathering begins again.
void read_paragraph(XmlReader& xml, const XmlTag& tag, OdfReader& reader,
                    const std::optional<OdfListContext>& list, const Run& base,
                    std::vector<Block>& out) {
  const ParagraphRecord record = paragraph_props(tag, reader, list);
  // With nothing in out yet, a break would only put an empty page first. The notes are flushed
  // before the break so that they stand ahead of it, with the text that cites them.
  if (record.break_before && !out.empty()) {
    odf_flush_notes(reader, out);
    odf_push_block(reader, out, Block(PageBreak{}));
  }
  // The paragraph defaults of a drawing shape carry its text properties too (the office suite
  // writes a slide text's size and weight there).
  OdfProps style = odf_resolved_props(reader, xml_attr(tag, "style-name"));
  odf_merge_props(style, reader.base_props);
  // The bottom entry is the paragraph's own format, and each open child that is not read whole
  // adds one. Starts and ends must stay balanced, because the End case takes a single remaining
  // entry as the sign that the paragraph closes.
  std::vector<Run> stack;
  stack.push_back(odf_run_format(base, style));
  std::vector<Run> runs;
  for (bool open = true; open;) {
    const formats::XmlEvent& event = xml.next();
    // Fetched anew for each event, since a push can move the stack's storage and a pop removes the
    // entry.
    const Run& format = stack.back();
    switch (event.kind) {
    case XmlEventKind::Start: {
      const std::string_view local = event.tag.local_name();
      if (local == "span") {
        stack.push_back(
            odf_run_format(format, odf_resolved_props(reader, xml_attr(event.tag, "style-name"))));
      } else if (local == "note") {
        read_note(xml, reader, runs, format);
      } else if (local == "frame") {
        // Text before the frame goes out first to keep the reading order: "ab", a frame and "cd"
        // become a paragraph, the frame's block and a second paragraph.
        if (!runs.empty()) {
          emit_paragraph(reader, out, runs, record);
        }
        if (reader.nesting >= kOdfMaxNesting) {
          odf_flat_element(xml, reader, out);
        } else if (auto block = odf_frame(xml, event.tag, reader)) {
          odf_push_block(reader, out, std::move(*block));
        }
      } else if (formats::is_odf_drawing_shape(local)) {
        // Read whole: its title, description and text are no runs of this paragraph.
        anchored_shape(xml, event.tag, reader, true, out, runs, record);
      } else if (local == "page-number") {
        // A slide's number is known while it is read and is written as digits; elsewhere a special
        // character stands in the text for the number.
        if (reader.slide_mode) {
          append_text(runs, format, std::to_string(reader.page_number), false);
        } else {
          append_char(runs, format, kPageNumberChar);
        }
        // The text stored inside the field would otherwise appear next to the number. The skip
        // also takes the field's end, so nothing is pushed for it.
        xml.skip_subtree();
      } else if (local == "page-count") {
        append_char(runs, format, kPageCountChar);
        xml.skip_subtree();
      } else if (local == "annotation" || local == "tracked-changes") {
        xml.skip_subtree();
      } else {
        // Any other element is transparent: its text belongs to the paragraph, and repeating the
        // current format gives its end an entry to pop.
        stack.push_back(format);
      }
      break;
    }
    case XmlEventKind::Empty: {
      const std::string_view local = event.tag.local_name();
      if (local == "s") {
        std::size_t count = 1;
        if (auto c = xml_attr(event.tag, "c")) {
          // A missing or unreadable count means one space.
          count = parse_int_owned(std::move(*c)).value_or(1);
        }
        count = std::min(count, kMaxSpacesPerElement);
        // Written without collapsing, or a count of 3 would shrink to a single space.
        append_text(runs, format, std::string(count, ' '), false);
      } else if (local == "tab") {
        append_text(runs, format, "\t", false);
      } else if (local == "line-break") {
        append_text(runs, format, "\n", false);
      } else if (local == "footer") {
        append_text(runs, format, reader.footer_text, false);
        ++reader.declaration_fields;
      } else if (local == "date-time") {
        append_text(runs, format, reader.date_time_text, false);
        ++reader.declaration_fields;
      } else if (local == "header") {
        // The field is counted, but no text is written for it.
        ++reader.declaration_fields;
      } else if (formats::is_odf_drawing_shape(local)) {
        anchored_shape(xml, event.tag, reader, false, out, runs, record);
      }
      break;
    }
    case XmlEventKind::Text:
    case XmlEventKind::CData:
      append_text(runs, format, event.text, true);
      break;
    case XmlEventKind::Reference:
      // A reference that does not resolve is left out of the text.
      if (const auto c = formats::resolve_xml_entity(event.text)) {
        append_char(runs, format, *c);
      }
      break;
    case XmlEventKind::End:
      if (stack.size() > 1) {
        stack.pop_back();
      } else {
        open = false;
      }
      break;
    case XmlEventKind::EndOfDocument:
    case XmlEventKind::Error:
      open = false;
      break;
    }
  }
  // A paragraph whose remaining text is empty adds nothing when the last block is a picture or
  // frame, so an anchor paragraph leaves no blank line behind it. Other empty paragraphs are still
  // emitted.
  const bool anchored_only = runs.empty() && !out.empty() &&
                             (std::holds_alternative<Image>(out.back().variant()) ||
                              std::holds_alternative<Frame>(out.back().variant()));
  if (!anchored_only) {
    emit_paragraph(reader, out, runs, record);
  }
}

void read_list(XmlReader& xml, const XmlTag& tag, OdfReader& reader,
               const std::optional<OdfListContext>& parent, const Run& base,
               std::vector<Block>& out) {
  OdfListContext context;
  // The outermost list has level 0, which is also the index of its marker in the list style.
  context.level = parent ? static_cast<std::uint8_t>(parent->level + 1) : 0;
  context.style = xml_attr(tag, "style-name");
  // A nested list without a style name goes on using its parent's style, at its own deeper level.
  if (!context.style && parent) {
    context.style = parent->style;
  }
  const std::optional<OdfListContext> inner = std::move(context);
  const OdfNested nested(reader);
  for (;;) {
    const formats::XmlEvent& event = xml.next();
    if (event.kind == XmlEventKind::Start) {
      const std::string_view local = event.tag.local_name();
      if (local == "list-item" || local == "list-header") {
        // odf_body reads through the item's end, and the skip below does the same for other
        // children, so an end seen in this loop is the list's own.
        odf_body(xml, reader, inner, base, out);
      } else {
        xml.skip_subtree();
      }
    } else if (event.kind == XmlEventKind::End || event.kind == XmlEventKind::EndOfDocument ||
               event.kind == XmlEventKind::Error) {
      return;
    }
  }
}

// odf_body walks into elements it does not know, so the paragraphs inside an annotation or a
// tracked change would appear as body text if they were not named here.
bool skipped_at_container(std::string_view local) {
  return local == "forms" || local == "scripts" || local == "annotation" ||
         local == "sequence-decls" || local == "variable-decls" || local == "tracked-changes" ||
         local == "font-face-decls" || local == "user-field-decls" || local == "automatic-styles";
}

} // namespace

// Truncated is set only when a block is refused, not when the budget reaches zero, so a document
// that fits exactly is not marked as cut.
bool odf_charge_budget(OdfReader& reader) {
  if (reader.block_budget == 0) {
    reader.truncated = true;
    return false;
  }
  --reader.block_budget;
  return true;
}

// A refused block is dropped and the walk goes on; callers learn of it only through
// reader.truncated.
void odf_push_block(OdfReader& reader, std::vector<Block>& out, Block block) {
  if (odf_charge_budget(reader)) {
    out.push_back(std::move(block));
  }
}

// Builds a fresh run, so the parent's text is not carried along. A property that is set wins even
// when it is false: a span with bold off inside a bold paragraph comes out regular.
Run odf_run_format(const Run& parent, const OdfProps& props) {
  Run run;
  run.font = props.font ? props.font : parent.font;
  run.size = props.size ? props.size : parent.size;
  run.color = props.color ? props.color : parent.color;
  run.bold = props.bold.value_or(parent.bold);
  run.italic = props.italic.value_or(parent.italic);
  run.underline = props.underline.value_or(parent.underline);
  run.strike = props.strike.value_or(parent.strike);
  run.valign = props.valign.value_or(parent.valign);
  return run;
}

// The rule and the notes have the same strokes, sizes and grey as those in note_blocks.cpp, but
// each block is charged to the budget here. On slides the notes are left pending.
void odf_flush_notes(OdfReader& reader, std::vector<Block>& out) {
  if (reader.pending_notes.empty() || reader.slide_mode) {
    return;
  }
  Run rule;
  for (int i = 0; i < 12; ++i) {
    rule.text += "\u2500";
  }
  rule.size = 8;
  rule.color = Rgb{0x88, 0x88, 0x88};
  Paragraph separator;
  separator.runs.push_back(std::move(rule));
  odf_push_block(reader, out, Block(std::move(separator)));
  for (std::string& note : reader.pending_notes) {
    Run run;
    run.text = std::move(note);
    run.size = 9;
    Paragraph p;
    p.runs.push_back(std::move(run));
    odf_push_block(reader, out, Block(std::move(p)));
  }
  // The strings were moved out above; without the clear, the next flush would write another rule
  // with emptied notes.
  reader.pending_notes.clear();
}

// Joins all text of an element into one unformatted paragraph. It begins after the element's start
// and reads through its end, counting depth instead of calling itself, so deep nesting costs no
// call stack.
void odf_flat_element(XmlReader& xml, OdfReader& reader, std::vector<Block>& out) {
  std::vector<Run> runs;
  const Run plain;
  for (std::size_t depth = 0;;) {
    const formats::XmlEvent& event = xml.next();
    if (event.kind == XmlEventKind::EndOfDocument || event.kind == XmlEventKind::Error) {
      break;
    }
    if (event.kind == XmlEventKind::Start) {
      ++depth;
    } else if (event.kind == XmlEventKind::End) {
      if (depth == 0) {
        break;
      }
      --depth;
      // Paragraphs and cells keep a space between their texts.
      append_text(runs, plain, " ", true);
    } else if (event.kind == XmlEventKind::Text || event.kind == XmlEventKind::CData) {
      append_text(runs, plain, event.text, true);
    } else if (event.kind == XmlEventKind::Reference) {
      if (const auto c = formats::resolve_xml_entity(event.text)) {
        append_char(runs, plain, *c);
      }
    }
  }
  if (!runs.empty()) {
    // Removes the space that the last inner end left behind. An element holding nothing but white
    // space ends up empty here and yields no block.
    while (!runs.back().text.empty() && runs.back().text.back() == ' ') {
      runs.back().text.pop_back();
    }
    if (!runs.back().text.empty()) {
      Paragraph p;
      p.runs = std::move(runs);
      odf_push_block(reader, out, Block(std::move(p)));
    }
  }
}

// Walks the content of an element whose start the caller has taken, and returns after its end.
// Paragraphs, lists, tables, frames and shapes are read whole by their own readers; other
// containers are merely entered and counted in depth, so their blocks land in the same list.
void odf_body(XmlReader& xml, OdfReader& reader, const std::optional<OdfListContext>& list,
              const Run& base, std::vector<Block>& out) {
  std::size_t depth = 0;
  for (;;) {
    const formats::XmlEvent& event = xml.next();
    switch (event.kind) {
    case XmlEventKind::Start: {
      const std::string_view local = event.tag.local_name();
      if (local == "p" || local == "h") {
        read_paragraph(xml, event.tag, reader, list, base, out);
      } else if (local == "list" || local == "table" || local == "frame" ||
                 formats::is_odf_drawing_shape(local)) {
        // Tested before any of the recursive readers is called, since lists, text boxes and the
        // like come back into this function.
        if (reader.nesting >= kOdfMaxNesting) {
          odf_flat_element(xml, reader, out);
        } else if (formats::is_odf_drawing_shape(local)) {
          odf_shape(xml, event.tag, reader, true, out);
        } else if (local == "list") {
          read_list(xml, event.tag, reader, list, base, out);
        } else if (local == "table") {
          Table table = odf_table(xml, event.tag, reader, base);
          odf_push_block(reader, out, Block(std::move(table)));
        } else if (auto block = odf_frame(xml, event.tag, reader)) {
          odf_push_block(reader, out, std::move(*block));
        }
      } else if (skipped_at_container(local)) {
        xml.skip_subtree();
      } else {
        if (local == "enhanced-geometry") {
          // The walk hands back only blocks, so the type leaves through the reader for whoever
          // handles the shape around it.
          reader.geometry_type = xml_attr(event.tag, "type");
        }
        ++depth;
      }
      break;
    }
    case XmlEventKind::Empty: {
      const std::string_view local = event.tag.local_name();
      if (local == "p" || local == "h") {
        ParagraphRecord record = paragraph_props(event.tag, reader, list);
        // An empty paragraph still takes up its line, but an empty heading is kept as an ordinary
        // paragraph.
        record.paragraph.heading.reset();
        odf_push_block(reader, out, Block(std::move(record.paragraph)));
      } else if (local == "enhanced-geometry") {
        reader.geometry_type = xml_attr(event.tag, "type");
      } else if (formats::is_odf_drawing_shape(local) && reader.nesting < kOdfMaxNesting) {
        odf_shape(xml, event.tag, reader, false, out);
      }
      break;
    }
    case XmlEventKind::End:
      if (depth == 0) {
        return;
      }
      --depth;
      break;
    case XmlEventKind::EndOfDocument:
    case XmlEventKind::Error:
      return;
    default:
      break;
    }
  }
}

} // namespace vemra::render
