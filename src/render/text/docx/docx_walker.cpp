// The Word body walker: one forward pass over the XML events of a part, with stacks for open
// paragraphs, tables, block lists and fields instead of recursion. Runs, paragraphs, lists,
// breaks, fields and alternate content are handled here; tables, drawings and pictures in their
// own files.
#include <algorithm>

#include "base/deadline.h"
#include "base/utf8.h"
#include "render/ooxml_values.h"
#include "render/text/docx/docx_reader.h"

namespace vemra::render {

using formats::xml_attr;
using formats::XmlEventKind;
using formats::XmlTag;

namespace {

// Size of a run whose styles set none.
constexpr float kDefaultRunSize = 10.0f;
// Compared against in build_docx_run, where white text that relied on a highlight, shading or
// relief effect loses its colour.
constexpr Rgb kWhite{255, 255, 255};

// Symbol-font characters of common bullets, and what they become.
struct SymbolMapping {
  char32_t from;
  char32_t to;
};
// Characters between kSymbolFirst and kSymbolLast that have no entry here are dropped from the
// text, so adding a pair makes a symbol visible. For example 0xF0FC becomes the check mark U+2713.
constexpr SymbolMapping kSymbolMappings[] = {
    {0xF06C, 0x2022}, {0xF0B7, 0x2022}, {0xF06E, 0x25A0}, {0xF071, 0x2751},
    {0xF076, 0x2756}, {0xF0A7, 0x25AA}, {0xF0D8, 0x27A2}, {0xF0FC, 0x2713},
};
constexpr char32_t kSymbolFirst = 0xF020;
constexpr char32_t kSymbolLast = 0xF0FF;

// Names that go to read_docx_rpr_child while in_rpr is set. shd and rStyle are left out because
// docx_start_element gives them branches of their own: shd also occurs in paragraph properties and
// tables, and rStyle names a style.
bool is_run_property(std::string_view local) {
  return local == "b" || local == "i" || local == "u" || local == "strike" || local == "dstrike" ||
         local == "sz" || local == "color" || local == "vertAlign" || local == "rFonts" ||
         local == "highlight" || local == "emboss" || local == "imprint";
}

// Turns the text gathered since the run's start tag into a Run of the innermost paragraph. It must
// happen before that paragraph is finished, and a run without text leaves nothing behind.
void finish_run(DocxWalker& walker) {
  if (walker.paragraphs.empty()) {
    return;
  }
  DocxParagraphState& paragraph = walker.paragraphs.back();
  std::optional<std::string> text = std::move(paragraph.run_text);
  // Moving out of an optional leaves it engaged, so the reset is needed to show that no run text
  // is held any more.
  paragraph.run_text.reset();
  if (!text || text->empty()) {
    return;
  }
  Run run = build_docx_run(walker, paragraph.style, paragraph.run_style, paragraph.run_props,
                           std::move(*text));
  // The font is known only after the styles are resolved, so symbol characters are translated on
  // the built run rather than on the raw text.
  if (run.font && is_symbol_font(*run.font)) {
    run.text = collect_docx_symbol_text(run.text);
  }
  // Symbol translation may have emptied the text. Testing that first keeps an empty run from
  // taking a place in the block budget.
  if (!run.text.empty() && park_in_paragraph(walker)) {
    paragraph.runs.push_back(std::move(run));
  }
}

// Tracks a field written as begin, instruction, separate, result, end. Nested fields stack up, and
// the marks apply to the innermost one; a separate or end without an open field is ignored.
void field_char(DocxWalker& walker, const XmlTag& tag) {
  const auto type = xml_attr(tag, "fldCharType");
  if (type == "begin") {
    walker.fields.push_back(DocxOpenField{});
  } else if (type == "separate") {
    if (!walker.fields.empty()) {
      walker.fields.back().in_result = true;
    }
  } else if (type == "end") {
    if (!walker.fields.empty()) {
      walker.fields.pop_back();
    }
  }
}

void section_end_in_paragraph(DocxWalker& walker) {
  // Counted even when no break follows, so that the index stays in step with section_page_breaks
  // for later sections.
  const std::uint64_t k = walker.section_ends++;
  if (k < walker.section_page_breaks.size() && walker.section_page_breaks[k] &&
      !walker.paragraphs.empty()) {
    walker.paragraphs.back().page_break_after = true;
  }
}

// A page break before any text of its paragraph starts the paragraph on the new page (the form
// LibreOffice writes for a break before a paragraph); a later one ends the paragraph's page.
void page_break_in_paragraph(DocxWalker& walker, DocxParagraphState& paragraph) {
  // Looks at finished runs and at the run still open. With "abc" already read in the same run the
  // break goes after the paragraph; with nothing read it goes before.
  const bool has_text =
      !paragraph.runs.empty() || (paragraph.run_text && !paragraph.run_text->empty());
  if (has_text) {
    paragraph.page_break_after = true;
    return;
  }
  // The paragraph itself is emitted only at its end tag, so a break emitted now lands ahead of it.
  // leading_break then lets finish_docx_paragraph leave out a paragraph that held nothing but the
  // break.
  emit_docx_block(walker, Block(PageBreak{}));
  paragraph.leading_break = true;
}

// Text goes to the first taker in this order: an open text element, a position inside an open
// anchor, the innermost field's instruction. Other text, such as white space between elements, is
// dropped.
void character_data(DocxWalker& walker, std::string_view text) {
  if (walker.in_text) {
    append_field_text(walker, text);
  } else if (walker.position_text != DocxWalker::PositionText::None && walker.anchor.open) {
    docx_position_text(walker, text);
  } else if (walker.in_instr && !walker.fields.empty()) {
    walker.fields.back().instruction += text;
  }
}

} // namespace

// Styles, numbering and the archive are kept as pointers, so they must outlive the walker. The
// relationship map is moved in.
DocxWalker new_docx_walker(const formats::ZipArchive* archive, const RenderOptions& options,
                           const DocxStyles& styles, const DocxThemeFonts& theme_fonts,
                           const NumberingTable& numbering, formats::RelationshipMap rels) {
  DocxWalker walker;
  walker.archive = archive;
  walker.options = options;
  walker.styles = &styles;
  walker.theme_fonts = theme_fonts;
  walker.numbering = &numbering;
  walker.rels = std::move(rels);
  return walker;
}

// Hands over the outermost list and clears the stack, so a second call returns nothing. Blocks in
// inner lists that are still open are discarded.
std::vector<Block> take_walker_blocks(DocxWalker& walker) {
  if (walker.lists.empty()) {
    return {};
  }
  std::vector<Block> blocks = std::move(walker.lists.front());
  walker.lists.clear();
  return blocks;
}

// Appends to the innermost open list. The count rises before the test, so exactly kDocxBlockBudget
// blocks fit; the next one is dropped and sets truncated, which ends the walk before its next
// event.
void emit_docx_block(DocxWalker& walker, Block block) {
  ++walker.block_count;
  if (walker.block_count > kDocxBlockBudget) {
    walker.truncated = true;
    return;
  }
  if (!walker.lists.empty()) {
    walker.lists.back().push_back(std::move(block));
  }
}

bool park_in_paragraph(DocxWalker& walker) {
  // block_count can pass the budget, and the min keeps the unsigned subtraction from wrapping.
  // With a budget of 100 and 60 blocks emitted, 40 items may be parked and the next is refused.
  if (walker.parked >= kDocxBlockBudget - std::min(walker.block_count, kDocxBlockBudget)) {
    walker.truncated = true;
    return false;
  }
  ++walker.parked;
  return true;
}

// Inside a paragraph the block waits in blocks_before and comes out ahead of the paragraph's own
// text when that paragraph ends.
void push_docx_block(DocxWalker& walker, Block block) {
  if (!walker.paragraphs.empty()) {
    if (park_in_paragraph(walker)) {
      walker.paragraphs.back().blocks_before.push_back(std::move(block));
    }
  } else {
    emit_docx_block(walker, std::move(block));
  }
}

// Differs from push_docx_block in that a block met inside a paragraph comes out after its text.
void push_docx_inline_block(DocxWalker& walker, Block block) {
  if (!walker.paragraphs.empty()) {
    if (park_in_paragraph(walker)) {
      walker.paragraphs.back().blocks_after.push_back(std::move(block));
    }
  } else {
    emit_docx_block(walker, std::move(block));
  }
}

bool is_symbol_font(std::string_view font) {
  // Nine characters are enough for the longest prefix, "wingdings". Only the start has to match,
  // so "Wingdings 2" counts as well.
  std::string lower(font.substr(0, 9));
  for (char& c : lower) {
    c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return lower.starts_with("symbol") || lower.starts_with("wingdings") ||
         lower.starts_with("webdings");
}

std::string collect_docx_symbol_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t c = 0;
    const std::size_t length = decode_utf8_at(text, i, c);
    // A zero length would leave i in place and loop for ever, so decoding stops here and the rest
    // of the text is dropped.
    if (length == 0) {
      break;
    }
    i += length;
    if (c >= kSymbolFirst && c <= kSymbolLast) {
      for (const SymbolMapping& mapping : kSymbolMappings) {
        if (mapping.from == c) {
          append_utf8(out, mapping.to);
          break;
        }
      }
      continue;
    }
    append_utf8(out, c);
  }
  return out;
}

Run build_docx_run(const DocxWalker& walker, const std::optional<std::string>& paragraph_style,
                   const std::optional<std::string>& character_style, const DocxRunProps& direct,
                   std::string text) {
  DocxRunProps props =
      resolve_docx_run_props(*walker.styles, paragraph_style, character_style, direct);
  Run run;
  run.text = std::move(text);
  run.font = std::move(props.font);
  run.size = props.size.value_or(kDefaultRunSize);
  // The run built here carries no highlight, shading or relief, so white text that depended on one
  // would vanish on a white page. It keeps the default colour instead, while white text without
  // any of them stays white.
  const bool white_is_hidden = props.highlight.value_or(false) || props.shading.value_or(false) ||
                               props.emboss.value_or(false) || props.imprint.value_or(false);
  if (props.color && *props.color && !(white_is_hidden && **props.color == kWhite)) {
    run.color = **props.color;
  }
  run.bold = props.bold.value_or(false);
  run.italic = props.italic.value_or(false);
  run.underline = props.underline.value_or(false);
  run.strike = props.strike.value_or(false);
  run.valign = props.valign.value_or(VAlign::Baseline);
  return run;
}

// Emits in a fixed order: blocks waiting before the text, the paragraph, blocks waiting after it,
// then a page break. Without an open paragraph it does nothing.
void finish_docx_paragraph(DocxWalker& walker) {
  if (walker.paragraphs.empty()) {
    return;
  }
  DocxParagraphState state = std::move(walker.paragraphs.back());
  walker.paragraphs.pop_back();
  // What it parked is counted again as it is emitted.
  walker.parked -= std::min<std::uint64_t>(
      walker.parked, state.runs.size() + state.blocks_before.size() + state.blocks_after.size());
  const ListKind list = docx_list_kind(*walker.numbering, state.num_id, state.level);
  for (Block& block : state.blocks_before) {
    emit_docx_block(walker, std::move(block));
  }
  const DocxParaProps props = resolve_docx_para_props(*walker.styles, state.style, state.props);
  // A paragraph without runs gets one empty run, which carries the font and size of its style.
  if (state.runs.empty()) {
    state.runs.push_back(build_docx_run(walker, state.style, std::nullopt, DocxRunProps{}, ""));
  }
  const bool has_text = std::any_of(state.runs.begin(), state.runs.end(),
                                    [](const Run& run) { return !run.text.empty(); });
  const Align align = props.align.value_or(Align::Left);
  // An empty paragraph is kept as a blank line, unless its purpose was to carry a page break,
  // where it would add an unwanted line.
  if (has_text || !(state.page_break_after || state.leading_break)) {
    Paragraph paragraph;
    paragraph.runs = std::move(state.runs);
    // List paragraphs do not take the left and first-line indents.
    if (list == ListKind::None) {
      paragraph.margin_left = props.indent_left;
      paragraph.text_indent = props.indent_first_line;
    }
    paragraph.margin_right = props.indent_right;
    paragraph.space_before = props.space_before.value_or(0);
    paragraph.space_after = props.space_after.value_or(0);
    paragraph.line_height = props.line_height;
    paragraph.background = props.shading;
    paragraph.heading = state.heading;
    paragraph.list = list;
    paragraph.list_level = list == ListKind::None ? 0 : state.level;
    paragraph.align = align;
    emit_docx_block(walker, Block(std::move(paragraph)));
  }
  for (Block& block : state.blocks_after) {
    // A picture takes over the centre or right alignment of its paragraph through a frame; other
    // blocks and alignments are emitted as they are.
    if (std::holds_alternative<Image>(block) && (align == Align::Center || align == Align::Right)) {
      Frame frame;
      frame.blocks.push_back(std::move(block));
      frame.placement = PlaceBlock{align};
      emit_docx_block(walker, Block(std::move(frame)));
    } else {
      emit_docx_block(walker, std::move(block));
    }
  }
  if (state.page_break_after) {
    emit_docx_block(walker, Block(PageBreak{}));
  }
}

void read_docx_layout_element(DocxWalker& walker, std::string_view local, const XmlTag& tag) {
  if (local == "pgSz") {
    // The first usable page size holds for the whole walk. One without a readable width is passed
    // over, so a later one can still set it.
    if (walker.geometry) {
      return;
    }
    const std::optional<float> width = parse_finite_f32(xml_attr(tag, "w"));
    if (!width) {
      return;
    }
    PageGeometry geometry;
    // Sizes are in twentieths of a point: a width of 12240 gives 612 points. A missing height
    // falls back to 792 points.
    geometry.width = *width / 20;
    geometry.height = parse_finite_f32(xml_attr(tag, "h")).value_or(792.0f * 20) / 20;
    geometry.margin_left = 90;
    geometry.margin_right = 90;
    geometry.margin_top = 72;
    geometry.margin_bottom = 72;
    walker.geometry = geometry;
  } else if (local == "pgMar") {
    // Margins count only after a page size has been accepted, and only once, so those of later
    // sections change nothing.
    if (!walker.geometry || walker.margins_settled) {
      return;
    }
    const auto set = [&](float& field, std::string_view name) {
      // A missing or unreadable margin keeps the default set with the page size.
      if (auto value = parse_finite_f32(xml_attr(tag, name))) {
        field = *value / 20;
      }
    };
    set(walker.geometry->margin_left, "left");
    set(walker.geometry->margin_right, "right");
    set(walker.geometry->margin_top, "top");
    set(walker.geometry->margin_bottom, "bottom");
    walker.margins_settled = true;
  } else {
    docx_table_start(walker, local, tag);
  }
}

void docx_start_element(DocxWalker& walker, const XmlTag& tag) {
  const std::string_view local = tag.local_name();
  if (local == "Fallback") {
    // Counted rather than flagged, so nested Fallback elements balance. While the depth is above
    // zero other elements are skipped, which keeps alternate content from appearing twice.
    ++walker.fallback_depth;
    return;
  }
  if (walker.fallback_depth > 0) {
    return;
  }
  DocxParagraphState* paragraph = walker.paragraphs.empty() ? nullptr : &walker.paragraphs.back();
  if (local == "p") {
    walker.paragraphs.emplace_back();
  } else if (local == "r") {
    if (paragraph != nullptr) {
      // Each run starts with fresh text, properties and style, so formatting does not leak from
      // the run before.
      paragraph->run_text = std::string();
      paragraph->run_props = DocxRunProps{};
      paragraph->run_style.reset();
    }
  } else if (local == "t") {
    walker.in_text = true;
  } else if (local == "pPr") {
    walker.in_ppr = true;
  } else if (local == "rPr") {
    // An rPr inside pPr formats the paragraph mark, so its properties are not applied to runs.
    walker.in_rpr = !walker.in_ppr;
  } else if (local == "pStyle") {
    if (paragraph != nullptr) {
      paragraph->style = xml_attr(tag, "val");
      paragraph->heading =
          paragraph->style ? docx_heading_level(*walker.styles, *paragraph->style) : std::nullopt;
    }
  } else if (local == "numId") {
    if (walker.in_ppr && paragraph != nullptr) {
      paragraph->num_id = xml_attr(tag, "val");
    }
  } else if (local == "ilvl") {
    if (walker.in_ppr && paragraph != nullptr) {
      const auto val = xml_attr(tag, "val");
      // A missing level, or one that does not fit eight bits such as 300, becomes 0.
      paragraph->level = (val ? parse_u8_owned(*val) : std::nullopt).value_or(0);
    }
  } else if (local == "spacing" || local == "ind" || local == "jc") {
    if (walker.in_ppr && paragraph != nullptr) {
      read_docx_ppr_child(paragraph->props, local, tag);
    }
  } else if (local == "shd") {
    if (walker.in_ppr) {
      if (paragraph != nullptr) {
        read_docx_ppr_child(paragraph->props, local, tag);
      }
    } else if (walker.in_rpr) {
      if (paragraph != nullptr) {
        read_docx_rpr_child(paragraph->run_props, local, tag, walker.theme_fonts);
      }
    } else {
      docx_table_start(walker, local, tag);
    }
  } else if (local == "pageBreakBefore") {
    if (walker.in_ppr && formats::xml_val_bool(tag)) {
      // Goes straight to the block list, ahead of the paragraph, which is emitted only when it
      // ends.
      emit_docx_block(walker, Block(PageBreak{}));
    }
  } else if (local == "sectPr") {
    if (walker.in_ppr) {
      section_end_in_paragraph(walker);
    }
  } else if (local == "tab") {
    // Inside pPr a tab element defines a tab stop and is not a character.
    if (!walker.in_ppr) {
      append_field_text(walker, "\t");
    }
  } else if (local == "br" || local == "cr") {
    if (!walker.in_ppr) {
      if (xml_attr(tag, "type") == "page") {
        if (paragraph != nullptr) {
          page_break_in_paragraph(walker, *paragraph);
        }
      } else {
        append_field_text(walker, "\n");
      }
    }
  } else if (is_run_property(local)) {
    if (walker.in_rpr && paragraph != nullptr) {
      read_docx_rpr_child(paragraph->run_props, local, tag, walker.theme_fonts);
    }
  } else if (local == "rStyle") {
    if (walker.in_rpr && paragraph != nullptr) {
      paragraph->run_style = xml_attr(tag, "val");
    }
  } else if (local == "footnoteReference" || local == "endnoteReference") {
    if (!walker.in_ppr) {
      docx_note_reference(walker, local == "endnoteReference", tag);
    }
  } else if (local == "fldSimple") {
    // The instruction is complete in the attribute, so the field starts out in its result; the end
    // tag pops it.
    walker.fields.push_back(DocxOpenField{xml_attr(tag, "instr").value_or(""), true});
  } else if (local == "fldChar") {
    field_char(walker, tag);
  } else if (local == "instrText") {
    walker.in_instr = true;
  } else if (local == "blip" || local == "imagedata") {
    docx_picture(walker, tag);
  } else if (local == "shape" || local == "rect" || local == "roundrect") {
    read_vml_shape(walker, tag);
  } else if (local == "pgSz" || local == "pgMar") {
    read_docx_layout_element(walker, local, tag);
  } else if (!docx_table_start(walker, local, tag)) {
    // Reached only when the table handler has declined the name by returning false.
    docx_drawing_start(walker, local, tag);
  }
}

void docx_end_element(DocxWalker& walker, std::string_view local) {
  if (local == "Fallback") {
    if (walker.fallback_depth > 0) {
      --walker.fallback_depth;
    }
    return;
  }
  if (walker.fallback_depth > 0) {
    return;
  }
  if (local == "t") {
    walker.in_text = false;
  } else if (local == "r") {
    finish_run(walker);
  } else if (local == "p") {
    finish_docx_paragraph(walker);
  } else if (local == "pPr") {
    walker.in_ppr = false;
  } else if (local == "rPr") {
    walker.in_rpr = false;
  } else if (local == "instrText") {
    walker.in_instr = false;
  } else if (local == "fldSimple") {
    if (!walker.fields.empty()) {
      walker.fields.pop_back();
    }
  } else if (!docx_table_end(walker, local)) {
    docx_drawing_end(walker, local);
  }
}

void walk_docx_part(DocxWalker& walker, std::string_view xml_text) {
  formats::XmlReader xml(xml_text);
  DeadlinePoll deadline;
  std::string character;
  for (;;) {
    // Checked before each event. Stopping here leaves open paragraphs unfinished, so what they
    // hold is not emitted.
    if (walker.truncated || deadline.passed()) {
      return;
    }
    const formats::XmlEvent& event = xml.next();
    switch (event.kind) {
    case XmlEventKind::Start:
      docx_start_element(walker, event.tag);
      break;
    case XmlEventKind::End:
      docx_end_element(walker, event.tag.local_name());
      break;
    case XmlEventKind::Empty:
      docx_start_element(walker, event.tag);
      // An empty element gets its end handling too; otherwise an empty text element would leave
      // in_text set, and an empty paragraph would never be emitted.
      docx_end_element(walker, event.tag.local_name());
      break;
    case XmlEventKind::Text:
      character_data(walker, event.text);
      break;
    case XmlEventKind::Reference:
      if (walker.in_text) {
        // A reference that cannot be resolved adds nothing to the text.
        if (const auto c = formats::resolve_xml_entity(event.text)) {
          character.clear();
          append_utf8(character, *c);
          append_field_text(walker, character);
        }
      }
      break;
    case XmlEventKind::EndOfDocument:
    case XmlEventKind::Error:
      // A parse error ends the walk like the end of the document, and the blocks emitted so far
      // are kept.
      return;
    case XmlEventKind::CData:
      break;
    }
  }
}

} // namespace vemra::render
