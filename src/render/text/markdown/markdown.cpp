// CommonMark events folded into the flow: paragraphs, list items, headings, code lines and
// tables. Formatting is kept as bold, italic and strike-through runs; links, pictures, quotes,
// rules and raw HTML leave only their text (raw HTML not even that).
#include <md4c.h>

#include <charconv>
#include <iterator>
#include <optional>

#include "render/model/text_chars.h"
#include "render/text/markdown/html_entities.h"
#include "render/text/markdown/markdown.h"
#include "render/text/text_reader.h"

namespace vemra::render {
namespace {

// CommonMark with three extensions of GitHub Flavored Markdown, and nothing else.
constexpr unsigned kMarkdownFlags = MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_TASKLISTS;
// md_parse's result when the builder stopped it at the block limit.
constexpr int kStoppedAtLimit = 1;
// A list deeper than this still reports this level.
constexpr std::size_t kMaxListLevel = 255;

struct Builder {
  explicit Builder(std::vector<Block>& out) : blocks(out) {}

  std::vector<Block>& blocks;
  std::size_t count = 0; // blocks made so far (paragraphs and tables; code lines too)
  bool stopped = false;
  std::vector<Run> pending;
  std::vector<ListKind> lists; // innermost last
  std::optional<std::uint8_t> heading;
  unsigned strong = 0;
  unsigned emphasis = 0;
  unsigned strike = 0;
  unsigned code_span = 0;
  bool in_code_block = false;
  std::string code_text; // a code block's text, split into lines when the block ends
  bool in_head = false;
  std::optional<std::vector<std::vector<TableCell>>> table;
  std::vector<TableCell> row;

  // Checked before each event: at the limit the walk stops and the pending runs are dropped.
  bool at_limit() {
    if (count >= kMaxTextBlocks) {
      stopped = true;
      pending.clear();
      return true;
    }
    return false;
  }

  void flush_paragraph() {
    if (pending.empty()) {
      return;
    }
    Paragraph paragraph;
    // Moved into a list of its final length; the pending list keeps its room for the next one.
    paragraph.runs.reserve(pending.size());
    std::move(pending.begin(), pending.end(), std::back_inserter(paragraph.runs));
    pending.clear();
    paragraph.heading = heading;
    heading.reset();
    if (!lists.empty()) {
      paragraph.list = lists.back();
      paragraph.list_level = static_cast<std::uint8_t>(std::min(lists.size() - 1, kMaxListLevel));
    }
    blocks.push_back(std::move(paragraph));
    ++count;
  }

  void add_run(std::string text, bool mono) {
    Run run;
    run.text = std::move(text);
    if (mono) {
      run.font = "monospace";
    }
    run.bold = strong > 0 || in_head;
    run.italic = emphasis > 0;
    run.strike = strike > 0;
    pending.push_back(std::move(run));
  }

  void add_code_line(std::string_view line) {
    Paragraph paragraph;
    paragraph.runs.push_back(mono_run(line));
    blocks.push_back(std::move(paragraph));
    ++count;
  }

  // Each line of a code block is one paragraph with one monospace run; a line feed and a
  // carriage return just before it end a line. The parser hands the text over in pieces, so
  // complete lines are taken as they arrive and the block count stays checked per piece.
  void add_code_text(std::string_view text) {
    code_text.append(text);
    std::size_t start = 0;
    for (std::size_t feed; (feed = code_text.find('\n', start)) != std::string::npos;
         start = feed + 1) {
      std::string_view line = std::string_view(code_text).substr(start, feed - start);
      if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
      }
      add_code_line(line);
    }
    code_text.erase(0, start);
  }

  // Nothing after a final line feed is a line.
  void end_code_block() {
    if (!code_text.empty()) {
      add_code_line(code_text);
    }
    code_text.clear();
    in_code_block = false;
  }
};

Builder& builder_of(void* userdata) {
  return *static_cast<Builder*>(userdata);
}

int enter_block(MD_BLOCKTYPE type, void* detail, void* userdata) {
  Builder& b = builder_of(userdata);
  if (b.at_limit()) {
    return kStoppedAtLimit;
  }
  switch (type) {
  case MD_BLOCK_H:
    b.flush_paragraph();
    b.heading = static_cast<std::uint8_t>(static_cast<MD_BLOCK_H_DETAIL*>(detail)->level);
    break;
  case MD_BLOCK_CODE:
    b.flush_paragraph();
    b.in_code_block = true;
    break;
  case MD_BLOCK_UL:
    b.flush_paragraph();
    b.lists.push_back(ListKind::Bulleted);
    break;
  case MD_BLOCK_OL:
    // The start number is not kept: the page numbers the items.
    b.flush_paragraph();
    b.lists.push_back(ListKind::Numbered);
    break;
  case MD_BLOCK_LI: {
    const auto* item = static_cast<MD_BLOCK_LI_DETAIL*>(detail);
    if (item->is_task) {
      b.add_run(item->task_mark == ' ' ? "[ ] " : "[x] ", false);
    }
    break;
  }
  case MD_BLOCK_TABLE:
    b.flush_paragraph();
    b.table.emplace();
    break;
  case MD_BLOCK_THEAD:
    b.in_head = true;
    b.row.clear();
    break;
  case MD_BLOCK_TR:
    // The head's cells belong to the head itself; its row ends with the head.
    if (!b.in_head) {
      b.row.clear();
    }
    break;
  default:
    break;
  }
  return 0;
}

void end_row(Builder& b) {
  if (b.table) {
    b.table->push_back(std::move(b.row));
  }
  b.row.clear();
  b.in_head = false;
}

int leave_block(MD_BLOCKTYPE type, void* /*detail*/, void* userdata) {
  Builder& b = builder_of(userdata);
  if (b.at_limit()) {
    return kStoppedAtLimit;
  }
  switch (type) {
  case MD_BLOCK_P:
  case MD_BLOCK_LI:
    b.flush_paragraph();
    break;
  case MD_BLOCK_H:
    b.flush_paragraph();
    b.heading.reset();
    break;
  case MD_BLOCK_CODE:
    b.end_code_block();
    break;
  case MD_BLOCK_UL:
  case MD_BLOCK_OL:
    b.flush_paragraph();
    if (!b.lists.empty()) {
      b.lists.pop_back();
    }
    break;
  case MD_BLOCK_THEAD:
    end_row(b);
    break;
  case MD_BLOCK_TR:
    if (!b.in_head) {
      end_row(b);
    }
    break;
  case MD_BLOCK_TH:
  case MD_BLOCK_TD: {
    Paragraph paragraph;
    paragraph.runs = std::move(b.pending);
    b.pending.clear();
    TableCell cell;
    cell.blocks.push_back(std::move(paragraph));
    b.row.push_back(std::move(cell));
    break;
  }
  case MD_BLOCK_TABLE:
    if (b.table) {
      Table table;
      table.rows = std::move(*b.table);
      table.borders = true;
      b.table.reset();
      b.blocks.push_back(std::move(table));
      ++b.count;
    }
    break;
  default:
    break;
  }
  return 0;
}

int enter_span(MD_SPANTYPE type, void* /*detail*/, void* userdata) {
  Builder& b = builder_of(userdata);
  if (b.at_limit()) {
    return kStoppedAtLimit;
  }
  switch (type) {
  case MD_SPAN_EM:
    ++b.emphasis;
    break;
  case MD_SPAN_STRONG:
    ++b.strong;
    break;
  case MD_SPAN_DEL:
    ++b.strike;
    break;
  case MD_SPAN_CODE:
    ++b.code_span;
    break;
  default:
    break;
  }
  return 0;
}

unsigned decrement(unsigned depth) {
  return depth > 0 ? depth - 1 : 0;
}

int leave_span(MD_SPANTYPE type, void* /*detail*/, void* userdata) {
  Builder& b = builder_of(userdata);
  if (b.at_limit()) {
    return kStoppedAtLimit;
  }
  switch (type) {
  case MD_SPAN_EM:
    b.emphasis = decrement(b.emphasis);
    break;
  case MD_SPAN_STRONG:
    b.strong = decrement(b.strong);
    break;
  case MD_SPAN_DEL:
    b.strike = decrement(b.strike);
    break;
  case MD_SPAN_CODE:
    b.code_span = decrement(b.code_span);
    break;
  default:
    break;
  }
  return 0;
}

// The character of a numeric reference ("#123" or "#x1F"); invalid code points give U+FFFD.
std::string numeric_entity(std::string_view digits) {
  unsigned long value = 0;
  const bool hex = !digits.empty() && (digits.front() == 'x' || digits.front() == 'X');
  if (hex) {
    digits.remove_prefix(1);
  }
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), value, hex ? 16 : 10);
  char32_t c = U'\uFFFD';
  if (error == std::errc() && end == digits.data() + digits.size() && value != 0 &&
      value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF)) {
    c = static_cast<char32_t>(value);
  }
  std::string text;
  push_char(text, c);
  return text;
}

// The text an entity stands for; a name HTML5 does not know stays as written.
std::string entity_text(std::string_view entity) {
  if (entity.size() < 3 || entity.front() != '&' || entity.back() != ';') {
    return std::string(entity);
  }
  const std::string_view name = entity.substr(1, entity.size() - 2);
  if (name.front() == '#') {
    return numeric_entity(name.substr(1));
  }
  if (auto text = html_entity_text(name)) {
    return std::string(*text);
  }
  return std::string(entity);
}

int on_text(MD_TEXTTYPE type, const MD_CHAR* data, MD_SIZE size, void* userdata) {
  Builder& b = builder_of(userdata);
  if (b.at_limit()) {
    return kStoppedAtLimit;
  }
  const std::string_view text(data, size);
  if (b.in_code_block) {
    if (type != MD_TEXT_HTML) {
      b.add_code_text(type == MD_TEXT_NULLCHAR ? std::string_view("\uFFFD") : text);
    }
    return 0;
  }
  const bool mono = b.code_span > 0;
  switch (type) {
  case MD_TEXT_NORMAL:
  case MD_TEXT_CODE:
    b.add_run(std::string(text), mono);
    break;
  case MD_TEXT_NULLCHAR:
    b.add_run("\uFFFD", mono);
    break;
  case MD_TEXT_ENTITY:
    b.add_run(entity_text(text), mono);
    break;
  case MD_TEXT_SOFTBR:
    b.add_run(" ", mono);
    break;
  case MD_TEXT_BR:
    b.add_run("\n", mono);
    break;
  default: // raw HTML and anything else adds nothing
    break;
  }
  return 0;
}

} // namespace

bool read_markdown(std::string_view text, std::vector<Block>& blocks) {
  Builder builder{blocks};
  MD_PARSER parser{};
  parser.flags = kMarkdownFlags;
  parser.enter_block = enter_block;
  parser.leave_block = leave_block;
  parser.enter_span = enter_span;
  parser.leave_span = leave_span;
  parser.text = on_text;
  md_parse(text.data(), static_cast<MD_SIZE>(text.size()), &parser, &builder);
  if (!builder.stopped) {
    builder.flush_paragraph();
  }
  return builder.stopped;
}

} // namespace vemra::render
