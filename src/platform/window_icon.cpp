/*
 * Wraps a picture's RGBA bytes in a GdkPixbuf and makes it GTK's default window icon; a malformed
 * picture leaves the current icon in place.
 */
#include "platform/window_icon.h"

#include <gtk/gtk.h>

#include "platform/glib/gobject_ptr.h"

namespace velvane::platform {

void set_default_window_icon(const Picture& picture) {
  if (!is_well_formed(picture)) return;
  FreeingPtr<GBytes, g_bytes_unref> bytes(g_bytes_new(picture.rgba.data(), picture.rgba.size()));
  // Rows are packed at four bytes a pixel, so a 32-pixel-wide picture has a stride of 128.
  auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(
      bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(picture.width),
      static_cast<int>(picture.height), static_cast<int>(picture.width * 4)));
  gtk_window_set_default_icon(pixbuf.get());
}

}  // namespace velvane::platform
