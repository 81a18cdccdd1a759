// A GTK application that offers what a paste or a drop takes, on $DISPLAY,
// as other programs on the desktop would; it prints "ready" once it does and
// serves until it is killed.
//   paste_source image WIDTH HEIGHT   an image, as gtk_clipboard_set_image offers it
//   paste_source files URI...         a file manager's copy of the files
//   paste_source html MARKUP TEXT     rich text: text/html and plain text
//   paste_source drag URI...          a window that drags the files when dragged from

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Filled from the command line before anything is offered, and read by fill() each time another
// program asks for data. In html mode g_uris stays empty, which is how fill() knows to send
// g_text.
std::vector<std::string> g_uris;
std::string g_markup, g_text;

// Each URI ends with CRLF, the last one too: a and b give "a\r\nb\r\n".
std::string uri_list() {
  std::string list;
  for (const auto& uri : g_uris) list += uri + "\r\n";
  return list;
}

// A URI that names no local file gives a null path and is skipped. The separator depends on the
// text so far, not on the index, so a skipped first URI leaves no blank line at the top.
std::string paths_text() {
  std::string text;
  for (const auto& uri : g_uris) {
    gchar* path = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
    if (path) text += std::string(text.empty() ? "" : "\n") + path;
    g_free(path);
  }
  return text;
}

// Travels in the info field of a target entry and comes back to fill() when that target is asked
// for; several targets may share one value.
enum Info : guint { kCopiedFiles, kUriList, kText, kHtml };

void fill(GtkSelectionData* data, guint info) {
  std::string value;
  switch (info) {
    case kCopiedFiles: {
      value = "copy";
      for (const auto& uri : g_uris) value += "\n" + uri;
      break;
    }
    case kUriList:
      value = uri_list();
      break;
    case kHtml:
      value = g_markup;
      break;
    case kText:
      value = g_uris.empty() ? g_text : paths_text();
      // Converts to the encoding of the requested target and sets the type itself, so the raw call
      // below must not follow.
      gtk_selection_data_set_text(data, value.c_str(), -1);
      return;
  }
  gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8,
                         reinterpret_cast<const guchar*>(value.data()),
                         static_cast<gint>(value.size()));
}

void ready() {
  // Output to a pipe is buffered in full; without the flush the line would not get out while
  // gtk_main() runs.
  std::puts("ready");
  std::fflush(stdout);
}

// An opaque gradient: red grows to the right, green downwards. With width 4 the reds are 0, 63,
// 127 and 191. The caller owns the reference.
GdkPixbuf* picture(int width, int height) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      guchar* p = pixels + y * stride + x * 4;
      p[0] = static_cast<guchar>(x * 255 / width);
      p[1] = static_cast<guchar>(y * 255 / height);
      p[2] = 128;
      p[3] = 255;
    }
  }
  return pixbuf;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc < 2) return 2;
  const std::string mode = argv[1];
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  // The callback is a plain C function without captures, which is why the data it serves is
  // global.
  auto set = [&](std::vector<GtkTargetEntry> targets) {
    return gtk_clipboard_set_with_data(
        clipboard, targets.data(), static_cast<guint>(targets.size()),
        [](GtkClipboard*, GtkSelectionData* data, guint info, gpointer) { fill(data, info); },
        nullptr, nullptr);
  };
  // GtkTargetEntry takes a non-const char pointer, so string literals would not do.
  static char copied[] = "x-special/gnome-copied-files", uris[] = "text/uri-list",
              utf8[] = "UTF8_STRING", plain[] = "text/plain;charset=utf-8", html[] = "text/html";
  if (mode == "image" && argc == 4) {
    GdkPixbuf* pixbuf = picture(std::atoi(argv[2]), std::atoi(argv[3]));
    gtk_clipboard_set_image(clipboard, pixbuf);
    g_object_unref(pixbuf);
    ready();
  } else if (mode == "files") {
    for (int i = 2; i < argc; ++i) g_uris.emplace_back(argv[i]);
    if (!set({{copied, 0, kCopiedFiles}, {uris, 0, kUriList}, {utf8, 0, kText}})) return 1;
    ready();
  } else if (mode == "html" && argc == 4) {
    g_markup = argv[2];
    g_text = argv[3];
    if (!set({{html, 0, kHtml}, {utf8, 0, kText}, {plain, 0, kText}})) return 1;
    ready();
  } else if (mode == "drag") {
    for (int i = 2; i < argc; ++i) g_uris.emplace_back(argv[i]);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "drag source");
    gtk_window_set_default_size(GTK_WINDOW(window), 200, 200);
    GtkWidget* box = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(window), box);
    GtkTargetEntry targets[] = {{uris, 0, kUriList}, {utf8, 0, kText}};
    gtk_drag_source_set(box, GDK_BUTTON1_MASK, targets, 2, GDK_ACTION_COPY);
    g_signal_connect(box, "drag-data-get",
                     G_CALLBACK(+[](GtkWidget*, GdkDragContext*, GtkSelectionData* data,
                                    guint info, guint, gpointer) { fill(data, info); }),
                     nullptr);
    // A drag can start only from a window on the screen, so readiness waits for the map event.
    g_signal_connect(window, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) {
                       ready();
                       return FALSE;
                     }),
                     nullptr);
    // In the screen's bottom right corner, away from the window dropped on.
    GdkRectangle screen{};
    // On a 1280 by 1024 screen the window goes to (1060, 804), 20 pixels short of both edges
    // before any frame.
    gdk_monitor_get_geometry(gdk_display_get_monitor(gdk_display_get_default(), 0), &screen);
    gtk_window_move(GTK_WINDOW(window), screen.width - 220, screen.height - 220);
    gtk_widget_show_all(window);
  } else {
    return 2;
  }
  gtk_main();
  return 0;
}
