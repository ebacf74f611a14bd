// Runs, paragraphs, cells and rows of an RTF render.
#include "render/text/rtf/rtf_state.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>

#include "base/utf8.h"
#include "render/text/note_blocks.h"
#include "render/text/rtf/rtf_reader.h"

namespace vemra::render::rtf {

namespace {

constexpr char32_t kReplacement = U'\uFFFD';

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

void append_character(State& state, char32_t c) {
  if (std::string* out = destination_text(state))
    vemra::append_utf8(*out, c);
}

// A high surrogate that no low one followed stands alone.
void put_lone_high(State& state) {
  if (!state.pending_high)
    return;
  state.pending_high.reset();
  append_character(state, kReplacement);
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

bool all_ascii(std::span<const std::uint8_t> bytes) {
  std::uint8_t any = 0;
  for (std::uint8_t c : bytes)
    any |= c;
  return any < 0x80;
}

} // namespace

void set_encoding(State& state, formats::Encoding encoding) {
  state.encoding = encoding;
  std::array<std::uint8_t, 128> ascii;
  for (std::size_t c = 0; c < ascii.size(); ++c)
    ascii[c] = static_cast<std::uint8_t>(c);
  const std::string decoded = formats::decode(encoding, ascii);
  state.ascii_as_is = std::equal(decoded.begin(), decoded.end(), ascii.begin(), ascii.end());
}

void flush_bytes(State& state) {
  if (state.pending_bytes.empty())
    return;
  if (std::string* out = destination_text(state)) {
    put_lone_high(state);
    const std::span<const std::uint8_t> bytes = state.pending_bytes;
    if (state.ascii_as_is && all_ascii(bytes)) {
      out->append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    } else {
      out->append(formats::decode(state.encoding, bytes));
    }
  }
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
    const char32_t c = 0x10000 + ((static_cast<char32_t>(*state.pending_high) - 0xD800) << 10) +
                       (static_cast<char32_t>(code) - 0xDC00);
    state.pending_high.reset();
    append_character(state, c);
    return;
  }
  put_lone_high(state);
  if (high) {
    state.pending_high = static_cast<char16_t>(code);
    return;
  }
  append_character(state,
                   low || code < 0 || code > 0x10FFFF ? kReplacement : static_cast<char32_t>(code));
}

void flush_run(State& state) {
  flush_bytes(state);
  put_lone_high(state);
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
    mark = state.note_endnote ? lower_roman(++state.endnote_marks)
                              : std::to_string(++state.footnote_marks);
    Run run = run_of(*state.note_mark, mark);
    run.valign = VAlign::Super;
    if (charge_run(state))
      state.pending_runs.push_back(std::move(run));
  }
  if (std::string words = render::note_words(state.note_words); !words.empty())
    state.notes.push_back(note_text(mark, words));
  state.note_depth = 0;
  state.note_words.clear();
  state.note_endnote = false;
  state.note_mark.reset();
}

void put_notes(State& state) {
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
  put_table(state);
  state.output.push_back(std::move(block));
}

void end_paragraph(State& state) {
  flush_run(state);
  Paragraph paragraph;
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
