// The state of one RTF render and the steps that turn gathered text into runs, paragraphs,
// table cells and rows: shared by the token walk (rtf_reader.cpp), the paragraph steps
// (rtf_state.cpp) and the picture step (rtf_pictures.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/code_pages.h"
#include "formats/rtf_text_decoding.h"
#include "render/model/document.h"

namespace vemra::render::rtf {

struct CharFormat {
  std::optional<float> size;
  std::optional<Rgb> color;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strike = false;
};

// Where plain characters go. Dropped is the ANSI copy of a \upr group: skipped, with no title or
// picture either (its \ud copy has them).
enum class Destination : std::uint8_t { Text, Title, Skip, ColorTable, Picture, Note, Dropped };

// What each group saves at "{" and restores at "}".
struct GroupState {
  CharFormat format;
  std::uint64_t fallback_count = 1; // characters skipped after a \u character
  Destination destination = Destination::Text;
  // Inside \nonshppict: the stand-in that writers put beside a \shppict picture for old readers,
  // so its picture is the same one again (often as a metafile) and is not shown.
  bool picture_stand_in = false;
  // `\*` came where text was being read: a footnote group that starts so is still read.
  bool ignorable_in_text = false;
  bool font_table = false; // inside \fonttbl: \f words are its entries
  // Inside a \upr group: the destination its \ud copy is read into.
  std::optional<Destination> unicode_copy;
  formats::RtfFont font; // whose code page decodes the 8-bit text
};

struct Picture {
  // The hex digits are decoded as they arrive, so a picture is held once, as its bytes.
  std::vector<std::uint8_t> bytes;
  std::uint64_t digits = 0; // hex digits stored so far, the first of an unfinished pair too
  std::uint8_t pending = 0; // that first digit's value while `digits` is odd
  bool too_large = false;
  bool emf = false;
  std::optional<std::string> mime;
  std::optional<float> width;
  std::optional<float> height;
};

struct ColorEntry {
  std::optional<std::uint8_t> red, green, blue;
};

struct State {
  std::span<const std::uint8_t> input; // the whole file
  GroupState group;
  std::uint64_t pending_skip = 0;
  // The 8-bit text and \u characters not yet decoded, the fonts and the document's code page.
  formats::RtfTextDecoder decoder{formats::preview_code_page_encoding};
  std::string run_text;
  std::string title_text;
  std::vector<Run> pending_runs;
  Align align = Align::Left;
  bool in_table = false;
  std::vector<Block> cell_blocks;
  std::vector<TableCell> row_cells;
  std::vector<std::vector<TableCell>> table_rows;
  std::vector<std::optional<Rgb>> color_table;
  ColorEntry color_entry;
  Picture picture;
  std::uint64_t max_picture_bytes = 0;
  std::vector<Block> output;
  // Blocks and table cells made so far; with the open paragraph's runs they are charged to
  // kRtfBlockBudget, and the walk stops when it is spent. Picture bytes embedded, within
  // kRtfMaxPictureTotal, and whether a picture was left out for it.
  std::uint64_t blocks = 0;
  bool budget_spent = false;
  std::uint64_t picture_total = 0;
  bool over_picture_total = false;
  std::size_t depth = 0; // groups open
  // The footnote or endnote being read: the depth of its group (0 when none is open), its words,
  // its kind and the format of the automatic mark (\chftn) that stood before it in the text, if
  // one did; the mark waiting for its note; the marks given so far; the notes read.
  std::size_t note_depth = 0;
  std::string note_words;
  bool note_endnote = false;
  std::optional<CharFormat> note_mark;
  std::optional<CharFormat> auto_mark;
  std::uint64_t footnote_marks = 0;
  std::uint64_t endnote_marks = 0;
  std::vector<std::string> notes;
};

// Flushes the pending bytes, then appends the text to the run text (text state) or the title
// text (title state); in any other state the text is dropped.
void append_text(State& state, std::string_view text);
// Appends one \u character (already in the 0..U+10FFFF range or not): a high surrogate waits for
// a low one; a pair becomes its one character; a lone surrogate or a bad value becomes U+FFFD.
void append_unicode(State& state, std::int64_t code);
// Decodes and appends the pending bytes with the current font's code page.
void flush_bytes(State& state);
// Room for one more block, cell or run: false, with the document cut, when the block budget has
// none left.
bool charge(State& state);
// Closes the run text into a Run with the current character format.
void flush_run(State& state);
// Appends the block to the cell being built (in a table) or the output, putting the pending
// table rows out first.
void push_block(State& state, Block block);
// The paragraph of every pending run with the current alignment, pushed.
void end_paragraph(State& state);
void end_cell(State& state);
void end_row(State& state);
// The pending table rows as one Table block in the output.
void put_table(State& state);
// Ends the note being read: its mark (when an automatic one stood before it) joins the text,
// raised, and its words join the notes.
void finish_note(State& state);
// The notes read, after the output under a short rule.
void put_notes(State& state);

// Reserves room for the picture whose data begins the rest of the file: the digits normally run
// to the brace that closes the picture's group, so as many bytes as half of what comes before it,
// within `max_bytes`; the buffer then need not grow while the picture fills.
void reserve_picture(Picture& picture, std::span<const std::uint8_t> rest, std::uint64_t max_bytes);
// Adds the hex digits of one piece of picture text to the picture, two digits to a byte (an
// odd last digit is dropped at the end); other bytes are ignored. Digits beyond `max_digits`
// are dropped and set the too-large flag.
void collect_rtf_chunks(Picture& picture, std::span<const std::uint8_t> text,
                        std::uint64_t max_digits);
// Reads the picture data that begins `rest` (the rest of the file) up to its first backslash or
// brace, as collect_rtf_chunks does with the text in between: the lines of a picture are read in
// one pass rather than as one plain text each. The number of bytes read.
std::size_t read_picture_data(Picture& picture, std::span<const std::uint8_t> rest,
                              std::uint64_t max_digits);
// The picture of the group being closed, pushed as an Image or a placeholder paragraph.
void finish_picture(State& state);
// SVG text of an EMF picture; none when it does not convert: the picture then shows as the
// "[picture]" placeholder.
std::optional<std::string> rtf_metafile_to_svg(std::span<const std::uint8_t> emf);

} // namespace vemra::render::rtf
