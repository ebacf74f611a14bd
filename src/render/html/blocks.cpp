// Block lists: paragraphs through the paragraph writer, tables with their widths and spans,
// pictures as data: images, frames inline, aligned, floating or absolutely placed, and breaks
// inside cells, frames, headers and footers as a dashed rule. Tables and frames nested deeper
// than kMaxBlockNesting are written flat, as their text.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "render/html/html.h"
#include "render/html/writers.h"

namespace vemra::render::html {
namespace {

// Spans above this are written as this.
constexpr std::uint32_t kMaxSpan = 1000;
// The writer keeps at least this much room right of a floating frame.
constexpr float kMinFloatGapRight = 6;

bool is_break(const Block& block) {
  return std::holds_alternative<PageBreak>(block) || std::holds_alternative<SectionBreak>(block);
}

bool is_paragraph_anchored(const Block& block) {
  const auto* frame = std::get_if<Frame>(&block);
  if (!frame) {
    return false;
  }
  const auto* absolute = std::get_if<PlaceAbsolute>(&frame->placement);
  return absolute && !absolute->y_from_page;
}

void write_flat(std::string& out, const Block& block, const BlockContext& context) {
  std::string text = flat_text(block);
  while (!text.empty() && text.back() == '\n') {
    text.pop_back();
  }
  out += "<p style=\"white-space:pre-wrap;\">";
  write_text_marked(out, text, context.terms);
  out += "</p>";
}

void write_table(std::string& out, const Table& table, const BlockContext& context) {
  out += table.borders ? "<table class=\"t\"" : "<table class=\"t nb\"";
  if (table.col_widths.empty()) {
    out += '>';
  } else {
    float total = 0;
    for (float w : table.col_widths) {
      total += w;
    }
    out += " style=\"table-layout:fixed;width:";
    append_css_number(out, total);
    out += "pt\"><colgroup>";
    for (float w : table.col_widths) {
      out += "<col style=\"width:";
      append_css_number(out, w);
      out += "pt\">";
    }
    out += "</colgroup>";
  }
  const BlockContext inner = context.nested();
  for (const auto& row : table.rows) {
    out += "<tr>";
    for (const auto& cell : row) {
      out += "<td";
      if (cell.colspan > 1) {
        out += " colspan=\"" + std::to_string(std::min(cell.colspan, kMaxSpan)) + "\"";
      }
      if (cell.rowspan > 1) {
        out += " rowspan=\"" + std::to_string(std::min(cell.rowspan, kMaxSpan)) + "\"";
      }
      if (cell.background) {
        out += " style=\"background:" + color_text(*cell.background) + "\"";
      }
      out += '>';
      write_pieces(out, cell.blocks, inner);
      out += "</td>";
    }
    out += "</tr>";
  }
  out += "</table>";
}

std::string frame_box_style(const Frame& frame) {
  std::string style = "box-sizing:border-box;max-width:100%;";
  if (frame.width > 0) {
    style += "width:" + css_number(frame.width) + "pt;";
  }
  if (frame.height > 0) {
    style += "min-height:" + css_number(frame.height) + "pt;";
  }
  if (frame.background) {
    style += "background:" + color_text(*frame.background) + ";";
  }
  if (frame.border) {
    style += "border:" + css_number(frame.border->width) + "pt solid " +
             color_text(frame.border->color) + ";";
  }
  return style;
}

void write_frame(std::string& out, const Frame& frame, const BlockContext& context) {
  const std::string box = frame_box_style(frame);
  const float x_offset = context.geometry ? context.geometry->margin_left : 0.0f;
  std::string close = "</div>";
  if (std::holds_alternative<PlaceInline>(frame.placement)) {
    out += "<div style=\"display:inline-block;vertical-align:top;" + box + "\">";
  } else if (const auto* block = std::get_if<PlaceBlock>(&frame.placement)) {
    out += "<div style=\"";
    switch (block->align) {
    case Align::Center:
      out += "text-align:center;";
      break;
    case Align::Right:
      out += "text-align:right;";
      break;
    case Align::Justify:
      out += "text-align:justify;";
      break;
    case Align::Left:
      break;
    }
    out += "\">";
  } else if (std::holds_alternative<PlaceFloatLeft>(frame.placement) ||
             std::holds_alternative<PlaceFloatRight>(frame.placement)) {
    const bool left = std::holds_alternative<PlaceFloatLeft>(frame.placement);
    out += std::string("<div style=\"float:") + (left ? "left;" : "right;") + box +
           "margin:" + css_number(frame.dist_top) + "pt " +
           css_number(std::max(frame.dist_right, kMinFloatGapRight)) + "pt " +
           css_number(frame.dist_bottom) + "pt " + css_number(frame.dist_left) + "pt\">";
  } else if (const auto* absolute = std::get_if<PlaceAbsolute>(&frame.placement)) {
    const char* layer = absolute->behind_text ? "z-index:-1;" : "z-index:2;";
    if (absolute->y_from_page) {
      const float left = absolute->x_from_page ? frame.x : x_offset + frame.x;
      out += "<div style=\"position:absolute;left:" + css_number(left) +
             "pt;top:" + css_number(frame.y) + "pt;" + layer + box + "\">";
    } else {
      const float left = absolute->x_from_page ? frame.x - x_offset : frame.x;
      out += std::string("<div style=\"position:relative;height:0;") + layer +
             "\"><div style=\"position:absolute;left:" + css_number(left) +
             "pt;top:" + css_number(frame.y) + "pt;" + box + "\">";
      close = "</div></div>";
    }
  }
  const bool bare_picture =
      frame.blocks.size() == 1 && std::holds_alternative<Image>(frame.blocks.front());
  if (!bare_picture) {
    out += "<div style=\"padding:3.6pt 7.2pt;overflow:hidden\">";
  }
  write_pieces(out, frame.blocks, context.nested());
  if (!bare_picture) {
    out += "</div>";
  }
  out += close;
}

void write_block_list(std::string& out, const Block* blocks, std::size_t count,
                      const BlockContext& context) {
  ListStack lists;
  for (std::size_t i = 0; i < count; ++i) {
    const Block& block = blocks[i];
    if (const auto* paragraph = std::get_if<Paragraph>(&block)) {
      write_paragraph(out, *paragraph, context.terms, lists);
      continue;
    }
    close_lists(out, lists);
    const bool nests = std::holds_alternative<Table>(block) || std::holds_alternative<Frame>(block);
    if (nests && context.depth >= kMaxBlockNesting) {
      write_flat(out, block, context);
    } else if (const auto* table = std::get_if<Table>(&block)) {
      write_table(out, *table, context);
    } else if (const auto* image = std::get_if<Image>(&block)) {
      write_image(out, *image);
    } else if (const auto* frame = std::get_if<Frame>(&block)) {
      write_frame(out, *frame, context);
    }
  }
  close_lists(out, lists);
}

} // namespace

bool is_page_picture_type(std::string_view mime) {
  return std::find(std::begin(kImageMimeTypes), std::end(kImageMimeTypes), mime) !=
         std::end(kImageMimeTypes);
}

namespace {

constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The two characters of every 12-bit value: pictures are most of a page's bytes, and a table
// lookup per 12 bits halves the work of one per 6 bits.
constexpr std::array<std::array<char, 2>, 4096> kBase64Pairs = [] {
  std::array<std::array<char, 2>, 4096> pairs{};
  for (std::size_t v = 0; v < pairs.size(); ++v)
    pairs[v] = {kBase64Alphabet[v >> 6], kBase64Alphabet[v & 63]};
  return pairs;
}();

// The first six of eight bytes as the high 48 bits of a number, whatever the machine's order.
std::uint64_t load_six_bytes(const std::uint8_t* in) {
  std::uint64_t v;
  std::memcpy(&v, in, sizeof v);
  if constexpr (std::endian::native == std::endian::little)
    v = std::byteswap(v);
  return v;
}

// Six bytes (the high 48 bits of `v`) as eight characters.
char* encode_six_bytes(std::uint64_t v, char* out) {
  std::memcpy(out, kBase64Pairs[(v >> 52) & 0xFFF].data(), 2);
  std::memcpy(out + 2, kBase64Pairs[(v >> 40) & 0xFFF].data(), 2);
  std::memcpy(out + 4, kBase64Pairs[(v >> 28) & 0xFFF].data(), 2);
  std::memcpy(out + 6, kBase64Pairs[(v >> 16) & 0xFFF].data(), 2);
  return out + 8;
}

// `in` as base64 into exactly (size + 2) / 3 * 4 characters at `out`.
void encode_base64(const std::uint8_t* in, std::size_t size, char* out) {
  std::size_t i = 0;
  // Twelve bytes a step; each eight-byte load is read for its first six, so the last step
  // stops while fourteen remain.
  for (; i + 14 <= size; i += 12) {
    out = encode_six_bytes(load_six_bytes(in + i), out);
    out = encode_six_bytes(load_six_bytes(in + i + 6), out);
  }
  for (; i + 3 <= size; i += 3) {
    const std::uint32_t v = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
    std::memcpy(out, kBase64Pairs[v >> 12].data(), 2);
    std::memcpy(out + 2, kBase64Pairs[v & 0xFFF].data(), 2);
    out += 4;
  }
  if (i < size) {
    const bool two = i + 1 < size;
    const std::uint32_t v = (in[i] << 16) | (two ? in[i + 1] << 8 : 0);
    *out++ = kBase64Alphabet[v >> 18];
    *out++ = kBase64Alphabet[(v >> 12) & 63];
    *out++ = two ? kBase64Alphabet[(v >> 6) & 63] : '=';
    *out++ = '=';
  }
}

} // namespace

bool is_base64_of(std::string_view text, std::span<const std::uint8_t> data) {
  if (text.size() != (data.size() + 2) / 3 * 4)
    return false;
  // Whole groups of three bytes a piece, so that only the last piece has padding.
  constexpr std::size_t kPieceBytes = 3 * 1024;
  char piece[kPieceBytes / 3 * 4];
  for (std::size_t at = 0; at < data.size(); at += kPieceBytes) {
    const std::size_t bytes = std::min(kPieceBytes, data.size() - at);
    const std::size_t chars = (bytes + 2) / 3 * 4;
    encode_base64(data.data() + at, bytes, piece);
    if (std::memcmp(piece, text.data() + at / 3 * 4, chars) != 0)
      return false;
  }
  return true;
}

void append_base64(std::string& out, std::span<const std::uint8_t> data) {
  const std::size_t start = out.size();
  const std::size_t length = (data.size() + 2) / 3 * 4;
  // Every character of the new room is written, so it is not filled first. GCC 12's library
  // passes the grown capacity rather than the size asked for when it reallocates, so the
  // size returned is the one computed here.
  out.resize_and_overwrite(start + length, [&](char* chars, std::size_t) {
    encode_base64(data.data(), data.size(), chars + start);
    return start + length;
  });
}

void write_image(std::string& out, const Image& image) {
  if (!is_page_picture_type(image.mime)) {
    // Only the named picture types become data: addresses; anything else could carry markup or
    // script in a type the web view would run.
    out += "<span style=\"font-style:italic\">[picture]</span>";
    return;
  }
  out += "<img";
  PagePictures* pictures = PagePictures::current();
  if (!pictures || !pictures->write_reference(out, image)) {
    out += " src=\"data:";
    out += image.mime;
    out += ";base64,";
    append_base64(out, image.data);
    out += '"';
  }
  out += " alt=\"";
  append_escaped(out, image.alt);
  out += "\" style=\"";
  if (image.width) {
    out += "width:";
    append_css_number(out, *image.width);
    out += "pt;";
  }
  if (image.height) {
    out += "height:";
    append_css_number(out, *image.height);
    out += "pt;";
  }
  out += "\">";
}

void write_blocks(std::string& out, const Block* blocks, std::size_t count,
                  const BlockContext& context) {
  std::size_t first = count;
  for (std::size_t i = 0; i < count; ++i) {
    if (is_paragraph_anchored(blocks[i])) {
      const auto& frame = std::get<Frame>(blocks[i]);
      if (frame.y + frame.height > 0) {
        first = i;
        break;
      }
    }
  }
  if (first == count) {
    write_block_list(out, blocks, count, context);
    return;
  }
  write_block_list(out, blocks, first, context);
  float lowest = 0;
  for (std::size_t i = first; i < count; ++i) {
    if (is_paragraph_anchored(blocks[i])) {
      const auto& frame = std::get<Frame>(blocks[i]);
      lowest = std::max(lowest, frame.y + frame.height);
    }
  }
  out += "<div style=\"min-height:";
  append_css_number(out, lowest);
  out += "pt\">";
  write_block_list(out, blocks + first, count - first, context);
  out += "</div>";
}

void write_pieces(std::string& out, const std::vector<Block>& blocks, const BlockContext& context) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (is_break(blocks[i])) {
      write_blocks(out, blocks.data() + start, i - start, context);
      out += "<hr class=\"pb\">";
      start = i + 1;
    }
  }
  write_blocks(out, blocks.data() + start, blocks.size() - start, context);
}

} // namespace vemra::render::html
