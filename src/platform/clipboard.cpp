/*
 * Offers a file or a path to other programs through GTK's clipboard, handing over data only when
 * it is asked for. Both public functions build a heap-allocated Held and a target table, then pass
 * them to hold(), which registers two callbacks. GTK calls serve() for each request and release()
 * once the content is replaced, so the texts must outlive the call that set them.
 */
#include "platform/clipboard.h"

#include <gtk/gtk.h>

#include <vector>

#include "platform/gio_handles.h"
#include "platform/launcher.h"

namespace vemra::platform {

namespace {

// What the clipboard serves while we own it, freed when another owner takes it.
struct Held {
  // One text per target, by the target's info number.
  std::vector<std::string> texts;
  bool as_text = false; // served through GTK's text conversion (every text target)
};

// For a file, info is the index into texts; for a path it is ignored and GTK converts the one text
// to the requested target.
void serve(GtkClipboard*, GtkSelectionData* selection, guint info, gpointer data) {
  auto* held = static_cast<Held*>(data);
  if (held->as_text) {
    const std::string& text = held->texts.front();
    gtk_selection_data_set_text(selection, text.c_str(), static_cast<gint>(text.size()));
    return;
  }
  if (info >= held->texts.size())
    return;
  const std::string& text = held->texts[info];
  // The 8 is the number of bits per unit, marking the data as plain bytes.
  gtk_selection_data_set(selection, gtk_selection_data_get_target(selection), 8,
                         reinterpret_cast<const guchar*>(text.data()),
                         static_cast<gint>(text.size()));
}

void release(GtkClipboard*, gpointer data) {
  delete static_cast<Held*>(data);
}

// Takes ownership of held in every case. GTK does not run the callbacks when setting fails, so
// both failure paths delete it here; after success only release() may.
vemra::expected<void, std::string> hold(GtkTargetEntry* targets, int count, Held* held) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) {
    delete held;
    return vemra::unexpected(std::string(kNoClipboardText));
  }
  GtkClipboard* clipboard = gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD);
  if (!gtk_clipboard_set_with_data(clipboard, targets, static_cast<guint>(count), serve, release,
                                   held)) {
    delete held;
    return vemra::unexpected(std::string("the clipboard could not be taken"));
  }
  // A clipboard manager may keep every target after Vemra ends.
  gtk_clipboard_set_can_store(clipboard, nullptr, 0);
  return {};
}

} // namespace

vemra::expected<void, std::string> put_file_on_clipboard(const std::string& path) {
  auto uri = file_uri(path);
  if (!uri)
    return vemra::unexpected(uri.error());
  // The last number of each target must match the position of its text in Held below.
  GtkTargetEntry targets[] = {
      {const_cast<gchar*>("text/uri-list"), 0, 0},
      {const_cast<gchar*>("x-special/gnome-copied-files"), 0, 1},
  };
  // A URI list ends each line with CR LF. The GNOME format names the operation on its first line,
  // then the URI, with no line end after it.
  auto* held = new Held{{*uri + "\r\n", "copy\n" + *uri}, false};
  return hold(targets, 2, held);
}

vemra::expected<void, std::string> put_path_on_clipboard(const std::string& path) {
  GtkTargetList* list = gtk_target_list_new(nullptr, 0);
  // GTK supplies its own set of text targets, all with info 0, so one stored text answers each of
  // them.
  gtk_target_list_add_text_targets(list, 0);
  gint count = 0;
  GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
  gtk_target_list_unref(list);
  auto result = hold(targets, count, new Held{{path}, true});
  gtk_target_table_free(targets, count);
  return result;
}

} // namespace vemra::platform
