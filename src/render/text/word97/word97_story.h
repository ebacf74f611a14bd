// The Word 97 story builder: one contiguous range of a document's characters (the main text, a
// header or footer, a text box) into blocks of the model. It decides where paragraphs end, which
// style and direct formatting each paragraph and run gets, list labels, headings, fields and
// breaks. Tables (cell and row marks, word97_tables.h), drawings (character 8) and pictures
// (character 1, word97_drawings.h) are separate steps of the walk.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "render/model/document.h"
#include "render/text/word97/word97_doc.h"
#include "render/text/word97/word97_tables.h"

namespace vemra::render {

// The list decision of one paragraph.
struct ListLabel {
  enum class Kind { Label, Bullet, NotListed };
  Kind kind = Kind::NotListed;
  std::string text; // Label only: written before the first run

  static ListLabel label(std::string text) { return {Kind::Label, std::move(text)}; }
  static ListLabel bullet() { return {Kind::Bullet, {}}; }
  static ListLabel not_listed() { return {Kind::NotListed, {}}; }
  bool operator==(const ListLabel&) const = default;
};

// The running numbers of one list (by lsid) in one story; a counter is unset until its level
// gives a number.
struct ListCounters {
  std::int32_t lsid = 0;
  std::array<std::optional<std::int32_t>, 9> counters;
};

// The list decision and label of a paragraph with its effective properties; updates `counters`.
ListLabel list_label(const ParaProps& props, bool has_mark, const std::optional<DocLists>& lists,
                     std::vector<ListCounters>& counters);

// A field whose end mark has not been met yet.
struct OpenField {
  std::u32string code;                 // between the begin and separator marks
  std::optional<char32_t> replacement; // a page-number or page-count placeholder
  bool in_code = true;                 // the separator has not been met
  bool replaced = false;               // the placeholder has been written
  bool toc = false;                    // a table of contents
};

// The state of one call of build_story.
struct StoryState {
  StoryState(const DocReader& reader, std::uint64_t first_cp, DocBudget& budget);

  const DocReader& reader;
  std::uint64_t first_cp = 0;
  DocBudget& budget;

  std::vector<Block> blocks; // the result
  std::vector<Run> runs;     // of the open paragraph
  std::string run_text;
  RunFormat run_format;

  // The table being built.
  Word97TableBuilder tables;

  // Shapes and pictures of the open paragraph, placed before and after it.
  std::vector<Block> anchored_frames;
  std::vector<Block> anchored_pictures;

  std::vector<ListCounters> list_counters;
  std::vector<OpenField> open_fields;
  std::size_t fields_in_code = 0; // open fields whose separator is still to come
  std::size_t toc_fields = 0;     // open table-of-contents fields

  // Section ends in CP order with their section index, for the breaks.
  std::vector<std::pair<std::uint64_t, std::size_t>> section_ends;

  // Appends one character in `format`, starting a new run when the format differs.
  void push_char(char32_t c, const RunFormat& format);
  // Closes the open run (kept when its text is not empty).
  void flush_run();
  // Closes a pending table and appends the block (dropped once the block budget is spent).
  void push_block(Block block);
  // Appends the pending table to the blocks (when the budget allows it).
  void close_table();
  // The end of the story: an open row and the pending table are closed.
  void finish_tables();
};

// The blocks of one story: `chars` is the slice of the document's text that starts at CP
// `first_cp`. Never fails.
std::vector<Block> build_story(std::u32string_view chars, const DocReader& reader,
                               std::uint64_t first_cp, DocBudget& budget);

// The format of the character at `cp` over its paragraph's format.
RunFormat char_format_at(const DocReader& reader, const RunFormat& paragraph, std::uint64_t cp);

// The paragraph block for the runs with the paragraph's effective properties.
Paragraph make_paragraph(std::vector<Run> runs, const ParaProps& props,
                         std::optional<std::uint32_t> heading, const ListLabel& label,
                         bool has_style_sheet);

// The heading level a style name gives ("heading 3" in any case: 3), or none.
std::optional<std::uint32_t> heading_level(std::string_view style_name);

} // namespace vemra::render
