#include "app/setup_step.h"

#include <cstdio>

#include "app/geometry_recorder.h"
#include "app/main_window.h"
#include "desktop/hotkeys.h"
#include "desktop/tray_menu.h"
#include "desktop/window_ops.h"

namespace velvane {

namespace {

// Optional features cost one line on standard error and startup goes on.
void report_setup_failure(const char* tag, const Outcome& outcome) {
  if (!outcome)
    std::fprintf(stderr, "[%s] setup failed: %s\n", tag, outcome.error().message.c_str());
}

}  // namespace

Outcome SetupStep::operator()(platform::Application& app) const {
  report_setup_failure("tray", setup_tray(app));
  report_setup_failure("hotkeys", setup_hotkeys(app));

  auto window = build_main_window(app, start_address_);
  if (!window) return window.error();

  // Built visible, hidden again before the loop gets control back.
  if (start_minimized_) (void)window_hide(**window);

  (*window)->add_event_handler(GeometryRecorder(app));
  return {};
}

}  // namespace velvane
