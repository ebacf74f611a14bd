// RTF text: destinations, fallback skipping after \u, code pages, hidden groups.
#include "extract/rtf_text.h"

#include <array>
#include <string_view>

#include "base/deadline.h"
#include "base/utf8.h"
#include "formats/byte_reader.h"
#include "formats/code_pages.h"
#include "formats/rtf_lexer.h"
#include "formats/text_decoding.h"

namespace vemra::extract {

namespace {

using formats::RtfToken;
using formats::RtfTokenKind;

enum class Destination { Body, Title, Hidden };

// Destinations whose text is no document text.
constexpr std::array<std::string_view, 29> kSkippedDestinations = {"fonttbl",
                                                                   "colortbl",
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

constexpr std::uint16_t kDefaultCodePage = 1252;

struct GroupState {
  std::uint64_t uc = 1;
  Destination destination = Destination::Body;
};

class RtfText {
public:
  explicit RtfText(std::size_t max_chars) : body_(max_chars) {}

  DocText read(FileBytes content);

private:
  void flush();
  void emit(std::string_view text);
  void plain(std::span<const std::uint8_t> bytes);
  void control_word(const RtfToken& token);

  TextSink body_;
  std::string title_;
  std::string pending_;
  formats::Encoding encoding_ = formats::extraction_code_page_encoding(kDefaultCodePage);
  GroupState state_;
  std::uint64_t skip_ = 0;
  formats::RtfGroupStack<GroupState> groups_{kRtfMaxSavedGroups};
};

void RtfText::flush() {
  if (pending_.empty())
    return;
  if (state_.destination == Destination::Title) {
    title_ += formats::decode(encoding_, formats::as_bytes(pending_));
  } else if (state_.destination == Destination::Body && !body_.done()) {
    body_.append(formats::decode(encoding_, formats::as_bytes(pending_)));
  }
  pending_.clear();
}

void RtfText::emit(std::string_view text) {
  flush();
  if (state_.destination == Destination::Title) {
    title_ += text;
  } else if (state_.destination == Destination::Body) {
    body_.append(text);
  }
}

void RtfText::plain(std::span<const std::uint8_t> bytes) {
  std::size_t dropped = skip_ < bytes.size() ? static_cast<std::size_t>(skip_) : bytes.size();
  skip_ -= dropped;
  pending_.append(reinterpret_cast<const char*>(bytes.data()) + dropped, bytes.size() - dropped);
}

void RtfText::control_word(const RtfToken& token) {
  std::string_view word = token.word;
  if (word == "u") {
    std::uint32_t code = static_cast<std::uint32_t>(token.parameter.value_or(0));
    if (token.parameter.value_or(0) < 0)
      code += 65536;
    char32_t c = vemra::is_scalar_value(code) ? char32_t{code} : U'\uFFFD';
    std::string utf8;
    vemra::append_utf8(utf8, c);
    emit(utf8);
    skip_ = state_.uc;
    return;
  }
  if (word == "uc") {
    std::int64_t value = token.parameter.value_or(1);
    state_.uc = value < 1 ? 0 : static_cast<std::uint64_t>(value);
    return;
  }
  if (word == "bin") {
    flush(); // the lexer has passed over the data
    return;
  }
  for (const Symbol& symbol : kSymbols) {
    if (word == symbol.word) {
      emit(symbol.text);
      return;
    }
  }
  if (word == "info") {
    flush();
    state_.destination = Destination::Hidden;
    return;
  }
  if (word == "title") {
    if (state_.destination == Destination::Hidden) {
      pending_.clear();
      state_.destination = Destination::Title;
    }
    return;
  }
  if (word == "ansicpg") {
    flush();
    auto page = token.parameter ? static_cast<std::uint16_t>(*token.parameter) : kDefaultCodePage;
    encoding_ = formats::extraction_code_page_encoding(page);
    return;
  }
  for (std::string_view skipped : kSkippedDestinations) {
    if (word == skipped) {
      flush();
      state_.destination = Destination::Hidden;
      return;
    }
  }
}

DocText RtfText::read(FileBytes content) {
  formats::RtfLexer lexer(content);
  DeadlinePoll deadline;
  for (;;) {
    if (deadline.passed())
      break;
    RtfToken token = lexer.next();
    switch (token.kind) {
    case RtfTokenKind::GroupStart:
      flush();
      groups_.push(state_);
      skip_ = 0;
      continue;
    case RtfTokenKind::GroupEnd:
      flush();
      if (auto saved = groups_.pop())
        state_ = *saved;
      skip_ = 0;
      continue;
    case RtfTokenKind::Text:
      plain(token.text);
      continue;
    case RtfTokenKind::HexByte:
      plain({&token.byte, 1});
      continue;
    case RtfTokenKind::ControlSymbol:
      switch (token.symbol) {
      case '\\':
      case '{':
      case '}':
        flush();
        pending_.push_back(static_cast<char>(token.symbol));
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
        state_.destination = Destination::Hidden;
        break;
      default:
        break;
      }
      continue;
    case RtfTokenKind::ControlWord:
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
