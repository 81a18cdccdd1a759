#include "app/geometry_recorder.h"

#include <cstdio>

#include "app/main_window.h"
#include "desktop/window_ops.h"
#include "settings/config_file.h"

namespace velvane {

AppConfig with_window_geometry(AppConfig config, platform::Window& window,
                               platform::WindowSystem system) {
  if (auto size = window_inner_size(window)) {
    auto scale = window_scale_factor(window);
    // With no scale known the size is stored undivided; at scale 1.5, a width of 1200 is stored as
    // 800.
    const double factor = scale ? *scale : 1.0;
    config.window_width = static_cast<double>(size->width) / factor;
    config.window_height = static_cast<double>(size->height) / factor;
  }
  if (!system.tells_positions) {
    config.window_x = config.window_y = std::nullopt;
  } else if (auto position = window_outer_position(window)) {
    // Unlike the size, the position is not divided by the scale.
    config.window_x = static_cast<double>(position->x);
    config.window_y = static_cast<double>(position->y);
  }
  return config;
}

void GeometryRecorder::operator()(platform::WindowEvent event) const {
  if (event != platform::WindowEvent::CloseRequested) return;
  auto window = find_main_window(*app_);
  if (!window) return;
  // Re-read so fields edited by hand while the program ran are kept.
  const Outcome saved =
      save_config(with_window_geometry(load_config(), *window, app_->window_system()));
  // The settings code tells no one; the window closes all the same.
  if (!saved) {
    std::fprintf(stderr, "[settings] could not save: %s\n", saved.error().message.c_str());
  }
}

}  // namespace velvane
