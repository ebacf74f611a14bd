// Package-part helpers over the XML pull reader (see xml_parts.h).
#include "formats/xml_parts.h"

#include "base/ascii.h"

#include <array>
#include <vector>

#include "base/deadline.h"
#include "base/utf8.h"

namespace vemra::formats {

namespace {

// Looks up attributes, text, colours, fonts and relationships in package XML, and works on part
// names. Each walk pulls events from its own XmlReader until done() reports the end or an error,
// so both leave the loop the same way. Walks that need attributes use xml_attr, which ignores the
// prefix and normalises the value, and theme colours then pass through parse_hex_rgb. No state
// outlives a call.
bool done(const XmlEvent& e) {
  return e.kind == XmlEventKind::EndOfDocument || e.kind == XmlEventKind::Error;
}
bool is_tag(const XmlEvent& e) {
  return e.kind == XmlEventKind::Start || e.kind == XmlEventKind::Empty;
}

std::string_view extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? name : name.substr(dot + 1);
}

// Static storage lets read_theme_colors hold a view of a slot name after the event that matched it
// is gone.
constexpr std::array<std::string_view, 12> kColorSlots = {
    "dk1",     "lt1",     "dk2",     "lt2",     "accent1", "accent2",
    "accent3", "accent4", "accent5", "accent6", "hlink",   "folHlink"};

} // namespace

std::optional<std::string> xml_attr(const XmlTag& tag, std::string_view local) {
  for (const XmlAttribute& a : tag.attributes) {
    if (a.malformed || local_name(a.name) != local)
      continue;
    // The first match decides: if its value cannot be normalised, a later attribute with the same
    // local name is not tried.
    return normalize_attribute_value(a.raw_value);
  }
  return std::nullopt;
}

bool xml_val_bool(const XmlTag& tag) {
  const auto v = xml_attr(tag, "val");
  // A val that cannot be normalised also arrives here as absent, and so counts as true.
  if (!v)
    return true;
  return !(*v == "0" || *v == "off" || *v == "none" || *v == "false");
}

std::optional<std::string> collect_xml_attrs(const XmlTag& tag) {
  for (const XmlAttribute& a : tag.attributes) {
    // The colon test tells r:id from a plain id: id="256" r:id="rId2" on one tag gives "rId2".
    if (a.malformed || a.name.find(':') == std::string_view::npos || local_name(a.name) != "id")
      continue;
    return normalize_attribute_value(a.raw_value);
  }
  return std::nullopt;
}

std::optional<std::string> read_core_title(std::string_view xml, std::string_view name) {
  XmlReader reader(xml);
  std::string text;
  bool inside = false;
  DeadlinePoll deadline;
  for (const XmlEvent* e = &reader.next(); !done(*e); e = &reader.next()) {
    if (deadline.passed())
      return std::nullopt;
    switch (e->kind) {
    case XmlEventKind::Start:
      // Only a Start event opens the element. An empty one has no text and no End event, so the
      // search goes on to a later element of that name.
      if (e->tag.local_name() == name)
        inside = true;
      break;
    case XmlEventKind::Text:
      if (inside)
        text.append(e->text);
      break;
    case XmlEventKind::Reference:
      if (inside) {
        // A reference that does not resolve is dropped and the text around it is kept.
        if (auto c = resolve_xml_entity(e->text))
          append_utf8(text, *c);
      }
      break;
    case XmlEventKind::End:
      if (inside && e->tag.local_name() == name)
        return text;
      break;
    default:
      break;
    }
  }
  return std::nullopt;
}

std::optional<Rgb> parse_hex_rgb(std::string_view text) {
  if (text.size() != 6)
    return std::nullopt;
  std::uint8_t bytes[3];
  for (int i = 0; i < 3; ++i) {
    const int hi = hex_digit_value(text[2 * i]), lo = hex_digit_value(text[2 * i + 1]);
    if (hi < 0 || lo < 0)
      return std::nullopt;
    // Two digits make one byte: "FF8000" gives 255, 128 and 0.
    bytes[i] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  return Rgb{bytes[0], bytes[1], bytes[2]};
}

RelationshipMap parse_rels(std::string_view xml) {
  RelationshipMap out;
  XmlReader reader(xml);
  for (const XmlEvent* e = &reader.next(); !done(*e); e = &reader.next()) {
    if (!is_tag(*e) || e->tag.local_name() != "Relationship")
      continue;
    auto id = xml_attr(e->tag, "Id");
    auto target = xml_attr(e->tag, "Target");
    if (!id || !target)
      continue;
    const auto mode = xml_attr(e->tag, "TargetMode");
    out.insert_or_assign(
        std::move(*id),
        Relationship{std::move(*target), mode && equals_ignoring_ascii_case(*mode, "External")});
  }
  return out;
}

// The segments are views into base and target, joined at the end. Base "ppt/slides" with target
// "../media/a.png" pushes ppt and slides, drops slides at "..", then gives "ppt/media/a.png".
std::string resolve_part_path(std::string_view base, std::string_view target) {
  std::vector<std::string_view> parts;
  auto split = [](std::string_view text, auto&& each) {
    while (true) {
      const std::size_t slash = text.find('/');
      // Without a slash the count is npos, which takes the whole last segment.
      each(text.substr(0, slash));
      if (slash == std::string_view::npos)
        return;
      text = text.substr(slash + 1);
    }
  };
  // Splitting an empty base would push one empty segment and put a "/" in front of the result.
  if (!target.starts_with('/') && !base.empty())
    split(base, [&](std::string_view s) { parts.push_back(s); });
  split(target, [&](std::string_view s) {
    if (s.empty() || s == ".")
      return;
    if (s == "..") {
      // A ".." with nothing left to remove is ignored, so the path cannot climb above the package
      // root.
      if (!parts.empty())
        parts.pop_back();
      return;
    }
    parts.push_back(s);
  });
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0)
      out += '/';
    out += parts[i];
  }
  return out;
}

ThemeColors read_theme_colors(std::string_view xml) {
  ThemeColors out;
  std::optional<std::string_view> slot;
  XmlReader reader(xml);
  for (const XmlEvent* e = &reader.next(); !done(*e); e = &reader.next()) {
    if (e->kind == XmlEventKind::End) {
      // The slot is never reset, so reading past the scheme would let colours elsewhere in the
      // theme overwrite the last slot.
      if (e->tag.local_name() == "clrScheme")
        break;
      continue;
    }
    if (!is_tag(*e))
      continue;
    const std::string_view local = e->tag.local_name();
    for (std::string_view s : kColorSlots) {
      if (local == s)
        slot = s;
    }
    if (!slot)
      continue;
    std::optional<std::string> text;
    if (local == "srgbClr") {
      text = xml_attr(e->tag, "val");
      if (!text)
        text = xml_attr(e->tag, "lastClr");
    } else if (local == "sysClr") {
      // The val of a sysClr names a system colour, such as windowText, while lastClr holds
      // hexadecimal digits.
      text = xml_attr(e->tag, "lastClr");
    }
    if (!text)
      continue;
    if (auto rgb = parse_hex_rgb(*text))
      out.insert_or_assign(std::string(*slot), *rgb);
  }
  return out;
}

ThemeFonts read_theme_fonts(std::string_view xml) {
  ThemeFonts out;
  // Points at the field the next latin element may fill, and is null until majorFont or minorFont
  // is met.
  std::optional<std::string>* current = nullptr;
  XmlReader reader(xml);
  for (const XmlEvent* e = &reader.next(); !done(*e); e = &reader.next()) {
    if (!is_tag(*e))
      continue;
    const std::string_view local = e->tag.local_name();
    if (local == "majorFont") {
      current = &out.major;
    } else if (local == "minorFont") {
      current = &out.minor;
    } else if (local == "latin" && current && !*current) {
      auto face = xml_attr(e->tag, "typeface");
      // An empty typeface leaves the field unset, so a later latin element can still fill it.
      if (face && !face->empty())
        *current = std::move(*face);
    }
  }
  return out;
}

std::optional<std::string_view> image_mime_for_name(std::string_view name) {
  const std::string_view ext = extension(name);
  // The returned views refer to string literals and stay valid after the name is gone.
  if (equals_ignoring_ascii_case(ext, "jpg") || equals_ignoring_ascii_case(ext, "jpeg"))
    return "image/jpeg";
  if (equals_ignoring_ascii_case(ext, "png"))
    return "image/png";
  if (equals_ignoring_ascii_case(ext, "gif"))
    return "image/gif";
  return std::nullopt;
}

bool is_emf_name(std::string_view name) {
  return equals_ignoring_ascii_case(extension(name), "emf");
}

} // namespace vemra::formats
