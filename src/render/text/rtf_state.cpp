// Runs, paragraphs, cells and rows of an RTF render, and its pictures.
#include "render/text/rtf_state.h"

#include "render/drawing/metafile.h"

#include <utility>

#include "base/utf8.h"

namespace vemra::render::rtf {

namespace {

constexpr char32_t kReplacement = U'\uFFFD';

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

Paragraph placeholder(std::string_view text, Align align) {
  Paragraph paragraph;
  Run run;
  run.text = std::string(text);
  run.italic = true;
  paragraph.runs.push_back(std::move(run));
  paragraph.align = align;
  return paragraph;
}

std::optional<std::uint8_t> hex_value(char c) {
  if (c >= '0' && c <= '9')
    return static_cast<std::uint8_t>(c - '0');
  if (c >= 'a' && c <= 'f')
    return static_cast<std::uint8_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F')
    return static_cast<std::uint8_t>(c - 'A' + 10);
  return std::nullopt;
}

} // namespace

void flush_bytes(State& state) {
  if (state.pending_bytes.empty())
    return;
  if (state.group.destination == Destination::Text ||
      state.group.destination == Destination::Title) {
    put_lone_high(state);
    append_to_destination(state, formats::decode(state.encoding, state.pending_bytes));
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

std::vector<std::uint8_t> collect_rtf_chunks(std::string_view hex_digits) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(hex_digits.size() / 2);
  for (std::size_t i = 0; i + 1 < hex_digits.size(); i += 2) {
    auto high = hex_value(hex_digits[i]);
    auto low = hex_value(hex_digits[i + 1]);
    if (high && low)
      bytes.push_back(static_cast<std::uint8_t>(*high * 16 + *low));
  }
  return bytes;
}

std::optional<std::string> rtf_metafile_to_svg(std::span<const std::uint8_t> emf) {
  return emf_to_svg(emf);
}

void finish_picture(State& state) {
  Picture& picture = state.picture;
  std::optional<Block> block;
  if (picture.too_large) {
    block = Block(placeholder("[picture too large to show]", state.align));
  } else if (picture.mime && !picture.hex_digits.empty()) {
    std::vector<std::uint8_t> bytes = collect_rtf_chunks(picture.hex_digits);
    std::optional<std::vector<std::uint8_t>> data;
    if (picture.emf) {
      if (auto svg = rtf_metafile_to_svg(bytes))
        data.emplace(svg->begin(), svg->end());
    } else {
      data = std::move(bytes);
    }
    if (data) {
      Image image;
      image.data = std::move(*data);
      image.width = picture.width;
      image.height = picture.height;
      image.mime = *picture.mime;
      block = Block(std::move(image));
    }
  }
  if (!block)
    block = Block(placeholder("[picture]", state.align));
  if (!state.pending_runs.empty())
    end_paragraph(state);
  push_block(state, std::move(*block));
  picture = Picture{};
}

} // namespace vemra::render::rtf
