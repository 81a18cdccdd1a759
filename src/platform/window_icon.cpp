#include "platform/window_icon.h"

#include <gtk/gtk.h>

#include <memory>

#include "platform/glib/gobject_ptr.h"

namespace velvane::platform {

namespace {

// A pixbuf over the picture's own pixels: they move into it, uncopied, and
// go with it.
GObjectPtr<GdkPixbuf> to_pixbuf(Picture picture) {
  const auto width = static_cast<int>(picture.width), height = static_cast<int>(picture.height);
  auto* rgba = new std::vector<std::uint8_t>(std::move(picture.rgba));
  return GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_data(
      rgba->data(), GDK_COLORSPACE_RGB, TRUE, 8, width, height, width * 4,
      [](guchar*, gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); }, rgba));
}

}  // namespace

void set_default_window_icons(std::span<const PackedPicture> pictures) {
  std::vector<GObjectPtr<GdkPixbuf>> pixbufs;
  for (const PackedPicture& packed : pictures) {
    auto picture = packed.decode();
    if (picture) pixbufs.push_back(to_pixbuf(std::move(*picture)));
  }
  if (pixbufs.empty()) return;
  GList* list = nullptr;
  for (auto it = pixbufs.rbegin(); it != pixbufs.rend(); ++it)
    list = g_list_prepend(list, it->get());
  gtk_window_set_default_icon_list(list);  // takes its own references
  g_list_free(list);
}

}  // namespace velvane::platform
