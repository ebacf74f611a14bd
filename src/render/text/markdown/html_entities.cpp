// Looks a name up in the HTML5 named character references; the table itself is generated
// (html_entities_generated.inc, by make_html_entities.py).
#include "render/text/markdown/html_entities.h"

#include <algorithm>
#include <iterator>

namespace vemra::render {
namespace {

struct NamedEntity {
  std::string_view name;
  std::string_view text;
};

constexpr NamedEntity kNamedEntities[] = {
#include "html_entities_generated.inc"
};

} // namespace

std::optional<std::string_view> html_entity_text(std::string_view name) {
  const auto* end = std::end(kNamedEntities);
  const auto* found = std::lower_bound(
      std::begin(kNamedEntities), end, name,
      [](const NamedEntity& entity, std::string_view key) { return entity.name < key; });
  if (found == end || found->name != name) {
    return std::nullopt;
  }
  return found->text;
}

} // namespace vemra::render
