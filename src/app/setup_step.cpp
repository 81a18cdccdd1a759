#include "app/setup_step.h"

#include "app/geometry_recorder.h"
#include "app/main_window.h"
#include "app/window_ops.h"

namespace velvane {

Outcome SetupStep::operator()(platform::Application& app) const {
  auto window = build_main_window(app, start_address_);
  if (!window) return window.error();

  // Built visible, hidden again before the loop gets control back.
  if (start_minimized_) (void)window_hide(**window);

  (*window)->add_event_handler(GeometryRecorder(app));
  return {};
}

}  // namespace velvane
