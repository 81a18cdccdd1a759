#pragma once

#include <functional>
#include <string>

#include "core/result.h"
#include "platform/shell.h"
#include "support/page_probe.h"

namespace velvane::testing {

// Runs the GTK shell in this process: its setup step calls `build` (which
// builds one window, the program's main window for instance); once the step
// has returned and the window is shown, `body` runs with a probe on the web
// view of the window titled `title`; afterwards
// every window is closed and the loop ends. The body runs inside the loop,
// which the probe keeps turning while it waits.
Outcome run_window_session(const std::function<Outcome(platform::Application&)>& build,
                           const std::string& title, const std::function<void(PageProbe&)>& body);

// Points the engine's site data and caches at `home` and quiets the
// accessibility bus; call once per process before the first session.
void prepare_engine_environment(const std::string& home);

}  // namespace velvane::testing
