// RTF text: destinations, fallback skipping after \u, fonts and their code pages, hidden groups.
#include "extract/rtf_text.h"

#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "base/deadline.h"
#include "base/utf8.h"
#include "formats/byte_reader.h"
#include "formats/code_pages.h"
#include "formats/rtf_lexer.h"
#include "formats/rtf_text_decoding.h"

namespace vemra::extract {

namespace {

using formats::RtfToken;
using formats::RtfTokenKind;

// Dropped is the ANSI copy of a \upr group: hidden, and no title either (its \ud copy has both).
enum class Destination { Body, Title, Hidden, Dropped };

// Destinations whose text is no document text; the font table, read for its fonts, has a word of
// its own.
constexpr std::array<std::string_view, 28> kSkippedDestinations = {"colortbl",
                                                                   "stylesheet",
                                                                   "listtable",
                                                                   "listoverridetable",
                                                                   "revtbl",
                                                                   "rsidtbl",
                                                                   "generator",
                                                                   "xmlnstbl",
                                                                   "pict",
                                                                   "object",
                                                                   "objdata",
                                                                   "themedata",
                                                                   "colorschememapping",
                                                                   "datastore",
                                                                   "latentstyles",
                                                                   "fldinst",
                                                                   "mmathPr",
                                                                   "pgdsctbl",
                                                                   "filetbl",
                                                                   "bkmkstart",
                                                                   "bkmkend",
                                                                   "protusertbl",
                                                                   "wgrffmtfilter",
                                                                   "nonshppict",
                                                                   "shpinst",
                                                                   "sp",
                                                                   "sn",
                                                                   "sv"};

struct Symbol {
  std::string_view word;
  std::string_view text;
};
// Control words that stand for characters.
constexpr Symbol kSymbols[] = {
    {"par", "\n"},           {"row", "\n"},           {"line", "\n"},       {"sect", "\n"},
    {"page", "\n"},          {"tab", "\t"},           {"cell", "\t"},       {"emdash", "\u2014"},
    {"endash", "\u2013"},    {"bullet", "\u2022"},    {"lquote", "\u2018"}, {"rquote", "\u2019"},
    {"ldblquote", "\u201C"}, {"rdblquote", "\u201D"}, {"emspace", " "},     {"enspace", " "},
    {"qmspace", " "},
};

// What the reader does with a control word.
enum class Word : std::uint8_t {
  Other, // formatting and everything else: nothing
  F,
  Fcharset,
  Cpg,
  Plain,
  Deff,
  U,
  Uc,
  Bin,
  Symbol,
  Info,
  Title,
  Ansicpg,
  Fonttbl,
  Upr,
  Ud,
  Skipped,
};

struct WordEntry {
  std::string_view word;
  Word kind = Word::Other;
  std::uint8_t symbol = 0; // the index in kSymbols of a Word::Symbol
};

// Every control word the reader acts on, found by one hash of the word: a real document has a
// control word every few bytes, nearly all of them formatting that a chain of comparisons would
// test against every name.
class WordTable {
public:
  WordTable() {
    constexpr std::pair<std::string_view, Word> kWords[] = {
        {"f", Word::F},
        {"fcharset", Word::Fcharset},
        {"cpg", Word::Cpg},
        {"plain", Word::Plain},
        {"deff", Word::Deff},
        {"u", Word::U},
        {"uc", Word::Uc},
        {"bin", Word::Bin},
        {"info", Word::Info},
        {"title", Word::Title},
        {"ansicpg", Word::Ansicpg},
        {"fonttbl", Word::Fonttbl},
        {"upr", Word::Upr},
        {"ud", Word::Ud},
    };
    for (const auto& [word, kind] : kWords)
      insert({word, kind});
    for (std::size_t i = 0; i < std::size(kSymbols); ++i)
      insert({kSymbols[i].word, Word::Symbol, static_cast<std::uint8_t>(i)});
    for (std::string_view word : kSkippedDestinations)
      insert({word, Word::Skipped});
  }

  const WordEntry& find(std::string_view word) const {
    for (std::size_t at = hash(word) & kMask;; at = (at + 1) & kMask) {
      const WordEntry& entry = slots_[at];
      if (entry.kind == Word::Other || entry.word == word)
        return entry;
    }
  }

private:
  static constexpr std::size_t kSlots = 256; // a power of two, several times the words
  static constexpr std::size_t kMask = kSlots - 1;

  static std::size_t hash(std::string_view word) {
    std::uint32_t h = 2166136261u; // FNV-1a
    for (char c : word)
      h = (h ^ static_cast<std::uint8_t>(c)) * 16777619u;
    return h;
  }
  void insert(WordEntry entry) {
    for (std::size_t at = hash(entry.word) & kMask;; at = (at + 1) & kMask) {
      if (slots_[at].kind == Word::Other) {
        slots_[at] = entry;
        return;
      }
    }
  }

  std::array<WordEntry, kSlots> slots_{};
};

const WordEntry& find_word(std::string_view word) {
  static const WordTable table;
  return table.find(word);
}

struct GroupState {
  std::uint64_t uc = 1;
  Destination destination = Destination::Body;
  bool font_table = false; // inside \fonttbl: \f words are its entries
  // Inside a \upr group: the destination its \ud copy is read into.
  std::optional<Destination> unicode_copy;
  formats::RtfFont font;
};

class RtfText {
public:
  explicit RtfText(std::size_t max_chars) : body_(max_chars) {}

  DocText read(FileBytes content);

private:
  void flush();
  void emit(std::string_view text);
  // Text already taken from the decoder, to the current destination.
  void put(std::string_view text);
  void plain(std::span<const std::uint8_t> bytes);
  // `opens_group`: the symbol is the first token of its group.
  void control_symbol(std::uint8_t symbol, bool opens_group);
  void control_word(const RtfToken& token);
  // Font words: the font table's entries and the font in force. True when the word was one.
  bool font_word(const RtfToken& token, Word kind);

  TextSink body_;
  std::string title_;
  formats::RtfTextDecoder decoder_{formats::extraction_code_page_encoding};
  GroupState state_;
  std::uint64_t skip_ = 0;
  formats::RtfGroupStack<GroupState> groups_{kRtfMaxSavedGroups};
  // The last token opened a group: a `\*` right after it marks the whole group as ignorable.
  bool group_start_ = false;
  // A `\*` inside a group: the control word after it is ignored, and only that word.
  bool ignore_word_ = false;
};

void RtfText::put(std::string_view text) {
  if (text.empty())
    return;
  if (state_.destination == Destination::Title) {
    title_ += text;
  } else if (state_.destination == Destination::Body) {
    body_.append(text);
  }
}

void RtfText::flush() {
  if (!decoder_.has_pending())
    return;
  if (state_.destination == Destination::Title ||
      (state_.destination == Destination::Body && !body_.done())) {
    put(decoder_.take(state_.font));
  } else {
    decoder_.clear();
  }
}

void RtfText::emit(std::string_view text) {
  flush();
  put(text);
}

void RtfText::plain(std::span<const std::uint8_t> bytes) {
  std::size_t dropped = skip_ < bytes.size() ? static_cast<std::size_t>(skip_) : bytes.size();
  skip_ -= dropped;
  decoder_.add(bytes.subspan(dropped));
}

void RtfText::control_symbol(std::uint8_t symbol, bool opens_group) {
  switch (symbol) {
  case '\\':
  case '{':
  case '}':
    // No flush: the byte may be the trail byte of a double-byte character.
    decoder_.add(symbol);
    break;
  case '_':
    emit("-");
    break;
  case '~':
    emit(" ");
    break;
  case '\n':
  case '\r':
    emit("\n");
    break;
  case '*':
    if (opens_group) {
      state_.destination = Destination::Hidden;
    } else {
      ignore_word_ = true;
    }
    break;
  default:
    break;
  }
}

bool RtfText::font_word(const RtfToken& token, Word kind) {
  if (state_.font_table) {
    switch (kind) {
    case Word::F:
      decoder_.font_table_entry(token.parameter);
      return true;
    case Word::Fcharset:
      decoder_.font_table_charset(token.parameter);
      return true;
    case Word::Cpg:
      decoder_.font_table_code_page(token.parameter);
      return true;
    default:
      return false;
    }
  }
  switch (kind) {
  case Word::F:
    if (token.parameter) {
      flush();
      state_.font = decoder_.font(*token.parameter);
    }
    return true;
  case Word::Plain:
    flush();
    state_.font = decoder_.default_font();
    return true;
  case Word::Deff:
    flush();
    state_.font = decoder_.set_default_font(token.parameter);
    return true;
  default:
    return false;
  }
}

void RtfText::control_word(const RtfToken& token) {
  const WordEntry& entry = find_word(token.word);
  if (entry.kind == Word::Other || font_word(token, entry.kind))
    return;
  switch (entry.kind) {
  case Word::U: {
    // The low 32 bits, raised by 65536 when negative (the signed 16-bit form).
    std::uint32_t code = static_cast<std::uint32_t>(token.parameter.value_or(0));
    if (token.parameter.value_or(0) < 0)
      code += 65536;
    const bool kept = state_.destination == Destination::Title ||
                      (state_.destination == Destination::Body && !body_.done());
    if (kept) {
      put(decoder_.unicode(code, state_.font));
    } else {
      decoder_.clear();
    }
    skip_ = state_.uc;
    return;
  }
  case Word::Uc: {
    std::int64_t value = token.parameter.value_or(1);
    state_.uc = value < 1 ? 0 : static_cast<std::uint64_t>(value);
    return;
  }
  case Word::Bin:
    flush(); // the lexer has passed over the data
    return;
  case Word::Symbol:
    emit(kSymbols[entry.symbol].text);
    return;
  case Word::Info:
    flush();
    state_.destination = Destination::Hidden;
    return;
  case Word::Title:
    if (state_.destination == Destination::Hidden) {
      decoder_.clear();
      state_.destination = Destination::Title;
    }
    return;
  case Word::Ansicpg:
    flush();
    decoder_.set_document_code_page(token.parameter);
    return;
  case Word::Fonttbl:
    flush();
    state_.destination = Destination::Hidden;
    state_.font_table = true;
    return;
  // A \upr group holds the same text twice: an ANSI copy for old readers, then the \ud copy.
  case Word::Upr:
    flush();
    state_.unicode_copy = state_.destination;
    state_.destination = Destination::Dropped;
    return;
  case Word::Ud:
    if (state_.unicode_copy) {
      flush();
      state_.destination = *state_.unicode_copy;
      state_.unicode_copy.reset();
    }
    return;
  case Word::Skipped:
    flush();
    state_.destination = Destination::Hidden;
    return;
  default:
    return; // font words outside their place: nothing
  }
}

DocText RtfText::read(FileBytes content) {
  formats::RtfLexer lexer(content);
  DeadlinePoll deadline;
  for (;;) {
    if (deadline.passed())
      break;
    RtfToken token = lexer.next();
    const bool group_start = std::exchange(group_start_, false);
    const bool ignore_word = std::exchange(ignore_word_, false);
    switch (token.kind) {
    case RtfTokenKind::GroupStart:
      flush();
      groups_.push(state_);
      skip_ = 0;
      group_start_ = true;
      continue;
    case RtfTokenKind::GroupEnd:
      flush();
      if (auto saved = groups_.pop())
        state_ = *saved;
      decoder_.refresh(state_.font);
      skip_ = 0;
      continue;
    case RtfTokenKind::Text:
      plain(token.text);
      continue;
    case RtfTokenKind::HexByte:
      plain({&token.byte, 1});
      continue;
    case RtfTokenKind::ControlSymbol:
      control_symbol(token.symbol, group_start);
      continue;
    case RtfTokenKind::ControlWord:
      if (!ignore_word)
        control_word(token);
      continue;
    case RtfTokenKind::End:
      break;
    }
    break;
  }
  flush();
  DocText result;
  result.text = body_.take();
  std::string_view title = vemra::trim_white_space(title_);
  if (!title.empty())
    result.title = std::string(title);
  return result;
}

} // namespace

DocText rtf_to_text(FileBytes content, std::size_t max_chars) {
  return RtfText(max_chars).read(content);
}

} // namespace vemra::extract
