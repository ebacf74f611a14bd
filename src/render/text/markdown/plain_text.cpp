// Decoding and cutting shared by both readings, and plain text: one paragraph per line.
#include <algorithm>

#include "formats/text_decoding.h"
#include "render/text/markdown/markdown.h"
#include "render/text/text_reader.h"

namespace vemra::render {
namespace {

// The text cut to at most kMaxTextBytes on a character boundary; true when it was cut.
bool cut_text(std::string& text) {
  if (text.size() <= kMaxTextBytes) {
    return false;
  }
  std::size_t end = kMaxTextBytes;
  // Step back over continuation bytes to the start of the character that crosses the bound.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
    --end;
  }
  text.resize(end);
  return true;
}

// One paragraph per line; true when the walk stopped at the block limit.
bool read_lines(std::string_view text, std::vector<Block>& blocks) {
  std::size_t start = 0;
  while (true) {
    if (blocks.size() >= kMaxTextBlocks) {
      return true;
    }
    const std::size_t feed = text.find('\n', start);
    std::string_view line =
        text.substr(start, feed == std::string_view::npos ? std::string_view::npos : feed - start);
    while (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    Paragraph paragraph;
    if (!line.empty()) {
      paragraph.runs.push_back(mono_run(line));
    }
    blocks.push_back(std::move(paragraph));
    if (feed == std::string_view::npos) {
      break;
    }
    start = feed + 1;
  }
  // The empty piece after a final line feed is no line of its own.
  if (!text.empty() && text.back() == '\n') {
    blocks.pop_back();
  }
  return false;
}

} // namespace

Run mono_run(std::string_view text) {
  Run run;
  run.text = std::string(text);
  run.font = "monospace";
  return run;
}

Document read_text(std::span<const std::uint8_t> bytes, bool markdown) {
  std::string text = formats::decode_plain_text(bytes);
  const bool cut = cut_text(text);
  Document document;
  auto& blocks = std::get<Flow>(document.content);
  // At most one block per line (and the limit), for either reading: reserved once, so the list
  // never moves. Pages reserved but never touched cost no memory.
  const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  blocks.reserve(std::min(lines, kMaxTextBlocks));
  const bool stopped = markdown ? read_markdown(text, blocks) : read_lines(text, blocks);
  if (cut || stopped) {
    document.notes.emplace_back(kLongFileNote);
  }
  return document;
}

vemra::expected<Document, RenderError> render_plain_text(std::span<const std::uint8_t> bytes) {
  return read_text(bytes, false);
}

vemra::expected<Document, RenderError> render_markdown(std::span<const std::uint8_t> bytes) {
  return read_text(bytes, true);
}

} // namespace vemra::render
