// Footnotes and endnotes of a .docx: the note parts read into their words by id, the mark a
// reference puts in the text, and the notes written after the body under a short rule.
#include <string>

#include "base/deadline.h"
#include "base/utf8.h"
#include "formats/xml_reader.h"
#include "render/text/docx/docx_reader.h"
#include "render/text/note_blocks.h"

namespace vemra::render {

namespace {

using formats::xml_attr;
using formats::XmlEventKind;
using formats::XmlTag;

// The separator and continuation notes Word keeps beside the real ones: never referenced from
// the text, never shown.
bool is_special_note(const XmlTag& tag) {
  const auto type = xml_attr(tag, "type");
  return type && *type != "normal";
}

bool attr_on(const XmlTag& tag, std::string_view local) {
  const auto value = xml_attr(tag, local);
  return value && (*value == "1" || *value == "true" || *value == "on");
}

} // namespace

void read_docx_notes(std::string_view xml_text, std::string_view note_name,
                     std::unordered_map<std::string, std::string>& notes) {
  formats::XmlReader xml(xml_text);
  DeadlinePoll deadline;
  std::optional<std::string> id; // the note being read
  std::string words;
  bool in_text = false;
  std::uint32_t fallback_depth = 0;
  for (;;) {
    if (deadline.passed())
      return;
    const formats::XmlEvent& event = xml.next();
    switch (event.kind) {
    case XmlEventKind::Start:
    case XmlEventKind::Empty: {
      const std::string_view local = event.tag.local_name();
      const bool empty = event.kind == XmlEventKind::Empty;
      if (local == "Fallback") {
        fallback_depth += empty ? 0 : 1;
      } else if (fallback_depth > 0) {
        break;
      } else if (local == note_name && !empty) {
        id = is_special_note(event.tag) ? std::nullopt : xml_attr(event.tag, "id");
        words.clear();
      } else if (id && local == "t" && !empty) {
        in_text = true;
      } else if (id && (local == "tab" || local == "br" || local == "cr")) {
        words += ' ';
      }
      break;
    }
    case XmlEventKind::End: {
      const std::string_view local = event.tag.local_name();
      if (local == "Fallback") {
        if (fallback_depth > 0)
          --fallback_depth;
      } else if (fallback_depth > 0) {
        break;
      } else if (local == "t") {
        in_text = false;
      } else if (local == "p" && id) {
        words += ' ';
      } else if (local == note_name && id) {
        // The first note of an id is kept, as the first relationship of an id is not.
        notes.try_emplace(std::move(*id), note_words(words));
        id.reset();
      }
      break;
    }
    case XmlEventKind::Text:
      if (in_text && id && fallback_depth == 0)
        words += event.text;
      break;
    case XmlEventKind::Reference:
      if (in_text && id && fallback_depth == 0) {
        if (const auto c = formats::resolve_xml_entity(event.text))
          append_utf8(words, *c);
      }
      break;
    case XmlEventKind::CData:
      break;
    case XmlEventKind::EndOfDocument:
    case XmlEventKind::Error:
      return;
    }
  }
}

void docx_note_reference(DocxWalker& walker, bool endnote, const XmlTag& tag) {
  if (walker.notes == nullptr || walker.paragraphs.empty())
    return;
  auto& texts = endnote ? walker.notes->endnotes : walker.notes->footnotes;
  const auto id = xml_attr(tag, "id");
  const auto found = id ? texts.find(*id) : texts.end();
  if (found == texts.end())
    return;
  DocxParagraphState& paragraph = walker.paragraphs.back();
  // With a custom mark, the mark is the run's own text that follows.
  std::string mark;
  if (!attr_on(tag, "customMarkFollows")) {
    mark = endnote ? lower_roman(++walker.notes->endnote_marks)
                   : std::to_string(++walker.notes->footnote_marks);
    const bool run_open = paragraph.run_text.has_value();
    if (run_open && !paragraph.run_text->empty()) {
      Run before = build_docx_run(walker, paragraph.style, paragraph.run_style, paragraph.run_props,
                                  std::move(*paragraph.run_text));
      paragraph.run_text = std::string();
      if (!before.text.empty() && park_in_paragraph(walker))
        paragraph.runs.push_back(std::move(before));
    }
    Run run =
        build_docx_run(walker, paragraph.style, paragraph.run_style, paragraph.run_props, mark);
    run.valign = VAlign::Super;
    if (park_in_paragraph(walker))
      paragraph.runs.push_back(std::move(run));
  }
  // A note is written once, however often it is referred to: what the notes add stays within
  // the size of their parts.
  std::string words = std::move(found->second);
  texts.erase(found);
  if (!words.empty())
    walker.pending_notes.push_back(note_text(mark, words));
}

void flush_docx_notes(DocxWalker& walker) {
  if (walker.pending_notes.empty())
    return;
  emit_docx_block(walker, Block(note_rule_paragraph()));
  for (std::string& note : walker.pending_notes)
    emit_docx_block(walker, Block(note_paragraph(std::move(note))));
  walker.pending_notes.clear();
}

} // namespace vemra::render
