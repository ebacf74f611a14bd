// Word numbering: which list levels are numbered and which are bulleted. The numbers themselves
// come from the page's ordered lists, so counters, start values and label texts are not read.
#include "render/ooxml_values.h"
#include "render/text/docx/docx_reader.h"

namespace vemra::render {

using formats::xml_attr;
using formats::XmlEventKind;

NumberingTable empty_numbering_table() {
  return {};
}

NumberingTable read_docx_numbering(std::string_view numbering_xml) {
  NumberingTable table;
  std::optional<std::string> abstract_id;
  std::optional<std::string> num_id;
  std::optional<std::uint8_t> level;
  formats::XmlReader xml(numbering_xml);
  for (;;) {
    const formats::XmlEvent& event = xml.next();
    if (event.kind == XmlEventKind::EndOfDocument || event.kind == XmlEventKind::Error) {
      break;
    }
    if (event.kind != XmlEventKind::Start && event.kind != XmlEventKind::Empty) {
      continue;
    }
    const std::string_view local = event.tag.local_name();
    if (local == "abstractNum") {
      abstract_id = xml_attr(event.tag, "abstractNumId");
    } else if (local == "lvl") {
      const auto ilvl = xml_attr(event.tag, "ilvl");
      level = ilvl ? parse_u8_owned(*ilvl) : std::nullopt;
    } else if (local == "numFmt") {
      const auto val = xml_attr(event.tag, "val");
      if (abstract_id && level && val) {
        // The first numFmt of a level decides; a later override does not replace it.
        table.level_ordered.try_emplace({*abstract_id, *level}, *val != "none" && *val != "bullet");
      }
    } else if (local == "num") {
      num_id = xml_attr(event.tag, "numId");
    } else if (local == "abstractNumId") {
      const auto val = xml_attr(event.tag, "val");
      if (num_id && val) {
        table.num_to_abstract.insert_or_assign(*num_id, *val);
      }
    }
  }
  return table;
}

ListKind docx_list_kind(const NumberingTable& table, const std::optional<std::string>& num_id,
                        std::uint8_t level) {
  if (!num_id || *num_id == "0") {
    return ListKind::None;
  }
  const auto abstract = table.num_to_abstract.find(*num_id);
  if (abstract == table.num_to_abstract.end()) {
    return ListKind::Bulleted;
  }
  const auto ordered = table.level_ordered.find({abstract->second, level});
  return ordered != table.level_ordered.end() && ordered->second ? ListKind::Numbered
                                                                 : ListKind::Bulleted;
}

} // namespace vemra::render
