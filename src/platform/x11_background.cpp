/*
 * Converts a 0xRRGGBB colour into a pixel value of the window's own visual, one channel at a time,
 * and stores it as the X window's background attribute.
 */
#include "platform/x11_background.h"

#include <gdk/gdkx.h>

namespace velvane::platform {

namespace {

// One 8-bit channel placed in the visual's bits for it.
unsigned long channel(GdkVisual* visual, void (*details)(GdkVisual*, guint32*, gint*, gint*),
                      std::uint32_t value) {
  guint32 mask = 0;
  gint shift = 0, precision = 0;
  details(visual, &mask, &shift, &precision);
  if (precision <= 0) return 0;
  // Fits 8 bits to the channel's width: with 5 bits at shift 11, 0xff becomes 0x1f and then
  // 0xf800.
  const unsigned long scaled = precision >= 8 ? value << (precision - 8) : value >> (8 - precision);
  return (scaled << shift) & mask;
}

}  // namespace

void x11_set_background(GdkWindow* window, std::uint32_t rgb) {
  if (!GDK_IS_X11_WINDOW(window)) return;
  GdkVisual* visual = gdk_window_get_visual(window);
  // Only TrueColor pixels hold the colour itself; other visuals look it up in a colormap, so their
  // windows are left alone.
  if (gdk_visual_get_visual_type(visual) != GDK_VISUAL_TRUE_COLOR) return;
  unsigned long pixel = channel(visual, gdk_visual_get_red_pixel_details, (rgb >> 16) & 0xff) |
                        channel(visual, gdk_visual_get_green_pixel_details, (rgb >> 8) & 0xff) |
                        channel(visual, gdk_visual_get_blue_pixel_details, rgb & 0xff);
  // A visual with an alpha channel: opaque.
  if (gdk_visual_get_depth(visual) == 32) pixel |= 0xff000000UL;
  XSetWindowBackground(GDK_WINDOW_XDISPLAY(window), GDK_WINDOW_XID(window), pixel);
}

}  // namespace velvane::platform
