// The menus the front end describes: reading the menu bar, context menus and item updates, what
// is refused, the shortcut texts as keys and the access keys as GTK mnemonics.
#include <gtest/gtest.h>

#include "shell/menu_model.h"

namespace vemra::shell {
namespace {

// Two tests rely on the variety in this bar: "checked" is null for add-folder and exit, left out
// for undo and true for go-browse, and the first Edit group holds standard items, which carry
// neither id nor label.
constexpr const char* kBar =
    R"({"menus":[{"title":"&File","groups":[[{"id":"add-folder","label":"Add folder…",)"
    R"("enabled":true,"shortcut":"CmdOrCtrl+O","checked":null}],[{"id":"exit","label":"Exit",)"
    R"("enabled":true,"shortcut":null,"checked":null}]]},{"title":"&Edit","groups":[[)"
    R"({"standard":"cut"},{"standard":"copy"},{"standard":"paste"}],[{"id":"undo","label":"Undo",)"
    R"("enabled":false,"shortcut":"CmdOrCtrl+Z"}]]},{"title":"&Go","groups":[[{"id":"go-browse",)"
    R"("label":"Browse","enabled":true,"shortcut":"CmdOrCtrl+1","checked":true}]]}]})";

TEST(MenuModel, ReadsTheMenuBarAndWritesItBackInItsCanonicalForm) {
  auto bar = parse_menu_bar(kBar);
  ASSERT_TRUE(bar) << bar.error();
  ASSERT_EQ(bar->menus.size(), 3u);
  EXPECT_EQ(bar->menus[0].title, "&File");
  // The indexes run menu, group, item, so this is the first item of File's first group.
  EXPECT_EQ(bar->menus[0].groups[0][0].shortcut, "CmdOrCtrl+O");
  EXPECT_EQ(bar->menus[1].groups[0][1].kind, MenuItem::Kind::Copy);
  EXPECT_FALSE(bar->menus[1].groups[1][0].enabled);
  EXPECT_EQ(bar->menus[1].groups[1][0].kind, MenuItem::Kind::Plain); // "checked" left out
  // A "checked" that is true or false makes a check item; null or no value leaves it plain.
  EXPECT_EQ(bar->menus[2].groups[0][0].kind, MenuItem::Kind::Check);
  EXPECT_TRUE(bar->menus[2].groups[0][0].checked);
  // The written form need not equal kBar, so two written forms are compared: reading one back and
  // writing it again must change nothing.
  auto again = parse_menu_bar(menu_bar_json(*bar));
  ASSERT_TRUE(again);
  EXPECT_EQ(menu_bar_json(*again), menu_bar_json(*bar));
}

TEST(MenuModel, UpdatesChangeTextEnabledAndCheckedOfTheItemsNamed) {
  auto bar = parse_menu_bar(kBar);
  ASSERT_TRUE(bar);
  // Each update covers another case: undo changes its label and enabled state, go-browse gives
  // only "checked", exit gives "checked" to a plain item, and gone names no item of the bar, which
  // must not make the parse fail.
  auto updates = parse_menu_updates(
      R"([{"id":"undo","label":"Undo Tag 2 documents","enabled":true,"checked":null},)"
      R"({"id":"go-browse","checked":false},{"id":"exit","checked":true},{"id":"gone","label":"x"}])");
  ASSERT_TRUE(updates) << updates.error();
  apply_menu_updates(*bar, *updates);
  const MenuItem* undo = find_menu_item(*bar, "undo");
  ASSERT_NE(undo, nullptr);
  EXPECT_EQ(undo->label, "Undo Tag 2 documents");
  EXPECT_TRUE(undo->enabled);
  EXPECT_FALSE(find_menu_item(*bar, "go-browse")->checked);
  // A plain item does not become a check item.
  EXPECT_EQ(find_menu_item(*bar, "exit")->kind, MenuItem::Kind::Plain);
  EXPECT_EQ(find_menu_item(*bar, "gone"), nullptr);
}

TEST(MenuModel, RefusesDescriptionsThatAreNotMenus) {
  // The mistakes sit deeper as the list goes on: first the outer shape, then a menu without a
  // title, a group that is an object instead of a list, and last single items with a missing id, a
  // text for a boolean, an unknown modifier or an unknown standard name.
  const char* bars[] = {
      "",
      "[]",
      R"({"menus":{}})",
      R"({"menus":[{"groups":[]}]})",
      R"({"menus":[{"title":"F","groups":[{"id":"a"}]}]})",
      R"({"menus":[{"title":"F","groups":[[{"label":"no id"}]]}]})",
      R"({"menus":[{"title":"F","groups":[[{"id":"a","label":"A","enabled":"yes"}]]}]})",
      R"({"menus":[{"title":"F","groups":[[{"id":"a","label":"A","shortcut":"Hyper+Q"}]]}]})",
      R"({"menus":[{"title":"F","groups":[[{"standard":"delete"}]]}]})",
  };
  for (const char* text : bars)
    EXPECT_FALSE(parse_menu_bar(text)) << text;
  // Every item here is well formed and has its own id, i0 to i599, so only their number can get
  // the bar refused.
  std::string many = R"({"menus":[{"title":"F","groups":[[)";
  for (int i = 0; i < 600; ++i)
    many += std::string(i ? "," : "") + R"({"id":"i)" + std::to_string(i) + R"(","label":"x"})";
  many += "]]}]}";
  EXPECT_FALSE(parse_menu_bar(many));
  EXPECT_FALSE(parse_context_menu(R"({"groups":"no"})"));
  EXPECT_FALSE(parse_menu_updates(R"({"id":"a"})"));
  EXPECT_FALSE(parse_menu_updates(R"([{"id":"a","enabled":1}])"));
  // The empty second group is accepted, unlike the malformed shapes above.
  auto popup = parse_context_menu(R"({"groups":[[{"id":"preview","label":"Preview"}],[]]})");
  ASSERT_TRUE(popup);
  EXPECT_EQ(find_menu_item(*popup, "preview")->label, "Preview");
}

// A context menu opened from the keyboard carries the place the page gives (the selected row's
// rectangle); the shell popped such menus up in the middle of the view.
TEST(MenuModel, AContextMenuCarriesItsPlace) {
  const char* groups = R"("groups":[[{"id":"preview","label":"Preview"}]])";
  // Builds a whole menu description around the given "at" member; an empty text leaves the member
  // out altogether.
  const auto place = [&](const std::string& at) {
    return parse_popup_place("{" + std::string(groups) + (at.empty() ? "" : "," + at) + "}");
  };
  auto at = place(R"("at":{"x":270.5,"y":190,"width":880,"height":29})");
  ASSERT_TRUE(at);
  EXPECT_EQ(at->x, 270.5);
  EXPECT_EQ(at->y, 190);
  EXPECT_EQ(at->width, 880);
  EXPECT_EQ(at->height, 29);
  // Out-of-range numbers are limited, not refused: y drops from 1e300 to 1e6 and the width rises
  // from -3 to 0, while a negative x of -5 stays as it is.
  auto negative = place(R"("at":{"x":-5,"y":1e300,"width":-3,"height":0})");
  ASSERT_TRUE(negative);
  EXPECT_EQ(negative->x, -5);
  EXPECT_EQ(negative->y, 1e6);
  EXPECT_EQ(negative->width, 0);
  // A place needs all four members as numbers in an object; anything less gives no place at all.
  for (const char* bad : {"", R"("at":null)", R"("at":{"x":1,"y":2,"width":3})",
                          R"("at":{"x":"1","y":2,"width":3,"height":4})", R"("at":[1,2,3,4])"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(place(bad));
  }
  EXPECT_FALSE(parse_popup_place("not json"));
  // The HTTP shell shows the place to the browser tests beside the items.
  auto menu = parse_context_menu("{" + std::string(groups) + "}");
  ASSERT_TRUE(menu);
  // The comparison is on exact text, so it also fixes the alphabetical order of the keys, the
  // decimal form of whole numbers and the defaults written for members the input left out.
  EXPECT_EQ(context_menu_json(*menu, PopupPlace{1, 2, 3, 4}),
            R"({"at":{"height":4.0,"width":3.0,"x":1.0,"y":2.0},"groups":[[{"checked":null,)"
            R"("enabled":true,"id":"preview","label":"Preview","shortcut":null}]]})");
}

TEST(MenuModel, ShortcutsAreKeysWithModifiers) {
  struct Case {
    const char* text;
    bool ok;
    const char* key;
    bool ctrl, shift, alt;
  };
  // Keys come out in lower case, and a plus sign after the separator is itself the key:
  // "CmdOrCtrl++" gives "plus" with ctrl, whereas "CmdOrCtrl+" has no key and is refused.
  const Case cases[] = {
      {"CmdOrCtrl+O", true, "o", true, false, false},
      {"CmdOrCtrl+Shift+Z", true, "z", true, true, false},
      {"Alt+F4", true, "f4", false, false, true},
      {"CmdOrCtrl++", true, "plus", true, false, false},
      {"CmdOrCtrl+1", true, "1", true, false, false},
      {"F", true, "f", false, false, false},
      {"CmdOrCtrl+", false, "", false, false, false},
      {"Super+O", false, "", false, false, false},
      {"CmdOrCtrl+Page Up", false, "", false, false, false},
  };
  for (const Case& c : cases) {
    auto got = parse_shortcut(c.text);
    // Stops the test on a mismatch, so past the check below a result is present and was expected;
    // the key and modifiers of refused rows are not compared.
    ASSERT_EQ(got.has_value(), c.ok) << c.text;
    if (!got)
      continue;
    EXPECT_EQ(got->key, c.key) << c.text;
    EXPECT_EQ(got->ctrl, c.ctrl) << c.text;
    EXPECT_EQ(got->shift, c.shift) << c.text;
    EXPECT_EQ(got->alt, c.alt) << c.text;
  }
}

TEST(MenuModel, AccessKeysBecomeMnemonics) {
  // GTK marks the access key with an underscore, so a single & turns into one, a doubled &&
  // becomes a literal &, and an underscore already in the title is doubled to stay visible.
  EXPECT_EQ(mnemonic_title("&File"), "_File");
  EXPECT_EQ(mnemonic_title("Save && quit"), "Save & quit");
  EXPECT_EQ(mnemonic_title("my_file"), "my__file");
  EXPECT_EQ(mnemonic_title("Go"), "Go");
  // Quotes inside an id must be escaped for the payload to remain valid JSON.
  EXPECT_EQ(menu_event_payload("main", "go-\"x\""), R"({"id":"go-\"x\"","window":"main"})");
}

} // namespace
} // namespace vemra::shell
