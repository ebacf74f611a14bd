// Two theme-level values read by plain scans rather than by the walker: the theme's line widths
// (a text search that relies on the "a:" prefix PowerPoint writes) and a master's colour map.
#include "base/deadline.h"
#include "render/ooxml_values.h"
#include "render/slides/pptx/pptx_reader.h"

namespace vemra::render {
namespace {

// Used when the theme gives fewer than three widths.
const std::vector<float> kDefaultLineWidths{0.5f, 1.0f, 1.5f};
constexpr std::size_t kMinLineWidths = 3;

} // namespace

// Returns the raw number without converting units: from w="12700" cap="flat" it takes 12700. No
// marker or an unparsable number gives no value.
std::optional<float> theme_line_width(std::string_view piece) {
  constexpr std::string_view kMarker = "w=\"";
  const std::size_t at = piece.find(kMarker);
  if (at == std::string_view::npos) {
    return std::nullopt;
  }
  std::string_view value = piece.substr(at + kMarker.size());
  // Matters when the first value lacks its closing quote: otherwise the text would run on into the
  // next marker, up to that marker's own quote.
  if (const std::size_t next = value.find(kMarker); next != std::string_view::npos) {
    value = value.substr(0, next);
  }
  if (const std::size_t quote = value.find('"'); quote != std::string_view::npos) {
    value = value.substr(0, quote);
  }
  return parse_finite_f32(std::string(value));
}

// Cuts the list into pieces, each running from one line's opening tag to the next. A missing or
// unclosed list gives the defaults.
std::vector<float> theme_line_widths(std::string_view theme_xml) {
  constexpr std::string_view kOpen = "<a:lnStyleLst>";
  constexpr std::string_view kClose = "</a:lnStyleLst>";
  constexpr std::string_view kLine = "<a:ln ";
  const std::size_t open = theme_xml.find(kOpen);
  if (open == std::string_view::npos) {
    return kDefaultLineWidths;
  }
  const std::size_t start = open + kOpen.size();
  const std::size_t close = theme_xml.find(kClose, start);
  if (close == std::string_view::npos) {
    return kDefaultLineWidths;
  }
  const std::string_view list = theme_xml.substr(start, close - start);
  std::vector<float> widths;
  std::size_t at = list.find(kLine);
  while (at != std::string_view::npos) {
    const std::size_t from = at + kLine.size();
    const std::size_t next = list.find(kLine, from);
    // Ending the piece at the next line stops a line without a width from borrowing its
    // neighbour's.
    const std::string_view piece =
        list.substr(from, next == std::string_view::npos ? std::string_view::npos : next - from);
    if (const auto w = theme_line_width(piece)) {
      // There are 12700 EMU to a point, so 6350 becomes 0.5.
      widths.push_back(static_cast<float>(static_cast<double>(*w) / kEmuPerPoint));
    }
    at = next;
  }
  // Falling short replaces the whole list instead of padding it: two widths give the three
  // defaults, while four are all kept.
  return widths.size() >= kMinLineWidths ? widths : kDefaultLineWidths;
}

ColorMap read_color_map(std::string_view master_xml) {
  // Starting values that attributes overwrite key by key, so a clrMap giving just bg1 keeps the
  // other three.
  ColorMap map{{"bg1", "lt1"}, {"tx1", "dk1"}, {"bg2", "lt2"}, {"tx2", "dk2"}};
  formats::XmlReader reader(master_xml);
  DeadlinePoll deadline;
  // If time runs out before a clrMap is found, the starting values are returned.
  while (!deadline.passed()) {
    const formats::XmlEvent& event = reader.next();
    if (event.kind == formats::XmlEventKind::EndOfDocument ||
        event.kind == formats::XmlEventKind::Error) {
      return map;
    }
    // Both kinds are accepted because a clrMap that holds only attributes is usually self-closing.
    if ((event.kind != formats::XmlEventKind::Start &&
         event.kind != formats::XmlEventKind::Empty) ||
        event.tag.local_name() != "clrMap") {
      continue;
    }
    for (const formats::XmlAttribute& attribute : event.tag.attributes) {
      if (attribute.malformed) {
        continue;
      }
      auto value = formats::normalize_attribute_value(attribute.raw_value);
      if (value) {
        map[std::string(formats::local_name(attribute.name))] = std::move(*value);
      }
    }
    // The first clrMap settles the result, so the rest of the master is not parsed.
    return map;
  }
  return map;
}

} // namespace vemra::render
