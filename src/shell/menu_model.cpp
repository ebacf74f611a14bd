/*
 * Turns JSON menu texts into the menu structs and back, and rewrites shortcut and title notations
 * for the GTK side. The menu parsers work downwards through groups to read_item, and the first
 * failure travels up with its message unchanged, so a caller gets a whole menu or a reason, not a
 * half-read one. Updates take two steps: parse_menu_updates checks the list, then
 * apply_menu_updates writes it into a bar the caller holds. The writers walk the same structs in
 * the other direction. No state is kept between calls.
 */
#include "shell/menu_model.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "base/ascii.h"

namespace vemra::shell {

namespace {

using nlohmann::json;

// The front end describes a few menus of a few items; far larger descriptions are refused.
constexpr std::size_t kMaxMenus = 32;
// Counts the items of a whole bar or context menu, not of one group; it also limits the length of
// an update list.
constexpr std::size_t kMaxItems = 512;
// Measured in bytes of UTF-8, so a text with accented letters reaches it with fewer characters.
constexpr std::size_t kMaxText = 1024;
// A popup's place is clamped to this many pixels either way: far beyond any screen, and within
// the int coordinates GTK takes.
constexpr double kMaxPopupCoordinate = 1e6;

vemra::unexpected<std::string> fail(std::string why) {
  return vemra::unexpected(std::move(why));
}

// True means the caller may go on. Null counts as absent, which passes only if the member is not
// required, and then leaves out as it was. A wrong type or an overlong text fails even for an
// optional member.
bool read_text(const json& object, const char* key, std::string& out, bool required) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null())
    return !required;
  if (!it->is_string())
    return false;
  out = it->get<std::string>();
  return out.size() <= kMaxText;
}

// An absent or null member succeeds and leaves out empty, which lets callers tell "not given" from
// false.
bool read_bool(const json& object, const char* key, std::optional<bool>& out) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null())
    return true;
  if (!it->is_boolean())
    return false;
  out = it->get<bool>();
  return true;
}

// A "standard" member decides first: when it is there, the other members are not read, and the
// item keeps an empty id and label.
vemra::expected<MenuItem, std::string> read_item(const json& value) {
  if (!value.is_object())
    return fail("a menu item is not an object");
  MenuItem item;
  if (auto standard = value.find("standard"); standard != value.end()) {
    std::string name = standard->is_string() ? standard->get<std::string>() : "";
    if (name == "cut") {
      item.kind = MenuItem::Kind::Cut;
    } else if (name == "copy") {
      item.kind = MenuItem::Kind::Copy;
    } else if (name == "paste") {
      item.kind = MenuItem::Kind::Paste;
    } else {
      return fail("unknown standard menu item");
    }
    return item;
  }
  std::optional<bool> enabled, checked;
  // An empty id is refused because emptiness marks the standard items: lookups and updates skip
  // items without an id, so such an item could not be found again.
  if (!read_text(value, "id", item.id, true) || item.id.empty())
    return fail("a menu item has no id");
  // The label must be present, but unlike the id it may be an empty string.
  if (!read_text(value, "label", item.label, true))
    return fail("the menu item " + item.id + " has no label");
  if (!read_text(value, "shortcut", item.shortcut, false) ||
      !read_bool(value, "enabled", enabled) || !read_bool(value, "checked", checked))
    return fail("a member of the menu item " + item.id + " has the wrong type");
  // Checked while parsing so that a bad shortcut refuses the whole menu with a message: "Hyper+O"
  // fails here because Hyper is not a known modifier.
  if (!item.shortcut.empty() && !parse_shortcut(item.shortcut))
    return fail("the shortcut " + item.shortcut + " names no key");
  item.enabled = enabled.value_or(true);
  // The presence of a value picks the kind, not the value itself: "checked": false gives an
  // unticked check item.
  item.kind = checked ? MenuItem::Kind::Check : MenuItem::Kind::Plain;
  item.checked = checked.value_or(false);
  return item;
}

// The count in items belongs to the caller and runs on across calls, so one limit covers several
// menus. Empty groups are kept in the result.
vemra::expected<std::vector<MenuGroup>, std::string> read_groups(const json& value,
                                                                 std::size_t& items) {
  if (!value.is_array())
    return fail("the groups of a menu are not a list");
  std::vector<MenuGroup> groups;
  for (const json& group : value) {
    if (!group.is_array())
      return fail("a group of menu items is not a list");
    MenuGroup out;
    for (const json& entry : group) {
      // Counted before the item is read: the 512th item still passes and the 513th is refused.
      if (++items > kMaxItems)
        return fail("the menu has too many items");
      auto item = read_item(entry);
      if (!item)
        return fail(item.error());
      out.push_back(std::move(*item));
    }
    groups.push_back(std::move(out));
  }
  return groups;
}

// Writes the form read_item accepts: a standard item carries its one member only, and an absent
// shortcut or check mark is written as null, which reads back as absent.
json item_json(const MenuItem& item) {
  switch (item.kind) {
  case MenuItem::Kind::Cut:
    return {{"standard", "cut"}};
  case MenuItem::Kind::Copy:
    return {{"standard", "copy"}};
  case MenuItem::Kind::Paste:
    return {{"standard", "paste"}};
  default:
    break;
  }
  json out = json::object();
  out["id"] = item.id;
  out["label"] = item.label;
  out["enabled"] = item.enabled;
  out["shortcut"] = item.shortcut.empty() ? json(nullptr) : json(item.shortcut);
  out["checked"] = item.kind == MenuItem::Kind::Check ? json(item.checked) : json(nullptr);
  return out;
}

json groups_json(const std::vector<MenuGroup>& groups) {
  json out = json::array();
  for (const MenuGroup& group : groups) {
    json items = json::array();
    for (const MenuItem& item : group)
      items.push_back(item_json(item));
    out.push_back(std::move(items));
  }
  return out;
}

// Compact output on one line. With the library's default handler, invalid UTF-8 in a string would
// throw; here the bad bytes are replaced.
std::string dump(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

} // namespace

std::string menu_event_payload(std::string_view window, std::string_view id) {
  return dump(json{{"window", std::string(window)}, {"id", std::string(id)}});
}

vemra::expected<MenuBar, std::string> parse_menu_bar(std::string_view text) {
  // The last argument turns exceptions off: malformed text comes back as a discarded value, tested
  // next.
  json value = json::parse(text, nullptr, false);
  if (value.is_discarded() || !value.is_object())
    return fail("the menu is not a JSON object");
  auto menus = value.find("menus");
  if (menus == value.end() || !menus->is_array())
    return fail("the menu has no list of menus");
  if (menus->size() > kMaxMenus)
    return fail("the menu has too many menus");
  MenuBar bar;
  // Declared outside the loop so that the item limit holds for the bar as a whole.
  std::size_t items = 0;
  for (const json& menu : *menus) {
    if (!menu.is_object())
      return fail("a menu is not an object");
    Menu out;
    if (!read_text(menu, "title", out.title, true))
      return fail("a menu has no title");
    auto groups = menu.find("groups");
    if (groups == menu.end())
      return fail("the menu " + out.title + " has no groups");
    auto read = read_groups(*groups, items);
    if (!read)
      return fail(read.error());
    out.groups = std::move(*read);
    bar.menus.push_back(std::move(out));
  }
  return bar;
}

vemra::expected<std::vector<MenuGroup>, std::string> parse_context_menu(std::string_view text) {
  json value = json::parse(text, nullptr, false);
  if (value.is_discarded() || !value.is_object())
    return fail("the menu is not a JSON object");
  auto groups = value.find("groups");
  if (groups == value.end())
    return fail("the menu has no groups");
  std::size_t items = 0;
  return read_groups(*groups, items);
}

vemra::expected<std::vector<MenuItemUpdate>, std::string>
parse_menu_updates(std::string_view text) {
  json value = json::parse(text, nullptr, false);
  if (value.is_discarded() || !value.is_array())
    return fail("the menu updates are not a JSON list");
  if (value.size() > kMaxItems)
    return fail("too many menu updates");
  std::vector<MenuItemUpdate> out;
  for (const json& entry : value) {
    if (!entry.is_object())
      return fail("a menu update is not an object");
    MenuItemUpdate update;
    std::string label;
    // Noted separately because read_text leaves the same empty string for an absent label and for
    // "". With "label": "" the item's text is cleared; with null or no member it stays.
    bool has_label = entry.contains("label") && !entry["label"].is_null();
    if (!read_text(entry, "id", update.id, true) || !read_text(entry, "label", label, false) ||
        !read_bool(entry, "enabled", update.enabled) ||
        !read_bool(entry, "checked", update.checked))
      return fail("a member of a menu update has the wrong type");
    if (has_label)
      update.label = std::move(label);
    out.push_back(std::move(update));
  }
  return out;
}

// Updates apply in list order, so a later one for the same id wins. The search does not stop at
// the first match: items sharing an id all change.
void apply_menu_updates(MenuBar& bar, const std::vector<MenuItemUpdate>& updates) {
  for (const MenuItemUpdate& update : updates) {
    for (Menu& menu : bar.menus) {
      for (MenuGroup& group : menu.groups) {
        for (MenuItem& item : group) {
          if (item.id.empty() || item.id != update.id)
            continue;
          if (update.label)
            item.label = *update.label;
          if (update.enabled)
            item.enabled = *update.enabled;
          // A plain item ignores a check state, since an update cannot change an item's kind.
          if (update.checked && item.kind == MenuItem::Kind::Check)
            item.checked = *update.checked;
        }
      }
    }
  }
}

// Returns the first match as a pointer into groups, valid only while that vector and its items
// stay in place. An empty id finds nothing.
const MenuItem* find_menu_item(const std::vector<MenuGroup>& groups, std::string_view id) {
  for (const MenuGroup& group : groups) {
    for (const MenuItem& item : group) {
      if (!item.id.empty() && item.id == id)
        return &item;
    }
  }
  return nullptr;
}

const MenuItem* find_menu_item(const MenuBar& bar, std::string_view id) {
  for (const Menu& menu : bar.menus) {
    if (const MenuItem* item = find_menu_item(menu.groups, id))
      return item;
  }
  return nullptr;
}

std::string menu_bar_json(const MenuBar& bar) {
  json menus = json::array();
  for (const Menu& menu : bar.menus)
    menus.push_back({{"title", menu.title}, {"groups", groups_json(menu.groups)}});
  return dump(json{{"menus", std::move(menus)}});
}

std::string context_menu_json(const std::vector<MenuGroup>& groups,
                              const std::optional<PopupPlace>& at) {
  json out{{"groups", groups_json(groups)}};
  if (at)
    out["at"] = json{{"x", at->x}, {"y", at->y}, {"width", at->width}, {"height", at->height}};
  return dump(out);
}

// Takes the same text as parse_context_menu but has no error to report: one missing or non-numeric
// member drops the whole place, and the menu can still open without it.
std::optional<PopupPlace> parse_popup_place(std::string_view text) {
  json value = json::parse(text, nullptr, false);
  if (value.is_discarded() || !value.is_object())
    return std::nullopt;
  auto at = value.find("at");
  if (at == value.end() || !at->is_object())
    return std::nullopt;
  const auto number = [&](const char* key) -> std::optional<double> {
    auto found = at->find(key);
    if (found == at->end() || !found->is_number())
      return std::nullopt;
    const double n = found->get<double>();
    if (!std::isfinite(n))
      return std::nullopt;
    return n;
  };
  const auto x = number("x"), y = number("y"), width = number("width"), height = number("height");
  if (!x || !y || !width || !height)
    return std::nullopt;
  // Positions may be negative, sizes may not: an x of -2000000 becomes -1000000, a width of -5
  // becomes 0.
  const auto clamp = [](double n, double low) {
    return std::clamp(n, low, kMaxPopupCoordinate);
  };
  return PopupPlace{clamp(*x, -kMaxPopupCoordinate), clamp(*y, -kMaxPopupCoordinate),
                    clamp(*width, 0), clamp(*height, 0)};
}

// Splits off the key at the end first, then reads what is left as modifiers in whatever order they
// come. Modifier names are case-sensitive, and repeating one changes nothing.
std::optional<Accelerator> parse_shortcut(std::string_view shortcut) {
  Accelerator out;
  std::string_view rest = shortcut;
  std::string_view key;
  // The plus key needs its own case because "+" is also the separator: "Ctrl++" gives the key "+"
  // and leaves "Ctrl". A lone "+" is too short for this, ends with an empty key and is refused.
  if (rest.size() >= 2 && rest.substr(rest.size() - 2) == "++") {
    key = "+";
    rest.remove_suffix(2);
  } else {
    auto plus = rest.rfind('+');
    key = plus == std::string_view::npos ? rest : rest.substr(plus + 1);
    rest = plus == std::string_view::npos ? std::string_view() : rest.substr(0, plus);
  }
  while (!rest.empty()) {
    auto plus = rest.find('+');
    // For the last modifier find gives npos, and substr then takes all that remains.
    std::string_view mod = rest.substr(0, plus);
    rest = plus == std::string_view::npos ? std::string_view() : rest.substr(plus + 1);
    if (mod == "CmdOrCtrl" || mod == "Ctrl" || mod == "Control" || mod == "CommandOrControl") {
      out.ctrl = true;
    } else if (mod == "Shift") {
      out.shift = true;
    } else if (mod == "Alt") {
      out.alt = true;
    } else {
      return std::nullopt;
    }
  }
  if (key.empty())
    return std::nullopt;
  if (key == "+") {
    out.key = "plus";
    return out;
  }
  for (char c : key) {
    bool alphanumeric = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alphanumeric)
      return std::nullopt;
    // A capital letter does not ask for Shift: "Ctrl+O" gives "o" with shift still false.
    out.key += ascii_lower(c);
  }
  return out;
}

// Example: "&Cut && my_file" becomes "_Cut & my__file".
std::string mnemonic_title(std::string_view title) {
  std::string out;
  for (std::size_t i = 0; i < title.size(); ++i) {
    char c = title[i];
    if (c == '&') {
      // The length test keeps a final "&" from reading past the end; the extra step over the
      // second "&" keeps it from being taken as an access key.
      if (i + 1 < title.size() && title[i + 1] == '&') {
        out += '&';
        ++i;
      } else {
        out += '_';
      }
    } else if (c == '_') {
      out += "__";
    } else {
      out += c;
    }
  }
  return out;
}

} // namespace vemra::shell
