// Tokenizes the input in memory and streamed a few bytes at a time, and stops the run when the two
// event sequences differ (a chunk boundary must never change an event); then runs the package-part
// helpers over it. Small text and tag limits bring the splitting paths into reach.
#include "fuzz/xml/xml_body.h"

#include <cstdlib>
#include <string>
#include <string_view>

#include "formats/xml_events.h" // TrickleSource
#include "formats/xml_parts.h"
#include "formats/xml_reader.h"

namespace vemra::fuzz {

namespace {

void check(bool ok) {
  if (!ok)
    std::abort();
}

formats::XmlOptions small_limits() {
  formats::XmlOptions o;
  o.max_depth = 64;
  o.chunk_bytes = 16;
  o.max_text_bytes = 64;
  o.max_tag_bytes = 4096;
  return o;
}

// A digest of the events' kinds, names, texts and attributes (no allocation per event, so the
// comparison costs little next to the tokenizing).
class Digest {
public:
  void add(std::string_view bytes) {
    for (unsigned char c : bytes)
      h_ = (h_ ^ c) * 1099511628211ull;
    h_ = (h_ ^ 0xFF) * 1099511628211ull;
  }
  void add(const formats::XmlEvent& e) {
    add(std::string_view(kKinds + static_cast<int>(e.kind), 1));
    add(e.tag.name);
    add(e.text);
    for (const auto& a : e.tag.attributes) {
      add(a.name);
      add(a.raw_value);
      add(a.malformed ? "!" : "=");
    }
  }
  std::uint64_t value() const { return h_; }

private:
  static constexpr const char* kKinds = "SEMTCRD!";
  std::uint64_t h_ = 14695981039346656037ull;
};

// Every event, and the helpers that take a tag run on each tag.
std::uint64_t walk(formats::XmlReader& reader, bool helpers, bool skip_some) {
  Digest out;
  std::size_t starts = 0;
  while (true) {
    const formats::XmlEvent& e = reader.next();
    out.add(e);
    if (e.kind == formats::XmlEventKind::EndOfDocument || e.kind == formats::XmlEventKind::Error) {
      return out.value();
    }
    if (helpers &&
        (e.kind == formats::XmlEventKind::Start || e.kind == formats::XmlEventKind::Empty)) {
      (void)formats::xml_attr(e.tag, "val");
      (void)formats::xml_val_bool(e.tag);
      (void)formats::collect_xml_attrs(e.tag);
      for (const auto& a : e.tag.attributes) {
        if (auto v = formats::normalize_attribute_value(a.raw_value)) {
          (void)formats::resolve_part_path("word", *v);
          (void)formats::image_mime_for_name(*v);
        }
      }
    }
    if (e.kind == formats::XmlEventKind::Reference)
      (void)formats::resolve_xml_entity(e.text);
    if (skip_some && e.kind == formats::XmlEventKind::Start && ++starts % 3 == 0) {
      const std::uint32_t depth = reader.depth();
      if (reader.skip_subtree())
        check(reader.depth() == depth - 1);
    }
  }
}

// The events with text pairs taken at once where `take` (written out as the events they stand
// for) or not; an inner start tag's attributes are left out either way, as a pair drops them.
std::uint64_t walk_pairs(formats::XmlReader& reader, bool take) {
  static constexpr std::string_view kPairs[][2] = {{"c", "v"}, {"si", "t"}, {"a", "b"}};
  const auto is_inner = [](std::string_view name) {
    return name == "v" || name == "t" || name == "b";
  };
  Digest out;
  formats::XmlTag outer;
  while (true) {
    bool taken = false;
    for (const auto& pair : kPairs) {
      if (!take || taken)
        break;
      if (auto text = reader.next_text_pair(pair[0], pair[1], outer)) {
        formats::XmlEvent e;
        e.kind = formats::XmlEventKind::Start;
        e.tag = outer;
        out.add(e);
        e.tag = formats::XmlTag{pair[1], {}};
        out.add(e);
        if (!text->empty()) {
          formats::XmlEvent t;
          t.kind = formats::XmlEventKind::Text;
          t.text = *text;
          out.add(t);
        }
        e.kind = formats::XmlEventKind::End;
        out.add(e);
        e.tag = formats::XmlTag{pair[0], {}};
        out.add(e);
        taken = true;
      }
    }
    if (taken)
      continue;
    formats::XmlEvent e = reader.next();
    if (e.kind == formats::XmlEventKind::Start && is_inner(e.tag.name))
      e.tag.attributes = {};
    out.add(e);
    if (e.kind == formats::XmlEventKind::EndOfDocument || e.kind == formats::XmlEventKind::Error)
      return out.value();
  }
}

} // namespace

void exercise_xml(const std::uint8_t* data, std::size_t size) {
  const std::string_view doc(reinterpret_cast<const char*>(data), size);
  formats::XmlReader memory(doc, small_limits());
  const std::uint64_t in_memory = walk(memory, true, false);
  testing::TrickleSource source(doc, size % 7 + 1);
  formats::XmlReader streamed(source, small_limits());
  check(walk(streamed, false, false) == in_memory);
  // A pair taken at once stands for the events it replaces, in memory and streamed.
  formats::XmlReader plain(doc, small_limits());
  const std::uint64_t without_pairs = walk_pairs(plain, false);
  formats::XmlReader paired(doc, small_limits());
  check(walk_pairs(paired, true) == without_pairs);
  testing::TrickleSource pair_source(doc, size % 5 + 1);
  formats::XmlReader streamed_pairs(pair_source, small_limits());
  check(walk_pairs(streamed_pairs, true) == without_pairs);
  formats::XmlReader skipping(doc);
  (void)walk(skipping, false, true);

  (void)formats::read_core_title(doc, "title");
  (void)formats::parse_rels(doc);
  (void)formats::read_theme_colors(doc);
  (void)formats::read_theme_fonts(doc);
}

} // namespace vemra::fuzz
