#include "shell/menus.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <memory>
#include <utility>

namespace vemra::shell {

namespace {

// WebKit's own context menu is kept where the user edits text (spelling, cut and paste); every
// other right-click is the page's to answer.
gboolean context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult* hit,
                      gpointer) {
  return webkit_hit_test_result_context_is_editable(hit) ? FALSE : TRUE;
}

const char* editing_command(MenuItem::Kind kind) {
  switch (kind) {
  case MenuItem::Kind::Cut:
    return WEBKIT_EDITING_COMMAND_CUT;
  case MenuItem::Kind::Copy:
    return WEBKIT_EDITING_COMMAND_COPY;
  case MenuItem::Kind::Paste:
    return WEBKIT_EDITING_COMMAND_PASTE;
  default:
    return nullptr;
  }
}

const char* standard_label(MenuItem::Kind kind) {
  switch (kind) {
  case MenuItem::Kind::Cut:
    return "Cu_t";
  case MenuItem::Kind::Copy:
    return "_Copy";
  case MenuItem::Kind::Paste:
    return "_Paste";
  default:
    return "";
  }
}

// The standard items' keys.
const char* standard_key(MenuItem::Kind kind) {
  switch (kind) {
  case MenuItem::Kind::Cut:
    return "x";
  case MenuItem::Kind::Copy:
    return "c";
  case MenuItem::Kind::Paste:
    return "v";
  default:
    return nullptr;
  }
}

void add_accelerator(GtkWidget* item, GtkAccelGroup* accel, const Accelerator& key) {
  guint keyval = gdk_keyval_from_name(key.key.c_str());
  if (keyval == GDK_KEY_VoidSymbol || keyval == 0)
    return;
  auto mods = static_cast<GdkModifierType>((key.ctrl ? GDK_CONTROL_MASK : 0) |
                                           (key.shift ? GDK_SHIFT_MASK : 0) |
                                           (key.alt ? GDK_MOD1_MASK : 0));
  gtk_widget_add_accelerator(item, "activate", accel, keyval, mods, GTK_ACCEL_VISIBLE);
}

} // namespace

// What an item of the bar or of a popup knows when it is activated.
struct WindowMenus::ItemData {
  WindowMenus* menus;
  std::shared_ptr<bool> alive;
  MenuItem::Kind kind;
  std::string id;
  bool in_bar;
  std::shared_ptr<PopupData> popup; // for popup items
};

// One open context menu: answered once, with the chosen id or null.
struct WindowMenus::PopupData {
  std::optional<Reply> reply;
  GtkWidget* menu = nullptr;
  void answer(const std::string& json) {
    if (reply) {
      reply->resolve(json);
      reply.reset();
    }
  }
};

namespace {

using ItemData = WindowMenus::ItemData;
using PopupData = WindowMenus::PopupData;

void free_item_data(gpointer data, GClosure*) {
  delete static_cast<ItemData*>(data);
}

} // namespace

struct WindowMenusCallbacks {
  static void activated(GtkMenuItem* item, gpointer data) {
    auto* d = static_cast<ItemData*>(data);
    if (!*d->alive || d->menus->setting_checks_)
      return;
    WindowMenus* menus = d->menus;
    if (const char* command = editing_command(d->kind)) {
      webkit_web_view_execute_editing_command(menus->view_, command);
      if (d->popup)
        d->popup->answer("null");
      return;
    }
    if (d->popup) {
      d->popup->answer(json_string(d->id));
      return;
    }
    if (d->kind == MenuItem::Kind::Check) {
      // The page decides what is checked: GTK's own toggle is taken back until it says so.
      const MenuItem* model = find_menu_item(menus->model_, d->id);
      bool checked = model && model->checked;
      if (gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item)) != checked) {
        menus->setting_checks_ = true;
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), checked);
        menus->setting_checks_ = false;
      }
    }
    menus->chosen_(d->id);
  }

  // A popup closes before its chosen item is activated: the answer "nothing chosen" waits for the
  // main loop's next turn, by which the item has answered.
  static gboolean popup_closed_later(gpointer data) {
    auto* holder = static_cast<std::shared_ptr<PopupData>*>(data);
    (*holder)->answer("null");
    if ((*holder)->menu) {
      gtk_widget_destroy((*holder)->menu);
      (*holder)->menu = nullptr;
    }
    delete holder;
    return G_SOURCE_REMOVE;
  }

  static void popup_deactivated(GtkMenuShell*, gpointer data) {
    auto* popup = static_cast<std::shared_ptr<PopupData>*>(data);
    g_idle_add(&popup_closed_later, new std::shared_ptr<PopupData>(*popup));
  }

  static void free_popup_holder(gpointer data, GClosure*) {
    delete static_cast<std::shared_ptr<PopupData>*>(data);
  }

  // Kept before WebKit sees them (these handlers run first); the event goes on to the page.
  static void keep_trigger(WindowMenus* menus, GdkEvent* event) {
    if (menus->trigger_)
      gdk_event_free(menus->trigger_);
    menus->trigger_ = gdk_event_copy(event);
  }
  static gboolean button_pressed(GtkWidget*, GdkEventButton* event, gpointer data) {
    if (event->type == GDK_BUTTON_PRESS && event->button == GDK_BUTTON_SECONDARY)
      keep_trigger(static_cast<WindowMenus*>(data), reinterpret_cast<GdkEvent*>(event));
    return FALSE;
  }
  static gboolean key_pressed(GtkWidget*, GdkEventKey* event, gpointer data) {
    const bool menu_key = event->keyval == GDK_KEY_Menu ||
                          (event->keyval == GDK_KEY_F10 && (event->state & GDK_SHIFT_MASK));
    if (menu_key)
      keep_trigger(static_cast<WindowMenus*>(data), reinterpret_cast<GdkEvent*>(event));
    return FALSE;
  }
};

using Callbacks = WindowMenusCallbacks;

WindowMenus::WindowMenus(GtkWindow* window, WebKitWebView* view, Chosen chosen)
    : view_(view), chosen_(std::move(chosen)) {
  box_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_end(GTK_BOX(box_), GTK_WIDGET(view), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window), box_);
  accel_ = gtk_accel_group_new();
  gtk_window_add_accel_group(window, accel_);
  g_signal_connect(view, "context-menu", G_CALLBACK(&context_menu), nullptr);
  g_signal_connect(view, "button-press-event", G_CALLBACK(&Callbacks::button_pressed), this);
  g_signal_connect(view, "key-press-event", G_CALLBACK(&Callbacks::key_pressed), this);
}

WindowMenus::~WindowMenus() {
  *alive_ = false;
  g_signal_handlers_disconnect_by_data(view_, this);
  if (trigger_)
    gdk_event_free(trigger_);
  g_object_unref(accel_);
}

bool WindowMenus::handle(const BridgeMessage& message, Reply& reply) {
  switch (message.kind) {
  case BridgeMessage::Kind::Menu: {
    auto bar = parse_menu_bar(message.menu);
    if (!bar) {
      reply.reject(json_string(bar.error()));
    } else {
      build(std::move(*bar));
      reply.resolve("null");
    }
    return true;
  }
  case BridgeMessage::Kind::MenuUpdate: {
    auto updates = parse_menu_updates(message.menu);
    if (!updates) {
      reply.reject(json_string(updates.error()));
    } else if (!bar_) {
      reply.reject(json_string("the window has no menu to update"));
    } else {
      update(*updates);
      reply.resolve("null");
    }
    return true;
  }
  case BridgeMessage::Kind::Popup: {
    auto groups = parse_context_menu(message.menu);
    if (!groups) {
      reply.reject(json_string(groups.error()));
    } else {
      popup(std::move(*groups), parse_popup_place(message.menu), std::move(reply));
    }
    return true;
  }
  default:
    return false;
  }
}

GtkWidget* WindowMenus::make_item(const MenuItem& item, bool in_bar) {
  GtkWidget* widget;
  switch (item.kind) {
  case MenuItem::Kind::Check:
    widget = gtk_check_menu_item_new_with_label(item.label.c_str());
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), item.checked);
    break;
  case MenuItem::Kind::Plain:
    widget = gtk_menu_item_new_with_label(item.label.c_str());
    break;
  default:
    widget = gtk_menu_item_new_with_mnemonic(standard_label(item.kind));
    break;
  }
  gtk_widget_set_sensitive(widget, item.enabled);
  if (in_bar) {
    if (const char* key = standard_key(item.kind)) {
      add_accelerator(widget, accel_, Accelerator{key, true, false, false});
    } else if (auto key = parse_shortcut(item.shortcut)) {
      add_accelerator(widget, accel_, *key);
    }
  }
  auto* data = new ItemData{this, alive_, item.kind, item.id, in_bar, nullptr};
  g_signal_connect_data(widget, "activate", G_CALLBACK(&Callbacks::activated), data,
                        &free_item_data, GConnectFlags(0));
  return widget;
}

void WindowMenus::build(MenuBar bar) {
  if (bar_)
    gtk_widget_destroy(bar_); // its accelerators go with its items
  items_.clear();
  model_ = std::move(bar);
  bar_ = gtk_menu_bar_new();
  for (const Menu& menu : model_.menus) {
    GtkWidget* title = gtk_menu_item_new_with_mnemonic(mnemonic_title(menu.title).c_str());
    GtkWidget* submenu = gtk_menu_new();
    gtk_menu_set_accel_group(GTK_MENU(submenu), accel_);
    bool first = true;
    for (const MenuGroup& group : menu.groups) {
      if (group.empty())
        continue;
      if (!first)
        gtk_menu_shell_append(GTK_MENU_SHELL(submenu), gtk_separator_menu_item_new());
      first = false;
      for (const MenuItem& item : group) {
        GtkWidget* widget = make_item(item, true);
        if (!item.id.empty())
          items_[item.id] = widget;
        gtk_menu_shell_append(GTK_MENU_SHELL(submenu), widget);
      }
    }
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(title), submenu);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar_), title);
  }
  gtk_box_pack_start(GTK_BOX(box_), bar_, FALSE, FALSE, 0);
  gtk_widget_show_all(bar_);
}

void WindowMenus::update(const std::vector<MenuItemUpdate>& updates) {
  apply_menu_updates(model_, updates);
  for (const MenuItemUpdate& u : updates) {
    auto it = items_.find(u.id);
    const MenuItem* item = find_menu_item(model_, u.id);
    if (it == items_.end() || !item)
      continue;
    GtkWidget* widget = it->second;
    if (u.label)
      gtk_menu_item_set_label(GTK_MENU_ITEM(widget), item->label.c_str());
    if (u.enabled)
      gtk_widget_set_sensitive(widget, item->enabled);
    if (u.checked && GTK_IS_CHECK_MENU_ITEM(widget)) {
      setting_checks_ = true;
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), item->checked);
      setting_checks_ = false;
    }
  }
}

void WindowMenus::popup(std::vector<MenuGroup> groups, std::optional<PopupPlace> at,
                        Reply reply) {
  auto data = std::make_shared<PopupData>();
  data->reply.emplace(std::move(reply));
  // Each press or key asks for one menu; without one GTK would show nothing and the page would
  // wait for an answer that never comes.
  std::unique_ptr<GdkEvent, decltype(&gdk_event_free)> trigger(std::exchange(trigger_, nullptr),
                                                               &gdk_event_free);
  if (!trigger) {
    data->answer("null");
    return;
  }
  GtkWidget* menu = gtk_menu_new();
  data->menu = menu;
  bool first = true;
  for (const MenuGroup& group : groups) {
    if (group.empty())
      continue;
    if (!first)
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
    first = false;
    for (const MenuItem& item : group) {
      GtkWidget* widget = make_item(item, false);
      // make_item's data has no popup: the popup's own item data replaces it.
      g_signal_handlers_disconnect_matched(widget, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                           reinterpret_cast<gpointer>(&Callbacks::activated),
                                           nullptr);
      auto* item_data = new ItemData{this, alive_, item.kind, item.id, false, data};
      g_signal_connect_data(widget, "activate", G_CALLBACK(&Callbacks::activated), item_data,
                            &free_item_data, GConnectFlags(0));
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
    }
  }
  g_signal_connect_data(menu, "deactivate", G_CALLBACK(&Callbacks::popup_deactivated),
                        new std::shared_ptr<PopupData>(data), &Callbacks::free_popup_holder,
                        GConnectFlags(0));
  gtk_menu_attach_to_widget(GTK_MENU(menu), GTK_WIDGET(view_), nullptr);
  gtk_widget_show_all(menu);
  if (gdk_event_get_event_type(trigger.get()) == GDK_KEY_PRESS && at) {
    // From the keyboard there is no pointer to go by: the menu opens below the place the page
    // gave (the selected row), or above it when there is no room below.
    GtkWidget* view = GTK_WIDGET(view_);
    const double zoom = webkit_web_view_get_zoom_level(view_);
    GdkRectangle rect{static_cast<int>(at->x * zoom), static_cast<int>(at->y * zoom),
                      std::max(1, static_cast<int>(at->width * zoom)),
                      std::max(1, static_cast<int>(at->height * zoom))};
    // The rectangle is taken in the view's window: a view without a window of its own draws in
    // its parent's, at its allocation.
    if (!gtk_widget_get_has_window(view)) {
      GtkAllocation allocation;
      gtk_widget_get_allocation(view, &allocation);
      rect.x += allocation.x;
      rect.y += allocation.y;
    }
    gtk_menu_popup_at_rect(GTK_MENU(menu), gtk_widget_get_window(view), &rect,
                           GDK_GRAVITY_SOUTH_WEST, GDK_GRAVITY_NORTH_WEST, trigger.get());
  } else if (gdk_event_get_event_type(trigger.get()) == GDK_KEY_PRESS) {
    // A key without a place: the menu opens in the middle of the view.
    gtk_menu_popup_at_widget(GTK_MENU(menu), GTK_WIDGET(view_), GDK_GRAVITY_CENTER,
                             GDK_GRAVITY_NORTH_WEST, trigger.get());
  } else {
    gtk_menu_popup_at_pointer(GTK_MENU(menu), trigger.get());
  }
  if (!gtk_widget_get_visible(menu)) {
    // Not shown (no grab could be had): no deactivation will come to answer for it.
    data->answer("null");
    data->menu = nullptr;
    gtk_widget_destroy(menu);
  }
}

} // namespace vemra::shell
