// Reads the clipboard of the display from a process of its own, as another application pasting
// would: `clipboard_reader text` prints the clipboard as UTF-8 text, `clipboard_reader <target>`
// prints the raw bytes of that target ("text/uri-list"). Exit code 2 when the clipboard offers
// nothing of the kind.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 2 || !gtk_init_check(&argc, &argv))
    return 1;
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  if (std::strcmp(argv[1], "text") == 0) {
    gchar* text = gtk_clipboard_wait_for_text(clipboard);
    if (!text)
      return 2;
    std::fwrite(text, 1, std::strlen(text), stdout);
    g_free(text);
    return 0;
  }
  GtkSelectionData* data =
      gtk_clipboard_wait_for_contents(clipboard, gdk_atom_intern(argv[1], FALSE));
  if (!data || gtk_selection_data_get_length(data) < 0)
    return 2;
  std::fwrite(gtk_selection_data_get_data(data), 1,
              static_cast<std::size_t>(gtk_selection_data_get_length(data)), stdout);
  gtk_selection_data_free(data);
  return 0;
}
