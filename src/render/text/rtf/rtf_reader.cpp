// The RTF reader's token walk: groups, control symbols, control words and plain bytes.
#include "render/text/rtf/rtf_reader.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "formats/code_pages.h"
#include "formats/rtf_lexer.h"
#include "render/text/rtf/rtf_state.h"

namespace vemra::render {

namespace {

using formats::RtfToken;
using formats::RtfTokenKind;
using rtf::Destination;
using rtf::State;

constexpr std::string_view kNotRtf = "this is not an RTF document";
constexpr std::string_view kTooDeep = "the groups are nested too deeply";

// The control words the reader acts on. Each control word is looked up once, in the hashed table
// below; what it does then depends only on the word and the state.
enum class Word : std::uint8_t {
  Unknown,
  // text
  Par,
  Sect,
  Page,
  Line,
  Tab,
  U,
  Uc,
  Emspace,
  Enspace,
  Qmspace,
  Ldblquote,
  Rdblquote,
  Lquote,
  Rquote,
  Emdash,
  Endash,
  Bullet,
  Ansicpg,
  // fonts
  F,
  Fcharset,
  Cpg,
  Deff,
  Fonttbl,
  Upr,
  Ud,
  // character formatting
  B,
  I,
  Strike,
  Striked,
  Ul,
  Uld,
  Uldb,
  Ulw,
  Ulth,
  Ulwave,
  Ulnone,
  Fs,
  Cf,
  Plain,
  // paragraphs and tables
  Ql,
  Qc,
  Qr,
  Qj,
  Pard,
  Trowd,
  Intbl,
  Cell,
  Row,
  // pictures
  Pict,
  Pngblip,
  Jpegblip,
  Emfblip,
  Picwgoal,
  Pichgoal,
  // destinations
  Bin,
  Skipped,
  Footnote,
  Ftnalt,
  Chftn,
  Nonshppict,
  Title,
  Colortbl,
  // colour table
  Red,
  Green,
  Blue,
};

struct Keyword {
  std::string_view name;
  Word word;
};

// Destinations whose text is never shown are all `Skipped`. Field instructions are among them, so
// a field shows its result.
constexpr auto kKeywords = std::to_array<Keyword>({
    {"ansicpg", Word::Ansicpg},
    {"b", Word::B},
    {"bin", Word::Bin},
    {"bkmkend", Word::Skipped},
    {"bkmkstart", Word::Skipped},
    {"blue", Word::Blue},
    {"bullet", Word::Bullet},
    {"cell", Word::Cell},
    {"cf", Word::Cf},
    {"chftn", Word::Chftn},
    {"colorschememapping", Word::Skipped},
    {"colortbl", Word::Colortbl},
    {"cpg", Word::Cpg},
    {"datastore", Word::Skipped},
    {"deff", Word::Deff},
    {"emdash", Word::Emdash},
    {"emfblip", Word::Emfblip},
    {"emspace", Word::Emspace},
    {"endash", Word::Endash},
    {"enspace", Word::Enspace},
    {"filetbl", Word::Skipped},
    {"f", Word::F},
    {"fcharset", Word::Fcharset},
    {"fldinst", Word::Skipped},
    {"fonttbl", Word::Fonttbl},
    {"footnote", Word::Footnote},
    {"fs", Word::Fs},
    {"ftnalt", Word::Ftnalt},
    {"generator", Word::Skipped},
    {"green", Word::Green},
    {"i", Word::I},
    {"info", Word::Skipped},
    {"intbl", Word::Intbl},
    {"jpegblip", Word::Jpegblip},
    {"latentstyles", Word::Skipped},
    {"ldblquote", Word::Ldblquote},
    {"line", Word::Line},
    {"listoverridetable", Word::Skipped},
    {"listtable", Word::Skipped},
    {"lquote", Word::Lquote},
    {"mmathPr", Word::Skipped},
    {"nonshppict", Word::Nonshppict},
    {"objdata", Word::Skipped},
    {"object", Word::Skipped},
    {"page", Word::Page},
    {"par", Word::Par},
    {"pard", Word::Pard},
    {"pgdsctbl", Word::Skipped},
    {"pichgoal", Word::Pichgoal},
    {"pict", Word::Pict},
    {"picwgoal", Word::Picwgoal},
    {"plain", Word::Plain},
    {"pngblip", Word::Pngblip},
    {"protusertbl", Word::Skipped},
    {"qc", Word::Qc},
    {"qj", Word::Qj},
    {"ql", Word::Ql},
    {"qmspace", Word::Qmspace},
    {"qr", Word::Qr},
    {"rdblquote", Word::Rdblquote},
    {"red", Word::Red},
    {"revtbl", Word::Skipped},
    {"row", Word::Row},
    {"rquote", Word::Rquote},
    {"rsidtbl", Word::Skipped},
    {"sect", Word::Sect},
    {"shpinst", Word::Skipped},
    {"sn", Word::Skipped},
    {"sp", Word::Skipped},
    {"strike", Word::Strike},
    {"striked", Word::Striked},
    {"stylesheet", Word::Skipped},
    {"sv", Word::Skipped},
    {"tab", Word::Tab},
    {"themedata", Word::Skipped},
    {"title", Word::Title},
    {"trowd", Word::Trowd},
    {"u", Word::U},
    {"uc", Word::Uc},
    {"ud", Word::Ud},
    {"ul", Word::Ul},
    {"uld", Word::Uld},
    {"uldb", Word::Uldb},
    {"ulnone", Word::Ulnone},
    {"ulth", Word::Ulth},
    {"ulw", Word::Ulw},
    {"ulwave", Word::Ulwave},
    {"upr", Word::Upr},
    {"wgrffmtfilter", Word::Skipped},
    {"xmlnstbl", Word::Skipped},
});

// The keywords by a hash of their length and first and last letters, with linear probing: most
// control words of a file are found, or found missing, at their first slot.
constexpr std::size_t kKeywordSlots = 256;

constexpr std::size_t keyword_hash(std::string_view name) {
  const auto first = static_cast<std::uint8_t>(name.front());
  const auto last = static_cast<std::uint8_t>(name.back());
  return (name.size() * 37 + first * 7 + last * 3) % kKeywordSlots;
}

// The index in kKeywords plus one of each slot's keyword; 0 for an empty slot.
constexpr auto kKeywordTable = [] {
  std::array<std::uint8_t, kKeywordSlots> slots{};
  for (std::size_t k = 0; k < kKeywords.size(); ++k) {
    std::size_t at = keyword_hash(kKeywords[k].name);
    while (slots[at] != 0)
      at = (at + 1) % kKeywordSlots;
    slots[at] = static_cast<std::uint8_t>(k + 1);
  }
  return slots;
}();

static_assert(kKeywords.size() < kKeywordSlots / 2, "the keyword table keeps empty slots");

Word word_of(std::string_view name) {
  if (name.empty())
    return Word::Unknown;
  for (std::size_t at = keyword_hash(name);; at = (at + 1) % kKeywordSlots) {
    const std::uint8_t slot = kKeywordTable[at];
    if (slot == 0)
      return Word::Unknown;
    const Keyword& keyword = kKeywords[slot - 1];
    if (keyword.name == name)
      return keyword.word;
  }
}

bool is_on(const RtfToken& token) {
  return !token.parameter || *token.parameter != 0;
}

std::uint8_t clamp_component(const RtfToken& token) {
  const std::int64_t v = token.parameter.value_or(0);
  return static_cast<std::uint8_t>(std::clamp<std::int64_t>(v, 0, 255));
}

void close_color_entry(State& state) {
  rtf::ColorEntry& e = state.color_entry;
  if (e.red || e.green || e.blue) {
    state.color_table.push_back(Rgb{e.red.value_or(0), e.green.value_or(0), e.blue.value_or(0)});
  } else {
    state.color_table.push_back(std::nullopt);
  }
  e = rtf::ColorEntry{};
}

void plain_bytes(State& state, std::span<const std::uint8_t> bytes) {
  switch (state.group.destination) {
  case Destination::ColorTable:
    for (std::uint8_t c : bytes) {
      if (c == ';')
        close_color_entry(state);
    }
    return;
  default:
    break;
  }
  const std::uint64_t skipped = std::min<std::uint64_t>(state.pending_skip, bytes.size());
  state.pending_skip -= skipped;
  bytes = bytes.subspan(static_cast<std::size_t>(skipped));
  if (state.group.destination != Destination::Skip &&
      state.group.destination != Destination::Dropped)
    state.decoder.add(bytes);
}

// Reads the picture data that starts at `offset` to its end, over its line breaks; the number
// of bytes read.
std::size_t picture_data(State& state, std::size_t offset) {
  const std::span<const std::uint8_t> rest = state.input.subspan(offset);
  if (state.picture.bytes.capacity() == 0)
    rtf::reserve_picture(state.picture, rest, state.max_picture_bytes);
  return rtf::read_picture_data(state.picture, rest, 2 * state.max_picture_bytes);
}

bool text_like(const State& state) {
  return state.group.destination != Destination::ColorTable &&
         state.group.destination != Destination::Picture;
}

// `opens_group`: the symbol is the first token of its group. A `\*` there marks the group's
// destination as ignorable; anywhere else only the control word after it (the one returned true).
bool control_symbol(State& state, std::uint8_t symbol, bool opens_group) {
  switch (symbol) {
  case '*':
    if (!opens_group)
      return true;
    state.group.ignorable_in_text = state.group.destination == Destination::Text;
    state.group.destination = Destination::Skip;
    break;
  case '\\':
  case '{':
  case '}':
    if (text_like(state))
      state.decoder.add(symbol);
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
  default:
    break;
  }
  return false;
}

void hex_byte(State& state, std::uint8_t byte) {
  if (state.pending_skip > 0) {
    --state.pending_skip;
    return;
  }
  if (text_like(state))
    state.decoder.add(byte);
}

void skip_destination(State& state, bool picture_stand_in) {
  rtf::flush_run(state);
  state.group.destination = Destination::Skip;
  if (picture_stand_in)
    state.group.picture_stand_in = true;
}

// Character formatting words: the run so far keeps the format it had.
void set_format(State& state, Word word, const RtfToken& token) {
  rtf::flush_run(state);
  rtf::CharFormat& f = state.group.format;
  switch (word) {
  case Word::B:
    f.bold = is_on(token);
    break;
  case Word::I:
    f.italic = is_on(token);
    break;
  case Word::Strike:
  case Word::Striked:
    f.strike = is_on(token);
    break;
  case Word::Ul:
  case Word::Uld:
  case Word::Uldb:
  case Word::Ulw:
  case Word::Ulth:
  case Word::Ulwave:
    f.underline = is_on(token);
    break;
  case Word::Ulnone:
    f.underline = false;
    break;
  case Word::Fs: {
    const std::int64_t p = token.parameter.value_or(0);
    f.size = p > 0 ? std::optional<float>(static_cast<float>(p) * 0.5f) : std::nullopt;
    break;
  }
  case Word::Cf: {
    const std::int64_t p = token.parameter.value_or(-1);
    f.color = p >= 0 && static_cast<std::uint64_t>(p) < state.color_table.size()
                  ? state.color_table[static_cast<std::size_t>(p)]
                  : std::nullopt;
    break;
  }
  case Word::Plain:
    f = rtf::CharFormat{};
    state.group.font = state.decoder.default_font();
    break;
  default:
    break;
  }
}

// The words that describe the picture of a \pict group; elsewhere they mean nothing.
void picture_word(State& state, Word word, const RtfToken& token) {
  if (state.group.destination != Destination::Picture)
    return;
  switch (word) {
  case Word::Pngblip:
    state.picture.mime = "image/png";
    break;
  case Word::Jpegblip:
    state.picture.mime = "image/jpeg";
    break;
  case Word::Emfblip:
    state.picture.mime = "image/svg+xml";
    state.picture.emf = true;
    break;
  case Word::Picwgoal:
    if (token.parameter)
      state.picture.width = static_cast<float>(*token.parameter) / 20.0f;
    break;
  case Word::Pichgoal:
    if (token.parameter)
      state.picture.height = static_cast<float>(*token.parameter) / 20.0f;
    break;
  default:
    break;
  }
}

void unicode_character(State& state, const RtfToken& token) {
  std::int64_t code = token.parameter.value_or(0);
  if (code < 0)
    code += 65536;
  rtf::append_unicode(state, code);
  state.pending_skip = state.group.fallback_count;
}

void color_component(State& state, std::optional<std::uint8_t>& component, const RtfToken& token) {
  if (state.group.destination == Destination::ColorTable)
    component = clamp_component(token);
}

// A footnote or endnote group: its words become a note; in any other destination, or inside a
// note, it is skipped.
void start_note(State& state) {
  const rtf::GroupState& group = state.group;
  const bool in_text = group.destination == Destination::Text ||
                       (group.destination == Destination::Skip && group.ignorable_in_text);
  if (state.note_depth != 0 || !in_text) {
    skip_destination(state, false);
    return;
  }
  rtf::flush_run(state);
  state.group.destination = Destination::Note;
  state.note_depth = state.depth;
  state.note_mark = std::exchange(state.auto_mark, std::nullopt);
}

// The paragraph and table words met while a note is open: breaks are spaces in its words, and
// nothing in it ends, aligns or lays out the paragraph or table it stands in. True when the word
// was one of them.
bool note_word(State& state, Word word) {
  switch (word) {
  case Word::Par:
  case Word::Sect:
  case Word::Line:
  case Word::Tab:
  case Word::Cell:
  case Word::Row:
    rtf::append_text(state, " ");
    return true;
  case Word::Page:
  case Word::Ql:
  case Word::Qc:
  case Word::Qr:
  case Word::Qj:
  case Word::Pard:
  case Word::Trowd:
  case Word::Intbl:
  case Word::Chftn:
    return true;
  case Word::Pict: // a picture inside a note is not shown
    skip_destination(state, false);
    return true;
  default:
    return false;
  }
}

// The font table's entries, the font in force and the \upr copies.
void font_word(State& state, Word word, const RtfToken& token) {
  formats::RtfTextDecoder& decoder = state.decoder;
  rtf::GroupState& group = state.group;
  switch (word) {
  case Word::F:
    if (group.font_table) {
      decoder.font_table_entry(token.parameter);
    } else if (token.parameter) {
      rtf::flush_bytes(state);
      group.font = decoder.font(*token.parameter);
    }
    break;
  case Word::Fcharset:
    if (group.font_table)
      decoder.font_table_charset(token.parameter);
    break;
  case Word::Cpg:
    if (group.font_table)
      decoder.font_table_code_page(token.parameter);
    break;
  case Word::Deff:
    rtf::flush_bytes(state);
    group.font = decoder.set_default_font(token.parameter);
    break;
  case Word::Fonttbl:
    skip_destination(state, false);
    group.font_table = true;
    break;
  case Word::Upr:
    // The group holds the same text twice: an ANSI copy for old readers, then the \ud copy.
    rtf::flush_run(state);
    group.unicode_copy = group.destination;
    group.destination = Destination::Dropped;
    break;
  case Word::Ud:
    if (group.unicode_copy) {
      rtf::flush_run(state);
      group.destination = *group.unicode_copy;
      group.unicode_copy.reset();
    }
    break;
  default:
    break;
  }
}

void control_word(State& state, const RtfToken& token) {
  const Word word = word_of(token.word);
  // `\*` names the destination by the word right after it; any other word makes the group a
  // skipped one for good.
  if (word != Word::Footnote)
    state.group.ignorable_in_text = false;
  if (state.note_depth != 0 && note_word(state, word))
    return;
  switch (word) {
  case Word::Unknown:
  case Word::Bin: // the lexer has stepped over the data already
    break;
  case Word::Par:
  case Word::Sect:
    rtf::end_paragraph(state);
    break;
  case Word::Page:
    rtf::flush_run(state);
    if (!state.pending_runs.empty())
      rtf::end_paragraph(state);
    rtf::push_block(state, PageBreak{});
    break;
  case Word::Line:
    rtf::append_text(state, "\n");
    break;
  case Word::Tab:
    rtf::append_text(state, "\t");
    break;
  case Word::U:
    unicode_character(state, token);
    break;
  case Word::Uc: {
    const std::int64_t p = token.parameter.value_or(1);
    state.group.fallback_count = p < 0 ? 0 : static_cast<std::uint64_t>(p);
    break;
  }
  case Word::Emspace:
  case Word::Enspace:
  case Word::Qmspace:
    rtf::append_text(state, " ");
    break;
  case Word::Ldblquote:
    rtf::append_text(state, "\u201C");
    break;
  case Word::Rdblquote:
    rtf::append_text(state, "\u201D");
    break;
  case Word::Lquote:
    rtf::append_text(state, "\u2018");
    break;
  case Word::Rquote:
    rtf::append_text(state, "\u2019");
    break;
  case Word::Emdash:
    rtf::append_text(state, "\u2014");
    break;
  case Word::Endash:
    rtf::append_text(state, "\u2013");
    break;
  case Word::Bullet:
    rtf::append_text(state, "\u2022");
    break;
  case Word::Ansicpg:
    rtf::flush_bytes(state);
    state.decoder.set_document_code_page(token.parameter);
    break;
  case Word::F:
  case Word::Fcharset:
  case Word::Cpg:
  case Word::Deff:
  case Word::Fonttbl:
  case Word::Upr:
  case Word::Ud:
    font_word(state, word, token);
    break;
  case Word::B:
  case Word::I:
  case Word::Strike:
  case Word::Striked:
  case Word::Ul:
  case Word::Uld:
  case Word::Uldb:
  case Word::Ulw:
  case Word::Ulth:
  case Word::Ulwave:
  case Word::Ulnone:
  case Word::Fs:
  case Word::Cf:
  case Word::Plain:
    set_format(state, word, token);
    break;
  case Word::Ql:
    state.align = Align::Left;
    break;
  case Word::Qc:
    state.align = Align::Center;
    break;
  case Word::Qr:
    state.align = Align::Right;
    break;
  case Word::Qj:
    state.align = Align::Justify;
    break;
  case Word::Pard:
    state.align = Align::Left;
    state.in_table = false;
    break;
  case Word::Trowd:
  case Word::Intbl:
    state.in_table = true;
    break;
  case Word::Cell:
    rtf::flush_run(state);
    rtf::end_cell(state);
    break;
  case Word::Row:
    rtf::flush_run(state);
    if (!state.pending_runs.empty() || !state.cell_blocks.empty())
      rtf::end_cell(state);
    rtf::end_row(state);
    break;
  case Word::Pict:
    rtf::flush_run(state);
    if (state.group.picture_stand_in || state.group.destination == Destination::Dropped)
      break;
    state.group.destination = Destination::Picture;
    state.picture = rtf::Picture{};
    break;
  case Word::Pngblip:
  case Word::Jpegblip:
  case Word::Emfblip:
  case Word::Picwgoal:
  case Word::Pichgoal:
    picture_word(state, word, token);
    break;
  case Word::Skipped:
  case Word::Nonshppict:
    skip_destination(state, word == Word::Nonshppict);
    break;
  case Word::Footnote:
    start_note(state);
    break;
  case Word::Ftnalt:
    if (state.group.destination == Destination::Note)
      state.note_endnote = true;
    break;
  case Word::Chftn:
    if (state.group.destination == Destination::Text) {
      rtf::flush_run(state);
      state.auto_mark = state.group.format;
    }
    break;
  case Word::Title:
    if (state.group.destination == Destination::Skip) {
      rtf::flush_run(state);
      state.group.destination = Destination::Title;
    }
    break;
  case Word::Colortbl:
    rtf::flush_run(state);
    state.group.destination = Destination::ColorTable;
    break;
  case Word::Red:
    color_component(state, state.color_entry.red, token);
    break;
  case Word::Green:
    color_component(state, state.color_entry.green, token);
    break;
  case Word::Blue:
    color_component(state, state.color_entry.blue, token);
    break;
  }
}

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
  if (bytes.size() < kSignature.size() ||
      !std::equal(kSignature.begin(), kSignature.end(), bytes.begin()))
    return vemra::unexpected(RenderError::unreadable(std::string(kNotRtf)));

  State state;
  state.input = bytes;
  state.max_picture_bytes = options.max_picture_bytes;
  formats::RtfGroupStack<rtf::GroupState> groups(kRtfMaxGroupDepth);
  constexpr formats::RtfLexerOptions kLexerOptions{.plus_sign_hex = false};
  formats::RtfLexer lexer(bytes, kLexerOptions);
  // Whether the last token opened a group (a `\*` then marks the group), and whether it was a
  // `\*` inside a group (the control word after it is then ignored).
  bool group_start = false;
  bool ignore_word = false;
  for (RtfToken token = lexer.next(); token.kind != RtfTokenKind::End && !state.budget_spent;
       token = lexer.next()) {
    const bool opens_group = std::exchange(group_start, false);
    const bool ignored = std::exchange(ignore_word, false);
    switch (token.kind) {
    case RtfTokenKind::GroupStart:
      group_start = true;
      rtf::flush_run(state);
      if (groups.depth() >= kRtfMaxGroupDepth)
        return vemra::unexpected(RenderError::unreadable(std::string(kTooDeep)));
      groups.push(state.group);
      // `\*` marks only the group it opens: a note in a child of a skipped group is skipped.
      state.group.ignorable_in_text = false;
      ++state.depth;
      state.pending_skip = 0;
      break;
    case RtfTokenKind::GroupEnd:
      rtf::flush_run(state);
      if (state.group.destination == Destination::Picture)
        rtf::finish_picture(state);
      if (state.note_depth != 0 && state.depth == state.note_depth)
        rtf::finish_note(state);
      if (state.depth > 0)
        --state.depth;
      if (auto saved = groups.pop())
        state.group = *saved;
      state.decoder.refresh(state.group.font);
      state.pending_skip = 0;
      break;
    case RtfTokenKind::ControlWord:
      if (!ignored)
        control_word(state, token);
      break;
    case RtfTokenKind::ControlSymbol:
      ignore_word = control_symbol(state, token.symbol, opens_group);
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
  if (!state.pending_runs.empty())
    rtf::end_paragraph(state);
  if (!state.row_cells.empty()) {
    state.table_rows.push_back(std::move(state.row_cells));
    state.row_cells.clear();
  }
  state.in_table = false;
  rtf::put_table(state);
  if (state.note_depth != 0)
    rtf::finish_note(state); // a note the file ends in
  rtf::put_notes(state);

  Document document;
  document.content = std::move(state.output);
  if (std::string title = trimmed(state.title_text); !title.empty())
    document.title = std::move(title);
  if (state.budget_spent || state.over_picture_total)
    document.notes.emplace_back(kRtfLongDocumentNote);
  return document;
}

} // namespace vemra::render
