// The RTF reader's token walk: groups, control symbols, control words and plain bytes.
#include "render/text/rtf_reader.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "formats/code_pages.h"
#include "formats/rtf_lexer.h"
#include "render/text/rtf_state.h"

namespace vemra::render {

namespace {

using formats::RtfToken;
using formats::RtfTokenKind;
using rtf::Destination;
using rtf::State;

constexpr std::string_view kNotRtf = "this is not an RTF document";
constexpr std::string_view kTooDeep = "the groups are nested too deeply";

// Destinations whose text is never shown. Field instructions are among them, so a field shows
// its result.
constexpr std::array<std::string_view, 27> kSkippedDestinations = {"fonttbl",
                                                                   "filetbl",
                                                                   "stylesheet",
                                                                   "listtable",
                                                                   "listoverridetable",
                                                                   "rsidtbl",
                                                                   "pgdsctbl",
                                                                   "generator",
                                                                   "xmlnstbl",
                                                                   "latentstyles",
                                                                   "datastore",
                                                                   "themedata",
                                                                   "colorschememapping",
                                                                   "wgrffmtfilter",
                                                                   "protusertbl",
                                                                   "mmathPr",
                                                                   "object",
                                                                   "objdata",
                                                                   "nonshppict",
                                                                   "shpinst",
                                                                   "sp",
                                                                   "sn",
                                                                   "sv",
                                                                   "fldinst",
                                                                   "bkmkstart",
                                                                   "bkmkend",
                                                                   "info"};

// A bare \b switches bold on, as \b1 does; only \b0 switches it off.
bool is_on(const RtfToken& token) {
  return !token.parameter || *token.parameter != 0;
}

// Keeps a colour component within a byte: 300 becomes 255, -5 becomes 0, and a missing parameter
// counts as 0.
std::uint8_t clamp_component(const RtfToken& token) {
  const std::int64_t v = token.parameter.value_or(0);
  return static_cast<std::uint8_t>(std::clamp<std::int64_t>(v, 0, 255));
}

// Runs at each semicolon. An entry with no component is stored as no colour but still takes an
// index: {\colortbl;\red255\green0\blue0;} gives nothing at 0 and red at 1, the positions \cf
// refers to.
void close_color_entry(State& state) {
  rtf::ColorEntry& e = state.color_entry;
  if (e.red || e.green || e.blue) {
    state.color_table.push_back(Rgb{e.red.value_or(0), e.green.value_or(0), e.blue.value_or(0)});
  } else {
    state.color_table.push_back(std::nullopt);
  }
  // Cleared so that the next entry does not inherit components from this one.
  e = rtf::ColorEntry{};
}

void plain_bytes(State& state, std::span<const std::uint8_t> bytes) {
  switch (state.group.destination) {
  case Destination::ColorTable:
    // The components arrive as control words, so in the plain text of a colour table only the
    // semicolons matter.
    for (std::uint8_t c : bytes) {
      if (c == ';')
        close_color_entry(state);
    }
    return;
  default:
    break;
  }
  // The fallback may be spread over several tokens: with 3 to skip and a text of 2 bytes, both go
  // and 1 is left for the next text or hex byte.
  const std::uint64_t skipped = std::min<std::uint64_t>(state.pending_skip, bytes.size());
  state.pending_skip -= skipped;
  bytes = bytes.subspan(static_cast<std::size_t>(skipped));
  if (state.group.destination != Destination::Skip)
    state.pending_bytes.insert(state.pending_bytes.end(), bytes.begin(), bytes.end());
}

// Reads the picture data that starts at `offset` to its end, over its line breaks; the number
// of bytes read.
std::size_t picture_data(State& state, std::size_t offset) {
  const std::span<const std::uint8_t> rest = state.input.subspan(offset);
  // Control words can split a picture's data into pieces, so room is reserved only while the
  // buffer has none.
  if (state.picture.bytes.capacity() == 0)
    rtf::reserve_picture(state.picture, rest, state.max_picture_bytes);
  // The limit is in hex digits, two to a byte, so 1,000 allowed bytes make 2,000 digits.
  return rtf::read_picture_data(state.picture, rest, 2 * state.max_picture_bytes);
}

bool text_like(const State& state) {
  return state.group.destination != Destination::ColorTable &&
         state.group.destination != Destination::Picture;
}

void control_symbol(State& state, std::uint8_t symbol) {
  switch (symbol) {
  case '*':
    state.group.destination = Destination::Skip;
    break;
  case '\\':
  case '{':
  case '}':
    if (text_like(state))
      state.pending_bytes.push_back(symbol);
    break;
  case '_':
    rtf::append_text(state, "-");
    break;
  case '~':
    rtf::append_text(state, " ");
    break;
  case '\r':
  case '\n':
    rtf::append_text(state, "\n");
    break;
  // Other symbols, such as the optional hyphen \-, add nothing to the text.
  default:
    break;
  }
}

void hex_byte(State& state, std::uint8_t byte) {
  if (state.pending_skip > 0) {
    --state.pending_skip;
    return;
  }
  if (text_like(state))
    state.pending_bytes.push_back(byte);
}

void skip_destination(State& state, std::string_view word) {
  // Flushed while the old destination still holds; after the switch, undecoded bytes of shown text
  // would be dropped.
  rtf::flush_run(state);
  state.group.destination = Destination::Skip;
  // Inner groups copy this flag when they open, so a \pict in a nested group sees it too; the
  // closing brace ends it.
  if (word == "nonshppict")
    state.group.picture_stand_in = true;
}

// Character formatting words: the run so far keeps the format it had.
bool character_word(State& state, std::string_view w, const RtfToken& token) {
  // A reference into the current group, so each branch calls flush_run before writing through it.
  // Otherwise text already gathered would take the new format. The closing brace restores the
  // outer values.
  rtf::CharFormat& f = state.group.format;
  if (w == "b" || w == "i" || w == "strike" || w == "striked") {
    rtf::flush_run(state);
    (w == "b" ? f.bold : w == "i" ? f.italic : f.strike) = is_on(token);
  } else if (w == "ul" || w == "uld" || w == "uldb" || w == "ulw" || w == "ulth" || w == "ulwave") {
    rtf::flush_run(state);
    f.underline = is_on(token);
  } else if (w == "ulnone") {
    rtf::flush_run(state);
    f.underline = false;
  } else if (w == "fs") {
    rtf::flush_run(state);
    // \fs counts half points, so \fs24 is 12 points. Zero, a negative value or no parameter leaves
    // the size unset.
    const std::int64_t p = token.parameter.value_or(0);
    f.size = p > 0 ? std::optional<float>(static_cast<float>(p) * 0.5f) : std::nullopt;
  } else if (w == "cf") {
    rtf::flush_run(state);
    // The colour is looked up at once, so the colour table has to come before the text that uses
    // it. A missing parameter becomes -1 and, like an index past the table, gives no colour.
    const std::int64_t p = token.parameter.value_or(-1);
    f.color = p >= 0 && static_cast<std::uint64_t>(p) < state.color_table.size()
                  ? state.color_table[static_cast<std::size_t>(p)]
                  : std::nullopt;
  } else if (w == "plain") {
    rtf::flush_run(state);
    f = rtf::CharFormat{};
  } else {
    return false;
  }
  return true;
}

bool picture_word(State& state, std::string_view w, const RtfToken& token) {
  if (w == "pict") {
    rtf::flush_run(state);
    // Taking the word without changing the destination leaves the group on Skip, set by
    // skip_destination, so the hex digits are passed over as unwanted text.
    if (state.group.picture_stand_in)
      return true;
    state.group.destination = Destination::Picture;
    // Starts empty, so type, size and digits of an earlier picture do not carry over.
    state.picture = rtf::Picture{};
    return true;
  }
  // The words below count only while a picture is being read; elsewhere they go back to
  // control_word unclaimed.
  if (state.group.destination != Destination::Picture)
    return false;
  if (w == "pngblip") {
    state.picture.mime = "image/png";
  } else if (w == "jpegblip") {
    state.picture.mime = "image/jpeg";
  } else if (w == "emfblip") {
    // This is the type of the SVG made from the picture; the bytes gathered here are still EMF,
    // which the flag records.
    state.picture.mime = "image/svg+xml";
    state.picture.emf = true;
  } else if (w == "picwgoal" && token.parameter) {
    // The goal sizes are in twips, twenty to a point: \picwgoal2880 gives 144 points.
    state.picture.width = static_cast<float>(*token.parameter) / 20.0f;
  } else if (w == "pichgoal" && token.parameter) {
    state.picture.height = static_cast<float>(*token.parameter) / 20.0f;
  } else {
    return false;
  }
  return true;
}

bool table_word(State& state, std::string_view w) {
  if (w == "ql" || w == "qc" || w == "qr" || w == "qj") {
    state.align = w == "ql"   ? Align::Left
                  : w == "qc" ? Align::Center
                  : w == "qr" ? Align::Right
                              : Align::Justify;
  } else if (w == "pard") {
    // \pard leaves the table as well as resetting the alignment, so a cell's paragraph needs
    // \intbl after it, as in \pard\intbl. Without that, the next block goes to the output and
    // push_block puts the gathered rows out before it.
    state.align = Align::Left;
    state.in_table = false;
  } else if (w == "trowd" || w == "intbl") {
    state.in_table = true;
  } else if (w == "cell") {
    // end_cell looks only at the pending runs, so text still being gathered must first become a
    // run.
    rtf::flush_run(state);
    rtf::end_cell(state);
  } else if (w == "row") {
    rtf::flush_run(state);
    // Contents left without a closing \cell still make a cell: a\cell b\row gives two cells, as
    // a\cell b\cell\row does.
    if (!state.pending_runs.empty() || !state.cell_blocks.empty())
      rtf::end_cell(state);
    rtf::end_row(state);
  } else {
    return false;
  }
  return true;
}

bool text_word(State& state, std::string_view w, const RtfToken& token) {
  if (w == "par" || w == "sect") {
    // Called even with no text, so two \par in a row leave an empty paragraph.
    rtf::end_paragraph(state);
  } else if (w == "page") {
    // Flushed before the test, which would otherwise miss text not yet made into a run. Unlike
    // \par, a page break with nothing before it adds no empty paragraph.
    rtf::flush_run(state);
    if (!state.pending_runs.empty())
      rtf::end_paragraph(state);
    rtf::push_block(state, PageBreak{});
  } else if (w == "line") {
    rtf::append_text(state, "\n");
  } else if (w == "tab") {
    rtf::append_text(state, "\t");
  } else if (w == "u") {
    std::int64_t code = token.parameter.value_or(0);
    if (code < 0)
      code += 65536;
    rtf::append_unicode(state, code);
    state.pending_skip = state.group.fallback_count;
  } else if (w == "uc") {
    const std::int64_t p = token.parameter.value_or(1);
    state.group.fallback_count = p < 0 ? 0 : static_cast<std::uint64_t>(p);
  } else if (w == "emspace" || w == "enspace" || w == "qmspace") {
    rtf::append_text(state, " ");
  } else if (w == "ldblquote") {
    rtf::append_text(state, "\u201C");
  } else if (w == "rdblquote") {
    rtf::append_text(state, "\u201D");
  } else if (w == "lquote") {
    rtf::append_text(state, "\u2018");
  } else if (w == "rquote") {
    rtf::append_text(state, "\u2019");
  } else if (w == "emdash") {
    rtf::append_text(state, "\u2014");
  } else if (w == "endash") {
    rtf::append_text(state, "\u2013");
  } else if (w == "bullet") {
    rtf::append_text(state, "\u2022");
  } else if (w == "ansicpg") {
    // Bytes gathered so far belong to the earlier code page, so they are decoded before it
    // changes.
    rtf::flush_bytes(state);
    const std::uint16_t page =
        token.parameter ? static_cast<std::uint16_t>(*token.parameter & 0xFFFF) : 1252;
    state.encoding = formats::preview_code_page_encoding(page);
  } else {
    return false;
  }
  return true;
}

// Each helper returns true when it has taken the word, and the first to do so ends the search.
// What is left are destinations and colour components. An unknown word is ignored, and the text of
// its group still shows unless \* stood before it.
void control_word(State& state, const RtfToken& token) {
  const std::string_view w = token.word;
  if (text_word(state, w, token) || character_word(state, w, token) || table_word(state, w) ||
      picture_word(state, w, token))
    return;
  if (w == "bin")
    return; // the lexer has stepped over the data already
  if (w == "revtbl" || std::find(kSkippedDestinations.begin(), kSkippedDestinations.end(), w) !=
                           kSkippedDestinations.end()) {
    skip_destination(state, w);
  } else if (w == "title") {
    // In {\info{\title Report}} the word \info sets Skip, the inner group inherits it, and \title
    // switches that group alone to Title. A \title met in ordinary text is ignored, so it cannot
    // pull body text into the title.
    if (state.group.destination == Destination::Skip) {
      rtf::flush_run(state);
      state.group.destination = Destination::Title;
    }
  } else if (w == "colortbl") {
    rtf::flush_run(state);
    state.group.destination = Destination::ColorTable;
  } else if (state.group.destination == Destination::ColorTable) {
    // Components wait in color_entry, in whatever order they come, until the semicolon closes the
    // entry.
    if (w == "red") {
      state.color_entry.red = clamp_component(token);
    } else if (w == "green") {
      state.color_entry.green = clamp_component(token);
    } else if (w == "blue") {
      state.color_entry.blue = clamp_component(token);
    }
  }
}

// Text of nothing but white space comes back empty, which render_rtf takes as no title; inner
// spaces are kept.
std::string trimmed(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos)
    return {};
  const auto last = text.find_last_not_of(kSpace);
  return std::string(text.substr(first, last - first + 1));
}

} // namespace

vemra::expected<Document, RenderError> render_rtf(std::span<const std::uint8_t> bytes,
                                                  const RenderOptions& options) {
  constexpr std::string_view kSignature = "{\\rtf";
  // The length is tested first because the comparison reads five bytes from the input. The version
  // number after \rtf is not looked at.
  if (bytes.size() < kSignature.size() ||
      !std::equal(kSignature.begin(), kSignature.end(), bytes.begin()))
    return vemra::unexpected(RenderError::unreadable(std::string(kNotRtf)));

  State state;
  state.input = bytes;
  state.max_picture_bytes = options.max_picture_bytes;
  formats::RtfGroupStack<rtf::GroupState> groups(kRtfMaxGroupDepth);
  constexpr formats::RtfLexerOptions kLexerOptions{.plus_sign_hex = false};
  formats::RtfLexer lexer(bytes, kLexerOptions);
  for (RtfToken token = lexer.next(); token.kind != RtfTokenKind::End; token = lexer.next()) {
    switch (token.kind) {
    case RtfTokenKind::GroupStart:
      // The run is closed under the outer group's settings, since \* can change the destination
      // right after the brace without flushing.
      rtf::flush_run(state);
      // Tested before the push, so 200 groups may be open and the 201st opening brace fails the
      // render.
      if (groups.depth() >= kRtfMaxGroupDepth)
        return vemra::unexpected(RenderError::unreadable(std::string(kTooDeep)));
      groups.push(state.group);
      // A fallback ends at a brace; otherwise a count left over would swallow text of the new
      // group.
      state.pending_skip = 0;
      break;
    case RtfTokenKind::GroupEnd:
      // Closing a group has a fixed order: the last run takes the group's own format, the picture
      // is finished while the destination still says Picture, and only then are the outer settings
      // restored.
      rtf::flush_run(state);
      if (state.group.destination == Destination::Picture)
        rtf::finish_picture(state);
      // Format, destination and fallback count come back here. Alignment, table membership and the
      // colour table live in State itself and outlast the brace. When nothing is popped, the
      // current settings stay.
      if (auto saved = groups.pop())
        state.group = *saved;
      state.pending_skip = 0;
      break;
    case RtfTokenKind::ControlWord:
      control_word(state, token);
      break;
    case RtfTokenKind::ControlSymbol:
      control_symbol(state, token.symbol);
      break;
    case RtfTokenKind::HexByte:
      hex_byte(state, token.byte);
      break;
    case RtfTokenKind::Text:
      if (state.group.destination == Destination::Picture) {
        // Picture data is most of a large file: it is read here in one pass, and the lexer,
        // which keeps nothing but its place, goes on after it.
        const auto offset = static_cast<std::size_t>(token.text.data() - bytes.data());
        const std::size_t read = picture_data(state, offset);
        // When the data ran past this token, the lexer is restarted at the backslash or brace that
        // stopped it; otherwise it would read the same digits again. If not, its own place is
        // already right.
        if (read > token.text.size())
          lexer = formats::RtfLexer(bytes.subspan(offset + read), kLexerOptions);
      } else {
        plain_bytes(state, token.text);
      }
      break;
    case RtfTokenKind::End:
      break;
    }
  }

  rtf::flush_run(state);
  // Text after the last \par still ends its paragraph, while a file that closes with \par gets no
  // extra empty one.
  if (!state.pending_runs.empty())
    rtf::end_paragraph(state);
  // Cells whose \row never came still form a last row.
  if (!state.row_cells.empty()) {
    state.table_rows.push_back(std::move(state.row_cells));
    state.row_cells.clear();
  }
  state.in_table = false;
  // Rows normally go out when a later block is pushed; a table that ends the document has none
  // after it, so it is put out here.
  rtf::put_table(state);

  Document document;
  document.content = std::move(state.output);
  if (std::string title = trimmed(state.title_text); !title.empty())
    document.title = std::move(title);
  return document;
}

} // namespace vemra::render
