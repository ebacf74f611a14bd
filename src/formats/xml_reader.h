// Our own XML pull tokenizer for the parts of Office Open XML and OpenDocument packages. It reads
// a document in memory or a byte source in chunks (a worksheet part of hundreds of MB is never
// held whole), caps element depth, and never reads a DTD or expands an entity: references reach
// the caller as events, so entity bombs and external entities cannot exist. Malformed input ends
// the document with an Error event, never anything worse.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/byte_source.h"

namespace vemra::formats {

enum class XmlEventKind {
  Start,         // <name ...>
  End,           // </name>
  Empty,         // <name .../>: one event, no End follows
  Text,          // character data as it stands (line ends unchanged, references apart)
  CData,         // the content of <![CDATA[ ... ]]>
  Reference,     // &name; or &#...; in text: the name between '&' and ';'
  EndOfDocument, // the input ended with every element closed
  Error,         // malformed input; the reader stays here
};

// One attribute of a tag; the value is raw (see normalize_attribute_value).
struct XmlAttribute {
  std::string_view name;      // qualified name
  std::string_view raw_value; // between the quotes; empty for a malformed attribute
  bool malformed = false;     // no "=" or no quoted value
};

// The part of a qualified name after its first ":" (the whole name when it has none).
constexpr std::string_view local_name(std::string_view qualified) {
  // A plain loop: names are short, and a library search costs more than the scan on every tag
  // and attribute of a large part.
  for (std::size_t i = 0; i < qualified.size(); ++i) {
    if (qualified[i] == ':')
      return qualified.substr(i + 1);
  }
  return qualified;
}

// A start, empty-element or end tag as the reader delivers it.
struct XmlTag {
  std::string_view name;                    // qualified name
  std::span<const XmlAttribute> attributes; // in document order (none on end tags)
  std::string_view local_name() const { return formats::local_name(name); }
};

// One event. Views point into the reader's buffer and stay valid until the next call of next().
struct XmlEvent {
  XmlEventKind kind = XmlEventKind::EndOfDocument;
  XmlTag tag;            // Start, Empty, End
  std::string_view text; // Text and CData: the bytes; Reference: the reference's name
};

struct XmlError {
  std::string message;      // lower-case, for diagnostics
  std::uint64_t offset = 0; // byte position in the document
};

struct XmlOptions {
  // Deeper nesting is refused: no Office part comes near it, and the readers built on the events
  // keep a stack per element.
  std::uint32_t max_depth = 256;
  // Bytes asked of a byte source at a time.
  std::size_t chunk_bytes = 64 * 1024;
  // Longer text or CDATA arrives as several consecutive events of at most this many bytes, each
  // ending on a character boundary, so long text never needs a large buffer.
  std::size_t max_text_bytes = 1 << 20;
  // A single tag, reference or markup declaration longer than this is malformed.
  std::size_t max_tag_bytes = 16 << 20;
};

class XmlReader {
public:
  // Reads a document held in memory (not copied; it must outlive the reader).
  explicit XmlReader(std::string_view document, XmlOptions options = {});
  // Reads from a byte source in chunks (the source must outlive the reader).
  explicit XmlReader(ByteSource& source, XmlOptions options = {});

  XmlReader(const XmlReader&) = delete;
  XmlReader& operator=(const XmlReader&) = delete;

  // The next event; after EndOfDocument or Error, that event again.
  const XmlEvent& next();
  // Called just after a Start event: consumes everything up to and including its End. False
  // when the document ends or fails first.
  bool skip_subtree();
  // When the document goes on with <outer ...><inner ...>text</inner></outer> of these qualified
  // names, the text plain (no markup, no references) and all of it in the reader's window: the
  // text, with `outer_tag` set to the outer start tag, and the five events it stands for
  // consumed at once. Otherwise nothing, and next() goes on as if this was not called. Either
  // way the last event's views are no longer valid; `outer_tag`'s stay valid until next() or
  // this is called again. For the many small entries of a worksheet (<c><v>) or a string table
  // (<si><t>), which would otherwise be five events each.
  std::optional<std::string_view> next_text_pair(std::string_view outer, std::string_view inner,
                                                 XmlTag& outer_tag);
  // Elements open after the last event (a Start counts, its End no longer does).
  std::uint32_t depth() const { return static_cast<std::uint32_t>(open_ends_.size()); }
  // What went wrong, once an Error event was delivered.
  const std::optional<XmlError>& error() const { return error_; }

private:
  enum class Step { Event, Skipped, Again };
  enum class Skip { None, Comment, Instruction, Doctype };
  enum class Tag { Start, Empty, Incomplete, Malformed };

  bool fill(std::size_t at_least = 0);
  bool need(std::size_t n);
  Step fail(std::string message);
  Step more(std::string_view inside);
  void finish();
  Step text();
  Step reference();
  Step markup();
  Step skip();
  Step cdata();
  Step end_tag();
  Step start_tag();
  Tag parse_tag();
  bool take_start_tag(std::string_view name);
  bool take_end_tag(std::string_view name);

  ByteSource* source_ = nullptr;
  XmlOptions options_;
  std::vector<char> buffer_;
  const char* data_ = nullptr; // the window: the document, or buffer_'s filled part
  std::size_t size_ = 0;       // bytes in the window
  std::size_t pos_ = 0;        // next byte to read in the window
  std::uint64_t base_ = 0;     // document offset of the window's first byte
  bool eof_ = false;           // nothing more to read
  bool source_failed_ = false; // the byte source reported damaged data
  bool started_ = false;       // the byte-order mark was looked for
  bool finished_ = false;      // EndOfDocument or Error was delivered
  bool in_cdata_ = false;      // inside a CDATA section
  Skip skipping_ = Skip::None; // inside a comment, instruction or document type declaration
  char doctype_quote_ = 0;
  std::uint32_t doctype_depth_ = 0;
  std::string open_names_; // names of the open elements, back to back
  std::vector<std::size_t> open_ends_;
  std::vector<XmlAttribute> attributes_;
  XmlEvent event_;
  std::optional<XmlError> error_;
};

// The character a reference in text stands for: a decimal (#N) or hexadecimal (#xN) character
// reference to a Unicode scalar value other than U+0000, or one of lt, gt, amp, quot, apos.
// Anything else, a malformed character reference included, gives nothing.
std::optional<char32_t> resolve_xml_entity(std::string_view name);

// A raw attribute value after XML attribute-value normalisation: tab, line feed, carriage return
// and CR LF each become one space (runs are kept), and character references and the five
// predefined entities are replaced. Nothing when a reference cannot be decoded (another entity,
// a bad number, or no semicolon).
std::optional<std::string> normalize_attribute_value(std::string_view raw);

} // namespace vemra::formats
