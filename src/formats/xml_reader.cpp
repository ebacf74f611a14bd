// The XML pull tokenizer (see xml_reader.h). Every token is parsed in one pass over the window of
// buffered bytes; when a token runs past the window's end, more bytes are read (keeping the token)
// and the token is parsed again from its start, so a chunk boundary never changes an event.
#include "formats/xml_reader.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/utf8.h"

namespace vemra::formats {

namespace {

// A reference name longer than this is malformed (the longest real ones are "#x10FFFF").
constexpr std::size_t kMaxReferenceBytes = 64;

// These four bytes are the whitespace that separates the parts of a tag. Other bytes, a no-break
// space included, count as part of a name.
constexpr bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Bytes that end a tag or attribute name, as a table: names are the hot loop of tokenizing.
constexpr auto kEndsName = [] {
  std::array<bool, 256> t{};
  // The loop variable is unsigned because it indexes the table; a plain char may be negative.
  for (unsigned char c : std::string_view(" \t\n\r/><=\"'"))
    t[c] = true;
  return t;
}();
constexpr bool ends_name(char c) {
  return kEndsName[static_cast<unsigned char>(c)];
}

// Bytes from 0x80 up are accepted undecoded, so a non-ASCII name passes the scan whole. Whether a
// name means anything is left to resolve_xml_entity.
constexpr bool is_reference_char(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '#' ||
         c == '_' || c == ':' || c == '.' || c == '-' || u >= 0x80;
}

// The end of a piece of at most `max` bytes from `start`, moved back to a UTF-8 boundary.
std::size_t piece_end(const char* data, std::size_t start, std::size_t max) {
  // The byte at start + max is read, so callers must have more than max bytes from start in the
  // window. Bytes of the form 10xxxxxx continue a character: with max 4 and "abc" followed by a
  // two-byte character, end steps back from 4 to 3 and the character goes whole into the next
  // piece.
  std::size_t end = start + max;
  while (end > start && (static_cast<unsigned char>(data[end]) & 0xC0) == 0x80)
    --end;
  // Input made of continuation bytes alone has no boundary to find. It is cut at max anyway, since
  // an empty piece would leave pos_ where it is and next() would return it forever.
  return end == start ? start + max : end;
}

} // namespace

// With eof_ set from the start, fill returns at once, so the whole document is the one window and
// buffer_ stays empty.
XmlReader::XmlReader(std::string_view document, XmlOptions options)
    : options_(options), data_(document.data()), size_(document.size()), eof_(true) {}

XmlReader::XmlReader(ByteSource& source, XmlOptions options) : source_(&source), options_(options) {
  // A chunk size of zero would make fill ask for nothing and take that for the end of the input.
  options_.chunk_bytes = std::max<std::size_t>(options_.chunk_bytes, 16);
  buffer_.resize(options_.chunk_bytes);
  data_ = buffer_.data();
}

// Reads more bytes behind the token at pos_. The window may move or be reallocated, so pointers,
// indexes and views taken before a call are stale; only distances from pos_ survive. True means
// that bytes were added, even if the source failed after them: those are parsed first, and the
// next call returns false.
bool XmlReader::fill(std::size_t at_least) {
  if (!source_ || eof_)
    return false;
  // Keep the token that starts at pos_ and drop what is behind it.
  if (pos_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + pos_, size_ - pos_);
    size_ -= pos_;
    base_ += pos_;
    pos_ = 0;
  }
  // Room for the longest token or text piece allowed, and a chunk beyond it.
  const std::size_t most =
      std::max(options_.max_tag_bytes, options_.max_text_bytes) + 2 * options_.chunk_bytes;
  // With the default options the buffer stops growing at 16 MiB + 128 KiB. An ordinary call asks
  // for 64 KiB, and a caller that holds a 1 MiB token asks for another 1 MiB.
  const std::size_t want = std::min(std::max(at_least, options_.chunk_bytes), most - size_);
  if (want == 0) {
    eof_ = true; // cannot happen within the limits above; never spin on a full buffer
    return false;
  }
  // Growing to at least twice the size keeps the copying of a long token's bytes in proportion to
  // its length.
  if (buffer_.size() - size_ < want)
    buffer_.resize(std::min(most, std::max(buffer_.size() * 2, size_ + want)));
  // The resize may have moved the storage, so the window pointer must be set again before anyone
  // reads through it.
  data_ = buffer_.data();
  // A source may hand out less than asked; read until the request is met so that a token is
  // parsed again only a few times however small the pieces are.
  const std::size_t before = size_;
  while (size_ - before < want) {
    auto got = source_->read(std::span<std::uint8_t>(
        reinterpret_cast<std::uint8_t*>(buffer_.data() + size_), want - (size_ - before)));
    if (!got) {
      source_failed_ = true;
      eof_ = true;
      break;
    }
    if (*got == 0) {
      eof_ = true;
      break;
    }
    size_ += *got;
  }
  return size_ > before;
}

// Makes at least n bytes available from pos_. After false, the fewer bytes that remain are still
// in the window and can be examined.
bool XmlReader::need(std::size_t n) {
  while (size_ - pos_ < n) {
    if (!fill())
      return false;
  }
  return true;
}

XmlReader::Step XmlReader::fail(std::string message) {
  // Once the source has failed, a token that looks cut off is a result of that failure, so the
  // read error replaces whatever the parser concluded.
  if (source_failed_)
    message = "the data could not be read";
  // base_ counts the bytes that fill has dropped, so the sum is a position in the document and not
  // in the buffer.
  error_ = XmlError{std::move(message), base_ + pos_};
  event_ = XmlEvent{};
  event_.kind = XmlEventKind::Error;
  finished_ = true;
  return Step::Event;
}

// For a token that reached the window's end. Again means that the caller must start over from pos_
// with fresh indexes; Event means that the Error event is already set.
XmlReader::Step XmlReader::more(std::string_view inside) {
  if (size_ - pos_ > options_.max_tag_bytes)
    return fail("markup is too long");
  // Doubling what is asked for keeps a long token from being parsed again once per chunk.
  if (fill(size_ - pos_))
    return Step::Again;
  return fail(std::string("the document ends inside ") + std::string(inside));
}

const XmlEvent& XmlReader::next() {
  if (finished_)
    return event_;
  attributes_.clear();
  event_ = XmlEvent{};
  if (!started_) {
    started_ = true;
    // The result is ignored because a document may be shorter than three bytes; head then holds
    // what there is.
    need(3);
    const std::string_view head(data_ + pos_, std::min<std::size_t>(size_ - pos_, 3));
    if (head.starts_with("\xEF\xBB\xBF")) {
      pos_ += 3;
    } else if (head.starts_with("\xFF\xFE") || head.starts_with("\xFE\xFF")) {
      fail("the document is not UTF-8");
      return event_;
    }
  }
  while (true) {
    Step step;
    // Unfinished skips and CDATA sections come before the end-of-input test, so that a document
    // that stops inside one ends in an error and not in EndOfDocument.
    if (skipping_ != Skip::None) {
      step = skip();
    } else if (in_cdata_) {
      step = cdata();
    } else if (pos_ >= size_ && !fill()) {
      finish();
      return event_;
    } else if (data_[pos_] == '<') {
      step = markup();
    } else if (data_[pos_] == '&') {
      step = reference();
    } else {
      step = text();
    }
    if (step == Step::Event)
      return event_;
  }
}

void XmlReader::finish() {
  if (source_failed_) {
    fail("the data could not be read");
  } else if (!open_ends_.empty()) {
    // Reached only between tokens, so the elements still open are all that can be incomplete here.
    fail("the document ends before its elements are closed");
  } else {
    event_.kind = XmlEventKind::EndOfDocument;
    finished_ = true;
  }
}

XmlReader::Step XmlReader::text() {
  std::size_t scanned = 0; // bytes after pos_ known to hold no terminator
  while (true) {
    const char* from = data_ + pos_ + scanned;
    const std::size_t window = size_ - pos_ - scanned;
    const char* lt = static_cast<const char*>(std::memchr(from, '<', window));
    const std::size_t to_lt = lt ? static_cast<std::size_t>(lt - from) : window;
    // The search for '&' stops at the '<', so the nearer of the two ends the text.
    const char* amp = static_cast<const char*>(std::memchr(from, '&', to_lt));
    const std::size_t length = scanned + (amp ? static_cast<std::size_t>(amp - from) : to_lt);
    const bool ended = lt || amp || eof_;
    // Tested before the terminator, so the pieces are the same however the chunks fall: with a
    // limit of 4, "abcdef<" gives "abcd" and then "ef". Text of exactly the limit waits for one
    // more byte, which piece_end needs to read.
    if (length > options_.max_text_bytes) {
      const std::size_t end = piece_end(data_, pos_, options_.max_text_bytes);
      event_.kind = XmlEventKind::Text;
      event_.text = std::string_view(data_ + pos_, end - pos_);
      pos_ = end;
      return Step::Event;
    }
    if (ended) {
      event_.kind = XmlEventKind::Text;
      event_.text = std::string_view(data_ + pos_, length);
      pos_ += length;
      return Step::Event;
    }
    // The count is relative to pos_ and so stays right when fill moves the window. The next round
    // searches only the new bytes.
    scanned = length;
    // A plain end of input needs no handling here: fill has set eof_, and the next round delivers
    // the text as ended.
    if (!fill(length) && source_failed_)
      return fail("the data could not be read");
  }
}

XmlReader::Step XmlReader::reference() {
  while (true) {
    std::size_t i = pos_ + 1;
    const std::size_t stop = std::min(size_, pos_ + 2 + kMaxReferenceBytes);
    while (i < stop && is_reference_char(data_[i]))
      ++i;
    if (i < size_ && data_[i] == ';') {
      if (i == pos_ + 1)
        return fail("a reference has no name");
      event_.kind = XmlEventKind::Reference;
      event_.text = std::string_view(data_ + pos_ + 1, i - pos_ - 1);
      pos_ = i + 1;
      return Step::Event;
    }
    // A byte that stopped the scan inside the window settles the matter. Only a scan that ran into
    // the window's end can be helped by more bytes.
    if (i < size_)
      return fail("a reference is malformed");
    if (more("a reference") == Step::Event)
      return Step::Event;
  }
}

XmlReader::Step XmlReader::markup() {
  if (!need(2))
    return fail("the document ends inside markup");
  const char c = data_[pos_ + 1];
  if (c == '/')
    return end_tag();
  if (c == '?') {
    // The opener is taken at once and the state kept in skipping_, so skip can drop bytes as it
    // goes instead of holding the whole instruction.
    pos_ += 2;
    skipping_ = Skip::Instruction;
    return Step::Skipped;
  }
  if (c != '!')
    return start_tag();
  // The result is ignored because a valid document can end in fewer bytes: "<!---->" is seven.
  need(9);
  const std::string_view head(data_ + pos_, std::min<std::size_t>(size_ - pos_, 9));
  if (head.starts_with("<!--")) {
    // Both dashes of the opener are consumed, so they cannot count as part of the closing "-->".
    pos_ += 4;
    skipping_ = Skip::Comment;
    return Step::Skipped;
  }
  if (head == "<![CDATA[") {
    pos_ += 9;
    in_cdata_ = true;
    return Step::Skipped;
  }
  if (head == "<!DOCTYPE") {
    // Skipped unread: its declarations are never used, so nothing in it can be expanded.
    pos_ += 9;
    skipping_ = Skip::Doctype;
    doctype_quote_ = 0;
    doctype_depth_ = 0;
    return Step::Skipped;
  }
  return fail("markup is malformed");
}

XmlReader::Step XmlReader::skip() {
  while (true) {
    if (skipping_ == Skip::Doctype) {
      // Only a '>' outside quotes and brackets ends the declaration. In <!DOCTYPE a [<!ENTITY b
      // "]>">]> the quoted "]>" is passed over, the next '>' is at depth 1, and the last one
      // follows the ']' that brings the depth back to 0. Moving pos_ along lets fill discard what
      // was scanned.
      for (; pos_ < size_; ++pos_) {
        const char c = data_[pos_];
        if (doctype_quote_) {
          if (c == doctype_quote_)
            doctype_quote_ = 0;
        } else if (c == '"' || c == '\'') {
          doctype_quote_ = c;
        } else if (c == '[') {
          ++doctype_depth_;
        } else if (c == ']' && doctype_depth_ > 0) {
          --doctype_depth_;
        } else if (c == '>' && doctype_depth_ == 0) {
          ++pos_;
          skipping_ = Skip::None;
          return Step::Skipped;
        }
      }
    } else {
      const std::string_view end = skipping_ == Skip::Comment ? "-->" : "?>";
      const std::string_view window(data_ + pos_, size_ - pos_);
      const std::size_t at = window.find(end);
      // The terminator may straddle two reads. A comment's window that ends in "--" keeps those
      // two bytes, and the '>' that comes next completes the match.
      if (at != std::string_view::npos) {
        pos_ += at + end.size();
        skipping_ = Skip::None;
        return Step::Skipped;
      }
      // Keep only what may be the start of the terminator.
      if (window.size() >= end.size())
        pos_ += window.size() - (end.size() - 1);
    }
    if (!fill()) {
      const char* what = skipping_ == Skip::Comment   ? "a comment"
                         : skipping_ == Skip::Doctype ? "a document type declaration"
                                                      : "a processing instruction";
      return fail(std::string("the document ends inside ") + what);
    }
  }
}

XmlReader::Step XmlReader::cdata() {
  while (true) {
    const std::string_view window(data_ + pos_, size_ - pos_);
    const std::size_t at = window.find("]]>");
    const std::size_t length = at == std::string_view::npos ? window.size() : at;
    // Without a terminator in sight, the last two bytes may be the "]]" of one. With a limit of 4,
    // a window of "abcd]]" has to wait: if '>' follows, the content is one event "abcd", and
    // cutting early would add an empty event after it.
    if (length > options_.max_text_bytes &&
        (at != std::string_view::npos || length > options_.max_text_bytes + 2)) {
      const std::size_t end = piece_end(data_, pos_, options_.max_text_bytes);
      event_.kind = XmlEventKind::CData;
      event_.text = std::string_view(data_ + pos_, end - pos_);
      // in_cdata_ stays set, so the next call of next() comes back here for the rest.
      pos_ = end;
      return Step::Event;
    }
    if (at != std::string_view::npos) {
      event_.kind = XmlEventKind::CData;
      event_.text = window.substr(0, at);
      pos_ += at + 3;
      in_cdata_ = false;
      return Step::Event;
    }
    if (!fill(size_ - pos_))
      return fail("the document ends inside a CDATA section");
  }
}

// Matches the tag against the innermost open element and closes it. Nothing is judged until a byte
// after the name and its trailing spaces is in the window, since the name could otherwise be cut
// short.
XmlReader::Step XmlReader::end_tag() {
  while (true) {
    std::size_t i = pos_ + 2;
    while (i < size_ && !ends_name(data_[i]))
      ++i;
    const std::string_view name(data_ + pos_ + 2, i - pos_ - 2);
    while (i < size_ && is_space(data_[i]))
      ++i;
    if (i < size_) {
      if (data_[i] != '>' || name.empty())
        return fail("an end tag is malformed");
      if (i + 1 - pos_ > options_.max_tag_bytes)
        return fail("markup is too long");
      const std::size_t open = open_ends_.size();
      // Each entry of open_ends_ is where a name ends in open_names_, so a name begins where the
      // one before it ends. With <row><c> open, the names are "rowc" and the ends 3 and 4: </c> is
      // compared with the one byte from 3, and the names shrink back to "row".
      const std::size_t begin = open > 1 ? open_ends_[open - 2] : 0;
      if (open == 0 ||
          std::string_view(open_names_).substr(begin, open_ends_.back() - begin) != name) {
        return fail("an end tag does not match its start tag");
      }
      open_ends_.pop_back();
      open_names_.resize(begin);
      event_.kind = XmlEventKind::End;
      event_.tag.name = name;
      pos_ = i + 1;
      return Step::Event;
    }
    if (more("an end tag") == Step::Event)
      return Step::Event;
  }
}

XmlReader::Step XmlReader::start_tag() {
  while (true) {
    // A failed attempt leaves views into bytes that fill may since have moved, so each attempt
    // collects the attributes afresh.
    attributes_.clear();
    const std::size_t start = pos_;
    const Tag tag = parse_tag();
    if (tag == Tag::Malformed)
      return fail("a tag is malformed");
    // The same limit whether the tag came whole or in pieces.
    if (tag != Tag::Incomplete && pos_ - start > options_.max_tag_bytes)
      return fail("markup is too long");
    if (tag == Tag::Empty || tag == Tag::Start) {
      if (tag == Tag::Start) {
        // With a limit of 256, the 257th nested Start is refused. An empty element is never
        // pushed, so it is still accepted at full depth and no End is expected for it.
        if (open_ends_.size() >= options_.max_depth)
          return fail("elements are nested too deeply");
        // The name is copied because the window will have moved on by the time the end tag comes.
        open_names_.append(event_.tag.name);
        open_ends_.push_back(open_names_.size());
      }
      event_.kind = tag == Tag::Start ? XmlEventKind::Start : XmlEventKind::Empty;
      event_.tag.attributes = attributes_;
      return Step::Event;
    }
    if (more("a tag") == Step::Event)
      return Step::Event;
  }
}

// Parses the start or empty-element tag at pos_ within the window; Incomplete when the window ends
// first. Attributes without "=" and a quoted value are kept as malformed and parsing goes on.
XmlReader::Tag XmlReader::parse_tag() {
  // pos_ moves only when the tag is complete, which is what lets callers parse it again or rewind.
  // Attributes are appended to attributes_ without clearing it; that is up to the caller.
  std::size_t i = pos_ + 1;
  while (i < size_ && !ends_name(data_[i]))
    ++i;
  if (i == size_)
    return Tag::Incomplete;
  if (i == pos_ + 1)
    return Tag::Malformed;
  event_.tag.name = std::string_view(data_ + pos_ + 1, i - pos_ - 1);
  while (true) {
    while (i < size_ && is_space(data_[i]))
      ++i;
    if (i == size_)
      return Tag::Incomplete;
    char c = data_[i];
    if (c == '>') {
      pos_ = i + 1;
      return Tag::Start;
    }
    if (c == '/') {
      if (i + 1 == size_)
        return Tag::Incomplete;
      if (data_[i + 1] != '>')
        return Tag::Malformed;
      pos_ = i + 2;
      return Tag::Empty;
    }
    // A '<' where an attribute should begin means that the tag was never closed.
    if (c == '<')
      return Tag::Malformed;
    XmlAttribute attribute;
    const std::size_t name_start = i;
    while (i < size_ && !ends_name(data_[i]))
      ++i;
    attribute.name = std::string_view(data_ + name_start, i - name_start);
    while (i < size_ && is_space(data_[i]))
      ++i;
    if (i == size_)
      return Tag::Incomplete;
    c = data_[i];
    if (c == '=') {
      ++i;
      while (i < size_ && is_space(data_[i]))
        ++i;
      if (i == size_)
        return Tag::Incomplete;
      c = data_[i];
    } else if (c != '"' && c != '\'') {
      // The byte at i is not consumed, as it may begin the next attribute: <a b c="1"> gives a
      // malformed b and then c with the value 1.
      attribute.malformed = true; // a name alone
      attributes_.push_back(attribute);
      if (attribute.name.empty())
        return Tag::Malformed;
      continue;
    }
    if (c == '"' || c == '\'') {
      // The search goes straight to the matching quote, so '>', '/', '<' and the other kind of
      // quote may all stand inside a value.
      const char* close = static_cast<const char*>(std::memchr(data_ + i + 1, c, size_ - i - 1));
      if (!close)
        return Tag::Incomplete;
      const std::size_t end = static_cast<std::size_t>(close - data_);
      attribute.raw_value = std::string_view(data_ + i + 1, end - i - 1);
      attribute.malformed = attribute.name.empty();
      i = end + 1;
    } else {
      // An unquoted value: kept as malformed, up to the next space or the tag's end.
      attribute.malformed = true;
      while (i < size_ && !is_space(data_[i]) && data_[i] != '>' && data_[i] != '/' &&
             data_[i] != '<')
        ++i;
      if (i == size_)
        return Tag::Incomplete;
    }
    attributes_.push_back(attribute);
  }
}

// The start tag of `name` at pos_, whole in the window, taken (pos_ after it, its attributes
// added to attributes_); false, pos_ unmoved, for anything else.
bool XmlReader::take_start_tag(std::string_view name) {
  // parse_tag also moves pos_ for an empty-element tag, which is not wanted here, so the start is
  // kept for going back.
  const std::size_t start = pos_;
  // The byte after the name must be in the window and must end the name; otherwise "c" would also
  // match <col>.
  const std::size_t name_end = pos_ + 1 + name.size();
  if (name_end >= size_ || data_[pos_] != '<' ||
      std::string_view(data_ + pos_ + 1, name.size()) != name || !ends_name(data_[name_end]))
    return false;
  if (parse_tag() != Tag::Start || pos_ - start > options_.max_tag_bytes) {
    pos_ = start;
    return false;
  }
  return true;
}

// As take_start_tag, for the end tag of `name`.
bool XmlReader::take_end_tag(std::string_view name) {
  // Only spaces and '>' may follow the name, which also rules out a longer name that begins the
  // same way.
  std::size_t i = pos_ + 2 + name.size();
  if (i >= size_ || data_[pos_] != '<' || data_[pos_ + 1] != '/' ||
      std::string_view(data_ + pos_ + 2, name.size()) != name)
    return false;
  while (i < size_ && is_space(data_[i]))
    ++i;
  if (i == size_ || data_[i] != '>')
    return false;
  pos_ = i + 1;
  return true;
}

std::optional<std::string_view>
XmlReader::next_text_pair(std::string_view outer, std::string_view inner, XmlTag& outer_tag) {
  // The usual path must meet whatever is not plainly this: errors, the depth limit, long text.
  if (finished_ || !started_ || skipping_ != Skip::None || in_cdata_ || outer.empty() ||
      inner.empty() || open_ends_.size() + 2 > options_.max_depth)
    return std::nullopt;
  // From here on fill is never called, so the window stays put and the offsets and views taken
  // below remain good. The price is that a pair cut by the window's end goes the usual way.
  const std::size_t start = pos_;
  attributes_.clear();
  if (!take_start_tag(outer))
    return std::nullopt;
  // Parsing the inner tag overwrites event_.tag.name, so the outer name is saved first.
  const std::string_view outer_name = event_.tag.name;
  // Only the count is kept: the inner tag's attributes are appended to the same vector, which may
  // reallocate, so the span is made after both tags are parsed.
  const std::size_t outer_attributes = attributes_.size();
  const auto give_up = [&] {
    pos_ = start;
    attributes_.clear();
    return std::nullopt;
  };
  if (!take_start_tag(inner))
    return give_up();
  const std::size_t text_start = pos_;
  const char* lt = static_cast<const char*>(std::memchr(data_ + pos_, '<', size_ - pos_));
  if (!lt)
    return give_up();
  // Text that holds a reference or exceeds the limit would be several events in next(), so it
  // cannot be returned as one piece. Empty text is fine and gives an empty view, not nothing.
  const std::size_t text_end = static_cast<std::size_t>(lt - data_);
  if (text_end - text_start > options_.max_text_bytes ||
      std::memchr(data_ + text_start, '&', text_end - text_start))
    return give_up();
  pos_ = text_end;
  // Neither element was ever pushed on the open stack, so there is nothing to pop and depth() is
  // unchanged.
  if (!take_end_tag(inner) || !take_end_tag(outer))
    return give_up();
  event_ = XmlEvent{};
  outer_tag.name = outer_name;
  outer_tag.attributes = std::span<const XmlAttribute>(attributes_.data(), outer_attributes);
  return std::string_view(data_ + text_start, text_end - text_start);
}

bool XmlReader::skip_subtree() {
  if (open_ends_.empty())
    return false;
  // The end is recognised by depth and not by name, so nested elements of the same name do no
  // harm: called at depth 3, it runs until an End brings the depth to 2. After an Empty event,
  // which adds no depth, it would run to the end of the parent.
  const std::size_t target = open_ends_.size() - 1;
  while (true) {
    const XmlEvent& e = next();
    if (e.kind == XmlEventKind::End && open_ends_.size() == target)
      return true;
    if (e.kind == XmlEventKind::EndOfDocument || e.kind == XmlEventKind::Error)
      return false;
  }
}

std::optional<char32_t> resolve_xml_entity(std::string_view name) {
  if (name.starts_with('#')) {
    std::string_view digits = name.substr(1);
    int base = 10;
    // Only a lower-case x marks hexadecimal; "#X41" fails at the X as a bad digit.
    if (digits.starts_with('x')) {
      digits = digits.substr(1);
      base = 16;
    }
    if (digits.empty())
      return std::nullopt;
    std::uint32_t value = 0;
    for (char c : digits) {
      int d;
      if (c >= '0' && c <= '9') {
        d = c - '0';
      } else if (base == 16 && c >= 'a' && c <= 'f') {
        d = c - 'a' + 10;
      } else if (base == 16 && c >= 'A' && c <= 'F') {
        d = c - 'A' + 10;
      } else {
        return std::nullopt;
      }
      // Checking after each digit keeps the sum from wrapping: the value before a step is at most
      // 0x10FFFF, and sixteen times that plus 15 still fits in 32 bits. "#x41" goes through 4 to
      // 65.
      value = value * base + d;
      if (value > 0x10FFFF)
        return std::nullopt;
    }
    if (value == 0 || !is_scalar_value(value))
      return std::nullopt;
    return static_cast<char32_t>(value);
  }
  if (name == "lt")
    return U'<';
  if (name == "gt")
    return U'>';
  if (name == "amp")
    return U'&';
  if (name == "quot")
    return U'"';
  if (name == "apos")
    return U'\'';
  return std::nullopt;
}

std::optional<std::string> normalize_attribute_value(std::string_view raw) {
  std::string out;
  // The result is never longer than the input: the shortest reference takes four bytes, and a
  // character takes at most four in UTF-8.
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '\r') {
      out.push_back(' ');
      if (i + 1 < raw.size() && raw[i + 1] == '\n')
        ++i;
    } else if (c == '\t' || c == '\n') {
      out.push_back(' ');
    } else if (c == '&') {
      const std::size_t semi = raw.find(';', i + 1);
      if (semi == std::string_view::npos)
        return std::nullopt;
      auto ch = resolve_xml_entity(raw.substr(i + 1, semi - i - 1));
      if (!ch)
        return std::nullopt;
      // The decoded character goes straight to the output and is not looked at again. "&#10;"
      // therefore stays a line feed where a literal one becomes a space, and "&amp;lt;" gives the
      // text "&lt;" and not "<".
      append_utf8(out, *ch);
      i = semi;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

} // namespace vemra::formats
