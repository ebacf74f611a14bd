// The native menus of one desktop window: a GTK 3 menu bar above the web view, built from the
// front end's description and changed in place by its updates (accelerators, access keys, check
// items, the standard Cut, Copy and Paste as the web view's editing commands); context menus at
// the pointer of the right-click that asked for them (or, for the menu key, at the place the page
// gives, else in the middle of the view); and WebKit's own context menu, kept only inside
// editable fields.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "shell/bridge_message.h"
#include "shell/invocation.h"
#include "shell/menu_model.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;
typedef struct _GtkAccelGroup GtkAccelGroup;
typedef struct _WebKitWebView WebKitWebView;
typedef union _GdkEvent GdkEvent;

namespace vemra::shell {

class WindowMenus {
public:
  // Called on the main thread with the id of a chosen item of the menu bar.
  using Chosen = std::function<void(const std::string& id)>;

  // Puts the view into the window below an (empty) menu bar slot and takes over the view's
  // context menu. The window and the view must outlive this object.
  WindowMenus(GtkWindow* window, WebKitWebView* view, Chosen chosen);
  ~WindowMenus();
  WindowMenus(const WindowMenus&) = delete;
  WindowMenus& operator=(const WindowMenus&) = delete;

  // Answers the Menu, MenuUpdate and Popup messages of the window's page; false for others.
  bool handle(const BridgeMessage& message, Reply& reply);

  struct ItemData;
  struct PopupData;

private:
  friend struct WindowMenusCallbacks;
  void build(MenuBar bar);
  void update(const std::vector<MenuItemUpdate>& updates);
  void popup(std::vector<MenuGroup> groups, std::optional<PopupPlace> at, Reply reply);
  GtkWidget* make_item(const MenuItem& item, bool in_bar);

  WebKitWebView* view_;
  GtkWidget* box_;
  GtkWidget* bar_ = nullptr; // the built menu bar, or null
  GtkAccelGroup* accel_;
  Chosen chosen_;
  MenuBar model_;
  std::map<std::string, GtkWidget*> items_; // id -> menu item of the bar
  // GTK sets a check item's state by activating it: such activations are ours, not the user's.
  bool setting_checks_ = false;
  // The view's last right-button press or menu key (a copy, owned): the page asks for its context
  // menu over the bridge after the event is over, and GTK shows a popup only for an event.
  GdkEvent* trigger_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vemra::shell
