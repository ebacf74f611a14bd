// The menus the front end describes for the shell: a window's menu bar (menus of groups of items,
// groups drawn apart by separators) and a context menu (groups of items), read from their JSON
// descriptions, changed in place by item updates, and the shortcut texts turned into keys. Both
// shells read them alike: the desktop shell builds GTK menus from them, the HTTP shell keeps them
// for the browser tests to look at and choose from.
//
//   {"menus":[{"title":"&File","groups":[[{"id":"add-folder","label":"Add folder…","enabled":true,
//     "shortcut":"CmdOrCtrl+O","checked":null}, {"standard":"cut"}], ...]}]}
//   context menu: {"groups":[[item, ...], ...], "at":{"x":..,"y":..,"width":..,"height":..}}
//                                                  updates: [{"id":..,"label":..,"enabled":..,
//                                                               "checked":..}]
// "checked" true or false makes a check item, null (or absent) a plain one. "&" in a title marks
// its access key; "&&" is a plain "&".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.h"

namespace vemra::shell {

struct MenuItem {
  enum class Kind { Plain, Check, Cut, Copy, Paste };
  Kind kind = Kind::Plain;
  std::string id;       // empty for the standard editing items
  std::string label;    // shown as it stands
  std::string shortcut; // "CmdOrCtrl+Shift+Z", empty for none
  bool enabled = true;
  bool checked = false;
};

using MenuGroup = std::vector<MenuItem>;

struct Menu {
  std::string title;
  std::vector<MenuGroup> groups;
};

struct MenuBar {
  std::vector<Menu> menus;
};

struct MenuItemUpdate {
  std::string id;
  std::optional<std::string> label;
  std::optional<bool> enabled;
  std::optional<bool> checked;
};

// The event that tells a window an item of its menu bar was chosen; payload {"window":..,"id":..}.
inline constexpr std::string_view kMenuEvent = "vemra:menu";
std::string menu_event_payload(std::string_view window, std::string_view id);

vemra::expected<MenuBar, std::string> parse_menu_bar(std::string_view json);
vemra::expected<std::vector<MenuGroup>, std::string> parse_context_menu(std::string_view json);
vemra::expected<std::vector<MenuItemUpdate>, std::string> parse_menu_updates(std::string_view json);

// Where the page asks a context menu opened from the keyboard to pop up: the rectangle of what it
// belongs to (the selected row), in CSS pixels from the view's top-left corner; the menu opens
// below it, or above when there is no room.
struct PopupPlace {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};
// The context menu's "at", when it is an object of four finite numbers (sizes below 0 are 0);
// none otherwise.
std::optional<PopupPlace> parse_popup_place(std::string_view json);

// Applies the updates to the items of those ids; an id the menu lacks is passed over.
void apply_menu_updates(MenuBar& bar, const std::vector<MenuItemUpdate>& updates);

// The item of that id, or null.
const MenuItem* find_menu_item(const MenuBar& bar, std::string_view id);
const MenuItem* find_menu_item(const std::vector<MenuGroup>& groups, std::string_view id);

// The description again, as the HTTP shell shows it to tests.
std::string menu_bar_json(const MenuBar& bar);
std::string context_menu_json(const std::vector<MenuGroup>& groups,
                              const std::optional<PopupPlace>& at = std::nullopt);

// A shortcut as a key and modifiers: "CmdOrCtrl+O" is Ctrl and "o" here (the shell runs on Linux);
// a trailing "+" names the plus key. None for a text that names no key.
struct Accelerator {
  std::string key; // lower case: "o", "1", "plus", "f5"
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
};
std::optional<Accelerator> parse_shortcut(std::string_view shortcut);

// A title with "&" access keys in the mnemonic form of GTK ("_File"; a literal "_" doubled).
std::string mnemonic_title(std::string_view title);

} // namespace vemra::shell
