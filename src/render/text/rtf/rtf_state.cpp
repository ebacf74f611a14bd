// Runs, paragraphs, cells and rows of an RTF render.
#include "render/text/rtf/rtf_state.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>

#include "render/text/note_blocks.h"
#include "render/text/rtf/rtf_reader.h"

namespace vemra::render::rtf {

namespace {

// The text the current destination collects, or none when its characters are dropped.
std::string* destination_text(State& state) {
  if (state.group.destination == Destination::Text)
    return &state.run_text;
  if (state.group.destination == Destination::Title)
    return &state.title_text;
  if (state.group.destination == Destination::Note)
    return &state.note_words;
  return nullptr;
}

void append_to_destination(State& state, std::string_view text) {
  if (std::string* out = destination_text(state))
    out->append(text);
}

// The items gathered so far in a list of their own size; `from` keeps its room for the next ones.
template <class T> std::vector<T> take_items(std::vector<T>& from) {
  std::vector<T> items;
  items.reserve(from.size());
  std::move(from.begin(), from.end(), std::back_inserter(items));
  from.clear();
  return items;
}

// The open paragraph's runs share the budget with the blocks made before them.
bool charge_run(State& state) {
  // The sum counts runs still waiting in the open paragraph: with 199,990 blocks made and 10 runs
  // pending, the next run is refused.
  if (state.blocks + state.pending_runs.size() >= kRtfBlockBudget) {
    state.budget_spent = true;
    return false;
  }
  return true;
}

Run run_of(const CharFormat& f, std::string text) {
  Run run;
  run.text = std::move(text);
  run.size = f.size;
  run.color = f.color;
  run.bold = f.bold;
  run.italic = f.italic;
  run.underline = f.underline;
  run.strike = f.strike;
  return run;
}

} // namespace

// Bytes are decoded with the font the group has at this moment, so call this before the font or
// destination changes. Where text is dropped the decoder is emptied instead, or a skipped group's
// bytes would turn up in the next text.
void flush_bytes(State& state) {
  if (!state.decoder.has_pending())
    return;
  if (destination_text(state)) {
    append_to_destination(state, state.decoder.take(state.group.font));
  } else {
    state.decoder.clear();
  }
}

void append_text(State& state, std::string_view text) {
  flush_bytes(state);
  append_to_destination(state, text);
}

void append_unicode(State& state, std::int64_t code) {
  if (destination_text(state)) {
    append_to_destination(state, state.decoder.unicode(code, state.group.font));
  } else {
    state.decoder.clear();
  }
}

// The run is stamped with the group's format as it is now, so a caller must flush before it
// changes that format.
void flush_run(State& state) {
  flush_bytes(state);
  // Returning here keeps auto_mark, so braces or formatting words between a mark and its note do
  // not lose it.
  if (state.run_text.empty())
    return;
  // A copy of its own size; the run text keeps its room for the next run.
  if (charge_run(state))
    state.pending_runs.push_back(run_of(state.group.format, state.run_text));
  state.run_text.clear();
  // Text between an automatic mark and a note: the mark was not the note's.
  state.auto_mark.reset();
}

void finish_note(State& state) {
  std::string mark;
  if (state.note_mark) {
    // Each kind has its own counter, raised before use, so the first footnote and the first
    // endnote both get number 1.
    mark = state.note_endnote ? lower_roman(++state.endnote_marks)
                              : std::to_string(++state.footnote_marks);
    // The mark goes straight into the pending runs because it needs its own raised alignment. Text
    // before it must already be flushed, or it would land after the mark.
    Run run = run_of(*state.note_mark, mark);
    run.valign = VAlign::Super;
    if (charge_run(state))
      state.pending_runs.push_back(std::move(run));
  }
  // The mark is empty when no automatic one stood before the note; a note without words is not
  // listed, though its mark stays in the text.
  if (std::string words = render::note_words(state.note_words); !words.empty())
    state.notes.push_back(note_text(mark, words));
  state.note_depth = 0;
  state.note_words.clear();
  state.note_endnote = false;
  state.note_mark.reset();
}

void put_notes(State& state) {
  // The rule costs a block and so does each note: with room for three, the rule and two notes are
  // shown.
  if (state.notes.empty() || !charge(state))
    return;
  state.output.emplace_back(note_rule_paragraph());
  for (std::string& note : state.notes) {
    if (!charge(state))
      break;
    state.output.emplace_back(note_paragraph(std::move(note)));
  }
  state.notes.clear();
}

bool charge(State& state) {
  if (state.blocks + state.pending_runs.size() >= kRtfBlockBudget) {
    state.budget_spent = true;
    return false;
  }
  ++state.blocks;
  return true;
}

void put_table(State& state) {
  if (state.table_rows.empty() || !charge(state))
    return;
  Table table;
  table.rows = std::move(state.table_rows);
  state.table_rows.clear();
  state.output.emplace_back(std::move(table));
}

void push_block(State& state, Block block) {
  if (!charge(state))
    return;
  if (state.in_table) {
    state.cell_blocks.push_back(std::move(block));
    return;
  }
  // end_row only gathers rows, so adjacent rows share one table until a block outside a table
  // arrives here.
  put_table(state);
  state.output.push_back(std::move(block));
}

void end_paragraph(State& state) {
  flush_run(state);
  Paragraph paragraph;
  // Taking the runs first stops them counting twice: 199,995 blocks and 5 runs fill the budget,
  // but once the runs are taken their paragraph still fits.
  paragraph.runs = take_items(state.pending_runs);
  paragraph.align = state.align;
  push_block(state, std::move(paragraph));
}

void end_cell(State& state) {
  if (!state.pending_runs.empty()) {
    Paragraph paragraph;
    paragraph.runs = take_items(state.pending_runs);
    paragraph.align = state.align;
    push_block(state, std::move(paragraph));
  }
  // The cell is charged besides its contents, so a cell with one paragraph costs two. A cell
  // without text is still made, which keeps later cells in their columns.
  if (!charge(state))
    return;
  TableCell cell;
  cell.blocks = take_items(state.cell_blocks);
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
