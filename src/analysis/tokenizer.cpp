/*
 * Turns the JSON description of a tokenizer into a TokenizerParts and uses it to encode text.
 * Loading goes from_file, from_json, read_parts, then one reader per JSON section; a form that a
 * reader does not know is refused with an error instead of being approximated. Encoding cuts the
 * raw text at added tokens, sends each piece between them through the normaliser steps, the
 * optional word splitting and the Unigram model, and collects all ids in one list. That list is
 * then truncated and placed into the template. The parts change after loading only through
 * set_truncation, which must come before the encode calls it is meant to limit.
 */
#include "analysis/tokenizer.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <variant>

#include "analysis/precompiled_charsmap.h"
#include "analysis/unigram.h"

namespace vemra::analysis {

namespace {

using nlohmann::json;

// The real word list is about 17 MB; anything far beyond that is not one.
constexpr std::uintmax_t kMaxFileBytes = 64 * 1024 * 1024;

struct AddedToken {
  std::string content;
  std::uint32_t id = 0;
  bool lstrip = false; // white space before it is dropped
  bool rstrip = false; // white space after it is dropped
};

// A normaliser step: the character map, a literal replacement, or a run of at least `min_run` of
// one character replaced (the only pattern form the model kind's replacements use).
struct LiteralReplace {
  std::string pattern;
  std::string content;
};
struct RunReplace {
  char character = ' ';
  // A word list may ask for 0 here; replace_runs copes with that itself.
  std::size_t min_run = 2;
  std::string content;
};
using NormaliserStep = std::variant<PrecompiledCharsmap, LiteralReplace, RunReplace>;

// The defaults apply to every field the JSON leaves out.
struct Metaspace {
  enum class Prepend { Always, First, Never };
  std::string replacement = "\xE2\x96\x81"; // U+2581
  Prepend prepend = Prepend::Always;
  bool split = true;
};

// One item of the template for a single text: the text's own tokens, or fixed special ids.
struct TemplateItem {
  // When true, `ids` stays empty and encode puts the text's own ids here.
  bool is_text = false;
  std::vector<std::uint32_t> ids;
};

// Each character adds 6 bits, and a byte is taken from the top as soon as 8 are waiting. "TQ=="
// loses its padding, T (19) and Q (16) give the 12 bits 1232, and 1232 >> 4 is 77, the byte "M";
// the 4 bits left over are dropped. Bits already used are shifted upwards and masked off, so
// `bits` needs no clearing. Line breaks inside the text are refused like any other foreign
// character.
vemra::expected<std::string, std::string> decode_base64(std::string_view text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z')
      return c - 'A';
    if (c >= 'a' && c <= 'z')
      return c - 'a' + 26;
    if (c >= '0' && c <= '9')
      return c - '0' + 52;
    if (c == '+')
      return 62;
    if (c == '/')
      return 63;
    return -1;
  };
  while (!text.empty() && text.back() == '=')
    text.remove_suffix(1);
  std::string out;
  out.reserve(text.size() * 3 / 4);
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    const int v = value(c);
    if (v < 0)
      return vemra::unexpected(std::string("the character map is not base64"));
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return out;
}

// ASCII white space only: a wider Unicode space next to an added token stays in the text.
bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Throws on a value that is no number or does not fit 32 bits; read_parts lets this pass, and
// from_json turns it into an error.
std::uint32_t token_id(const json& value) {
  const auto id = value.get<std::int64_t>();
  if (id < 0 || id > std::numeric_limits<std::uint32_t>::max())
    throw std::out_of_range("a token id is out of range");
  return static_cast<std::uint32_t>(id);
}

} // namespace

// Declared in the header, so it must stay outside the unnamed namespace to be the same type that
// Tokenizer points to.
struct TokenizerParts {
  std::vector<AddedToken> added;
  std::vector<NormaliserStep> normaliser;
  std::optional<Metaspace> metaspace;
  std::optional<Unigram> model;
  std::vector<TemplateItem> single;
  std::size_t special_count = 0; // fixed ids the template adds
  // The largest value stands for "no truncation", and encode tests for exactly that.
  std::size_t max_length = std::numeric_limits<std::size_t>::max();
};

namespace {

// Appends to `steps` in the order in which they must run. A nested sequence is flattened by
// recursion, so normalise sees one plain list. A missing or null node adds nothing, and neither
// does a character map that is null or empty.
vemra::expected<void, std::string> read_normaliser(const json& node,
                                                   std::vector<NormaliserStep>& steps) {
  if (node.is_null())
    return {};
  const std::string type = node.at("type").get<std::string>();
  if (type == "Sequence") {
    for (const json& step : node.at("normalizers")) {
      if (auto read = read_normaliser(step, steps); !read)
        return read;
    }
    return {};
  }
  if (type == "Precompiled") {
    const json& map = node.at("precompiled_charsmap");
    if (map.is_null())
      return {};
    auto blob = decode_base64(map.get<std::string>());
    if (!blob)
      return vemra::unexpected(blob.error());
    if (blob->empty())
      return {};
    auto parsed = PrecompiledCharsmap::parse(*blob);
    if (!parsed)
      return vemra::unexpected(parsed.error());
    steps.emplace_back(std::move(*parsed));
    return {};
  }
  if (type == "Replace") {
    const json& pattern = node.at("pattern");
    std::string content = node.at("content").get<std::string>();
    if (pattern.contains("String")) {
      std::string literal = pattern.at("String").get<std::string>();
      // An empty pattern would be found again at the same place without end in replace_all.
      if (literal.empty())
        return vemra::unexpected(std::string("the word list replaces an empty text"));
      steps.emplace_back(LiteralReplace{std::move(literal), std::move(content)});
      return {};
    }
    // Only "<c>{n,}" (a run of one character) is understood among patterns.
    const std::string regex = pattern.at("Regex").get<std::string>();
    // The shortest form has five bytes, such as "a{2,}", where the digits start at index 2 and are
    // size - 4 = 1 long. The first byte must be ASCII because a run is compared byte by byte. At
    // most three digits are accepted, so std::stoul cannot overflow.
    if (regex.size() >= 5 && static_cast<unsigned char>(regex[0]) < 0x80 && regex[1] == '{' &&
        regex.ends_with(",}")) {
      const std::string digits = regex.substr(2, regex.size() - 4);
      if (!digits.empty() && digits.size() < 4 &&
          digits.find_first_not_of("0123456789") == std::string::npos) {
        steps.emplace_back(
            RunReplace{regex[0], static_cast<std::size_t>(std::stoul(digits)), std::move(content)});
        return {};
      }
    }
    return vemra::unexpected("the word list uses a replacement Vemra does not know (" + regex +
                             ")");
  }
  return vemra::unexpected("the word list uses a normaliser Vemra does not know (" + type + ")");
}

vemra::expected<std::optional<Metaspace>, std::string> read_pre_tokenizer(const json& node) {
  if (node.is_null())
    return std::optional<Metaspace>();
  const std::string type = node.at("type").get<std::string>();
  if (type != "Metaspace")
    return vemra::unexpected("the word list uses a pre-tokeniser Vemra does not know (" + type +
                             ")");
  Metaspace m;
  if (node.contains("replacement"))
    m.replacement = node.at("replacement").get<std::string>();
  if (m.replacement.empty())
    return vemra::unexpected(std::string("the word list's word marker is empty"));
  // When both fields are present, "prepend_scheme" decides and "add_prefix_space" is not looked
  // at.
  if (node.contains("prepend_scheme")) {
    const std::string scheme = node.at("prepend_scheme").get<std::string>();
    if (scheme == "always")
      m.prepend = Metaspace::Prepend::Always;
    else if (scheme == "first")
      m.prepend = Metaspace::Prepend::First;
    else if (scheme == "never")
      m.prepend = Metaspace::Prepend::Never;
    else
      return vemra::unexpected("the word list uses a prefix rule Vemra does not know (" + scheme +
                               ")");
  } else if (node.contains("add_prefix_space") && !node.at("add_prefix_space").get<bool>()) {
    m.prepend = Metaspace::Prepend::Never;
  }
  if (node.contains("split"))
    m.split = node.at("split").get<bool>();
  return std::optional<Metaspace>(std::move(m));
}

// Fills `single` and keeps `special_count` equal to the number of fixed ids in it; truncation
// subtracts that count, so the two must change together. Without a post-processor the template is
// the text alone.
vemra::expected<void, std::string> read_post_processor(const json& node, TokenizerParts& parts) {
  if (node.is_null()) {
    parts.single = {TemplateItem{true, {}}};
    return {};
  }
  const std::string type = node.at("type").get<std::string>();
  if (type == "TemplateProcessing") {
    const json& specials = node.at("special_tokens");
    for (const json& item : node.at("single")) {
      if (item.contains("Sequence")) {
        parts.single.push_back(TemplateItem{true, {}});
        continue;
      }
      const std::string name = item.at("SpecialToken").at("id").get<std::string>();
      if (!specials.contains(name))
        return vemra::unexpected("the word list's template names an unknown token (" + name + ")");
      TemplateItem special;
      for (const json& id : specials.at(name).at("ids"))
        special.ids.push_back(token_id(id));
      parts.special_count += special.ids.size();
      parts.single.push_back(std::move(special));
    }
    return {};
  }
  if (type == "RobertaProcessing" || type == "BertProcessing") {
    // Each of the two fields is a pair whose second element is the id.
    const std::uint32_t cls = token_id(node.at("cls").at(1));
    const std::uint32_t sep = token_id(node.at("sep").at(1));
    parts.single = {TemplateItem{false, {cls}}, TemplateItem{true, {}}, TemplateItem{false, {sep}}};
    parts.special_count = 2;
    return {};
  }
  return vemra::unexpected("the word list uses a post-processor Vemra does not know (" + type +
                           ")");
}

// A piece's position in "vocab" becomes its token id, so no entry may be skipped or reordered
// here, not even an empty one.
vemra::expected<Unigram, std::string> read_model(const json& node) {
  const std::string type = node.at("type").get<std::string>();
  if (type != "Unigram")
    return vemra::unexpected("the word list's model is not Unigram (" + type + ")");
  std::vector<UnigramPiece> pieces;
  const json& vocab = node.at("vocab");
  pieces.reserve(vocab.size());
  for (const json& entry : vocab)
    pieces.push_back(UnigramPiece{entry.at(0).get<std::string>(), entry.at(1).get<double>()});
  std::optional<std::uint32_t> unk;
  if (node.contains("unk_id") && !node.at("unk_id").is_null())
    unk = token_id(node.at("unk_id"));
  return Unigram::make(std::move(pieces), unk);
}

// The first reader that fails ends the load and the half-filled parts are discarded. Only "model"
// is required: the other sections may be absent, and an absent one is passed on as null.
vemra::expected<std::unique_ptr<TokenizerParts>, std::string> read_parts(const json& root) {
  auto parts = std::make_unique<TokenizerParts>();
  if (root.contains("added_tokens")) {
    for (const json& token : root.at("added_tokens")) {
      AddedToken added{token.at("content").get<std::string>(), token_id(token.at("id"))};
      if (token.contains("lstrip"))
        added.lstrip = token.at("lstrip").get<bool>();
      if (token.contains("rstrip"))
        added.rstrip = token.at("rstrip").get<bool>();
      // An empty token would match at every position in encode and never move it forward.
      if (!added.content.empty())
        parts->added.push_back(std::move(added));
    }
  }
  if (auto n = read_normaliser(root.value("normalizer", json()), parts->normaliser); !n)
    return vemra::unexpected(n.error());
  auto pre = read_pre_tokenizer(root.value("pre_tokenizer", json()));
  if (!pre)
    return vemra::unexpected(pre.error());
  parts->metaspace = std::move(*pre);
  if (auto post = read_post_processor(root.value("post_processor", json()), *parts); !post)
    return vemra::unexpected(post.error());
  auto model = read_model(root.at("model"));
  if (!model)
    return vemra::unexpected(model.error());
  parts->model = std::move(*model);
  return parts;
}

// Searching resumes behind the replaced text and the replacement itself is not searched again:
// with "aa" replaced by "a", "aaaa" becomes "aa", not "a".
std::string replace_all(std::string_view text, const LiteralReplace& r) {
  std::string out;
  std::size_t at = 0;
  for (;;) {
    const std::size_t found = text.find(r.pattern, at);
    if (found == std::string_view::npos)
      break;
    out.append(text.substr(at, found - at));
    out += r.content;
    at = found + r.pattern.size();
  }
  out.append(text.substr(at));
  return out;
}

std::string replace_runs(std::string_view text, const RunReplace& r) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = at;
    while (end < text.size() && text[end] == r.character)
      ++end;
    // A whole run gives one replacement: with a minimum of 2, "a   b" becomes "a", one
    // replacement, "b", while the single space in "a b" is copied. The `end > at` test matters for
    // a minimum of 0, where an empty run would otherwise insert text and leave `at` standing
    // still.
    if (end - at >= r.min_run && end > at) {
      out += r.content;
      at = end;
    } else if (end > at) {
      out.append(text.substr(at, end - at));
      at = end;
    } else {
      out += text[at++];
    }
  }
  return out;
}

// Each step works on the result of the one before, so their order changes the outcome.
std::string normalise(const std::vector<NormaliserStep>& steps, std::string text) {
  for (const NormaliserStep& step : steps) {
    if (const auto* map = std::get_if<PrecompiledCharsmap>(&step))
      text = map->normalize(text);
    else if (const auto* literal = std::get_if<LiteralReplace>(&step))
      text = replace_all(text, *literal);
    else
      text = replace_runs(text, std::get<RunReplace>(step));
  }
  return text;
}

// The words of one normalised piece of text: spaces become the marker, the marker goes in front
// when the rule asks, and each word starts at a marker.
std::vector<std::string> metaspace_words(const Metaspace& m, std::string_view text, bool first) {
  std::string marked;
  for (char c : text) {
    if (c == ' ')
      marked += m.replacement;
    else
      marked += c;
  }
  const bool prepend =
      m.prepend == Metaspace::Prepend::Always || (m.prepend == Metaspace::Prepend::First && first);
  // Text that already begins with the marker, for instance because it began with a space, does not
  // get a second one.
  if (prepend && !marked.starts_with(m.replacement))
    marked.insert(0, m.replacement);
  if (!m.split)
    return {marked};
  std::vector<std::string> words;
  std::size_t start = 0;
  for (std::size_t at = m.replacement.size(); at < marked.size();) {
    // A marker closes the word before it and opens the next. With the marker written as "_", "a
    // b" is by now "_a__b" and gives "_a", "_" and "_b": a doubled space leaves a word that is
    // only a marker.
    if (marked.compare(at, m.replacement.size(), m.replacement) == 0) {
      if (at > start)
        words.push_back(marked.substr(start, at - start));
      start = at;
      at += m.replacement.size();
    } else {
      ++at;
    }
  }
  if (start < marked.size())
    words.push_back(marked.substr(start));
  return words;
}

} // namespace

// The destructor and the moves are defined here because std::unique_ptr needs the complete
// TokenizerParts to delete it. A moved-from tokenizer has no parts left, so it may only be
// assigned to or destroyed.
Tokenizer::Tokenizer(std::unique_ptr<TokenizerParts> parts) : parts_(std::move(parts)) {}
Tokenizer::Tokenizer(Tokenizer&&) noexcept = default;
Tokenizer& Tokenizer::operator=(Tokenizer&&) noexcept = default;
Tokenizer::~Tokenizer() = default;

// Parsing itself reports failure by a discarded value, but the readers use at() and get(), which
// throw on a missing key or a wrong type. The catch turns these into the error result, so the
// readers need no checks of their own for them.
vemra::expected<Tokenizer, std::string> Tokenizer::from_json(std::string_view text) {
  json root = json::parse(text, nullptr, false);
  if (root.is_discarded() || !root.is_object())
    return vemra::unexpected(std::string("the word list is not a JSON object"));
  try {
    auto parts = read_parts(root);
    if (!parts)
      return vemra::unexpected(parts.error());
    return Tokenizer(std::move(*parts));
  } catch (const std::exception& e) {
    return vemra::unexpected("the word list is not in the expected form (" + std::string(e.what()) +
                             ")");
  }
}

vemra::expected<Tokenizer, std::string> Tokenizer::from_file(const std::filesystem::path& path) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec)
    return vemra::unexpected(path.string() + ": " + ec.message());
  // The size is checked before reading, as the whole file is then held in memory.
  if (size > kMaxFileBytes)
    return vemra::unexpected(std::string("the word list is too large"));
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return vemra::unexpected(path.string() + ": the file could not be opened");
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad())
    return vemra::unexpected(path.string() + ": the file could not be read");
  return from_json(bytes.str());
}

vemra::expected<void, std::string> Tokenizer::set_truncation(std::size_t max_length) {
  // Guards the subtraction in encode, which would wrap around if the limit were below the special
  // count. A limit equal to the count is accepted and leaves no room for text.
  if (parts_->special_count > max_length)
    return vemra::unexpected("truncation error: the special tokens alone are longer than " +
                             std::to_string(max_length) + " tokens");
  parts_->max_length = max_length;
  return {};
}

vemra::expected<Encoding, std::string> Tokenizer::encode(std::string_view text) const {
  const TokenizerParts& p = *parts_;
  std::vector<std::uint32_t> content;
  std::size_t piece_index = 0;
  auto encode_piece = [&](std::string_view piece) -> vemra::expected<void, std::string> {
    // Empty pieces are counted too: when the text starts with an added token, the empty piece
    // before it is the first, and the words after the token do not count as first.
    const bool first = piece_index++ == 0;
    std::string normal = normalise(p.normaliser, std::string(piece));
    // Leaving here keeps an empty piece from turning into a lone marker.
    if (normal.empty())
      return {};
    std::vector<std::string> words;
    if (p.metaspace)
      words = metaspace_words(*p.metaspace, normal, first);
    else
      words.push_back(std::move(normal));
    for (const std::string& word : words) {
      if (auto encoded = p.model->encode_word(word, content); !encoded)
        return encoded;
    }
    return {};
  };

  // Added tokens are found in the raw text first; the text between them is encoded piece by piece.
  std::size_t piece_start = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const AddedToken* match = nullptr;
    for (const AddedToken& token : p.added) {
      // The earliest position wins, then the longest token there; of equally long ones the first
      // in the list stays. Matching looks at bytes only, so a token is also found inside a word.
      if (text.compare(at, token.content.size(), token.content) == 0 &&
          (match == nullptr || token.content.size() > match->content.size()))
        match = &token;
    }
    if (match == nullptr) {
      ++at;
      continue;
    }
    std::size_t piece_end = at;
    if (match->lstrip) {
      // Stops at `piece_start`, so the trimming cannot reach back into the token matched before.
      while (piece_end > piece_start && is_space(text[piece_end - 1]))
        --piece_end;
    }
    if (auto encoded = encode_piece(text.substr(piece_start, piece_end - piece_start)); !encoded)
      return vemra::unexpected(encoded.error());
    // Added ids share the list with the text's ids, so they keep their place in the order and can
    // be cut off by truncation.
    content.push_back(match->id);
    at += match->content.size();
    if (match->rstrip) {
      while (at < text.size() && is_space(text[at]))
        ++at;
    }
    piece_start = at;
  }
  // The rest after the last added token, or the whole text if none was found.
  if (auto encoded = encode_piece(text.substr(piece_start)); !encoded)
    return vemra::unexpected(encoded.error());

  // With a limit of 8 and two special ids, the list is cut to its first 6. Cutting before the
  // template is applied keeps the closing special ids in place.
  if (p.max_length != std::numeric_limits<std::size_t>::max() &&
      content.size() + p.special_count > p.max_length)
    content.resize(p.max_length - p.special_count);
  Encoding encoding;
  for (const TemplateItem& item : p.single) {
    const auto& ids = item.is_text ? content : item.ids;
    encoding.ids.insert(encoding.ids.end(), ids.begin(), ids.end());
  }
  encoding.attention_mask.assign(encoding.ids.size(), 1);
  return encoding;
}

} // namespace vemra::analysis
