/*
 * Flips a window between two states: shown or hidden, compact or normal, kept above others or not.
 * No state is remembered here. Each toggle asks the window first, so a change made by other means,
 * such as the user resizing it, is taken into account.
 */
#include "desktop/window_toggles.h"

#include "desktop/main_window_lookup.h"
#include "desktop/window_ops.h"

namespace velvane {

void toggle_visibility(platform::Window& window) {
  auto visible = window_is_visible(window);
  if (visible && *visible) {
    (void)window_hide(window);
    return;
  }
  (void)window_show(window);
  (void)window_focus(window);
}

void toggle_main_window(platform::Application& app) {
  if (auto window = find_main_window(app)) toggle_visibility(*window);
}

platform::LogicalSize compact_toggle_size(const Result<platform::PhysicalSize>& size,
                                          const Result<double>& scale) {
  if (!size) return kCompactSize;
  const double factor = scale ? *scale : 1.0;
  const double logical_width = size->width / factor;
  // At scale 2, 960 physical pixels are 480 logical, so the window grows to 1100 by 800; at scale
  // 1 they stay 960 and it shrinks to 480 by 700.
  return logical_width <= kCompactWidthLimit ? kMainWindowSize : kCompactSize;
}

void toggle_compact(platform::Window& window) {
  auto size = window_inner_size(window);
  auto scale = window_scale_factor(window);
  const platform::LogicalSize target = compact_toggle_size(size, scale);
  (void)window_set_size(window, target.width, target.height);
}

void toggle_always_on_top(platform::Window& window) {
  auto on_top = window_is_always_on_top(window);
  (void)window_set_always_on_top(window, on_top ? !*on_top : true);
}

}  // namespace velvane
