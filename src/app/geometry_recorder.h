#pragma once

#include "platform/shell.h"
#include "settings/app_config.h"

namespace velvane {

// `base` with the window's current size (logical) and position (physical);
// a field whose query fails keeps its value from `base`. Where the window
// system tells no positions, the position is written as unknown (null)
// rather than the 0,0 such a window reports.
AppConfig with_window_geometry(AppConfig base, platform::Window& window,
                               platform::WindowSystem system = {});

// Writes the main window's geometry into the settings file when the window
// is asked to close; never vetoes the close. A save that fails costs one
// line on standard error, "[settings] could not save: " and the error.
class GeometryRecorder {
 public:
  explicit GeometryRecorder(platform::Application& app) : app_(&app) {}
  void operator()(platform::WindowEvent event) const;

 private:
  platform::Application* app_;  // outlives every window it owns
};

}  // namespace velvane
