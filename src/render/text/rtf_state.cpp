// Runs, paragraphs, cells and rows of an RTF render.
#include "render/text/rtf_state.h"

#include <utility>

#include "base/utf8.h"

namespace vemra::render::rtf {

namespace {

constexpr char32_t kReplacement = U'\uFFFD';

// Only the Text and Title destinations keep anything; text for every other destination is dropped
// here, so callers need not test for it.
void append_to_destination(State& state, std::string_view text) {
  if (state.group.destination == Destination::Text) {
    state.run_text.append(text);
  } else if (state.group.destination == Destination::Title) {
    state.title_text.append(text);
  }
}

// A high surrogate that no low one followed stands alone.
void put_lone_high(State& state) {
  if (!state.pending_high)
    return;
  state.pending_high.reset();
  std::string text;
  vemra::append_utf8(text, kReplacement);
  append_to_destination(state, text);
}

} // namespace

// Decodes the collected bytes in one go with the encoding and destination held at this moment.
// Flush before changing either, or earlier bytes are read or routed by the new one.
void flush_bytes(State& state) {
  if (state.pending_bytes.empty())
    return;
  if (state.group.destination == Destination::Text ||
      state.group.destination == Destination::Title) {
    // A waiting high surrogate is older than these bytes, since append_unicode flushes bytes
    // before it stores one, so its replacement goes out first.
    put_lone_high(state);
    append_to_destination(state, formats::decode(state.encoding, state.pending_bytes));
  }
  // Bytes of a skipped destination are cleared too, so they cannot surface in later text.
  state.pending_bytes.clear();
}

void append_text(State& state, std::string_view text) {
  flush_bytes(state);
  put_lone_high(state);
  append_to_destination(state, text);
}

void append_unicode(State& state, std::int64_t code) {
  flush_bytes(state);
  const bool high = code >= 0xD800 && code <= 0xDBFF;
  const bool low = code >= 0xDC00 && code <= 0xDFFF;
  if (low && state.pending_high) {
    // A pair such as 0xD83D, 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    const char32_t c = 0x10000 + ((static_cast<char32_t>(*state.pending_high) - 0xD800) << 10) +
                       (static_cast<char32_t>(code) - 0xDC00);
    state.pending_high.reset();
    std::string text;
    vemra::append_utf8(text, c);
    append_to_destination(state, text);
    return;
  }
  put_lone_high(state);
  if (high) {
    state.pending_high = static_cast<char16_t>(code);
    return;
  }
  const char32_t c =
      low || code < 0 || code > 0x10FFFF ? kReplacement : static_cast<char32_t>(code);
  std::string text;
  vemra::append_utf8(text, c);
  append_to_destination(state, text);
}

// The run takes the group's format as it is now, so this has to run before the format changes;
// otherwise text already read would get the new look.
void flush_run(State& state) {
  flush_bytes(state);
  put_lone_high(state);
  if (state.run_text.empty())
    return;
  Run run;
  run.text = std::move(state.run_text);
  state.run_text.clear();
  const CharFormat& f = state.group.format;
  run.size = f.size;
  run.color = f.color;
  run.bold = f.bold;
  run.italic = f.italic;
  run.underline = f.underline;
  run.strike = f.strike;
  state.pending_runs.push_back(std::move(run));
}

void put_table(State& state) {
  if (state.table_rows.empty())
    return;
  Table table;
  table.rows = std::move(state.table_rows);
  state.table_rows.clear();
  state.output.emplace_back(std::move(table));
}

// Inside a table the block joins the open cell. Outside, the gathered rows go out first, which
// keeps the table ahead of the block and lets rows that follow each other share one table.
void push_block(State& state, Block block) {
  if (state.in_table) {
    state.cell_blocks.push_back(std::move(block));
    return;
  }
  put_table(state);
  state.output.push_back(std::move(block));
}

void end_paragraph(State& state) {
  flush_run(state);
  Paragraph paragraph;
  paragraph.runs = std::move(state.pending_runs);
  state.pending_runs.clear();
  paragraph.align = state.align;
  push_block(state, std::move(paragraph));
}

void end_cell(State& state) {
  if (!state.pending_runs.empty()) {
    Paragraph paragraph;
    paragraph.runs = std::move(state.pending_runs);
    state.pending_runs.clear();
    paragraph.align = state.align;
    push_block(state, std::move(paragraph));
  }
  // A cell without blocks is still added, so the cells after it keep their column.
  TableCell cell;
  cell.blocks = std::move(state.cell_blocks);
  state.cell_blocks.clear();
  state.row_cells.push_back(std::move(cell));
}

void end_row(State& state) {
  if (!state.row_cells.empty()) {
    state.table_rows.push_back(std::move(state.row_cells));
    state.row_cells.clear();
  }
  state.in_table = false;
}

} // namespace vemra::render::rtf
