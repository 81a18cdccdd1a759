#pragma once

#include <functional>
#include <string>

#include "core/result.h"
#include "platform/gtk_application.h"
#include "platform/shell.h"
#include "support/page_probe.h"

namespace velvane::testing {

// A setup step: builds the test's window.
using BuildStep = std::function<Outcome(platform::Application&)>;

// How many times the shell runners ask, one tick of 20 ms apart: 30 s.
inline constexpr int kShellTicks = 1500;

// Runs the GTK shell made by `builder` in this process. Its setup step calls
// `build`; from then on `done` is asked every 20 ms until it holds or has
// been asked `ticks` times, and then the test's windows close, which ends
// the loop. Returns whether `done` held, or why the shell did not start.
Result<bool> run_shell_until(const BuildStep& build,
                             const std::function<bool(platform::Application&)>& done,
                             int ticks = kShellTicks, platform::ApplicationBuilder builder = {});

// A setup step that builds one window from `description`.
BuildStep one_window(platform::WindowDescription description);

// A window labelled "main" on `address`, of inner size `size` and at least
// 100x100.
platform::WindowDescription test_window(const std::string& address, const std::string& title,
                                        platform::LogicalSize size);

// Destroys the top-level windows of type GTK_WINDOW_TOPLEVEL, holding a
// reference to each meanwhile: closing one may take others with it. GTK's
// own popups (tooltips, menus) stay; they go with their windows.
void close_test_windows();

// Runs the shell with the window `build` builds; once the window is shown,
// `body` runs with a probe on the web view of the window titled `title`, and
// then the windows close. The body runs inside the loop, which the probe
// keeps turning while it waits.
Outcome run_window_session(const BuildStep& build, const std::string& title,
                           const std::function<void(PageProbe&)>& body);

// Points the engine's site data and caches at `home` and quiets the
// accessibility bus; call once per process before the first session.
void prepare_engine_environment(const std::string& home);

}  // namespace velvane::testing
