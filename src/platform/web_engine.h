#pragma once

// The web engine as the shell's windows see it. It lives in a module of its
// own (engine/velvane-web-engine.so beside the program), loaded once the first window is on its way to
// the screen, so that nothing before that waits for WebKitGTK's libraries.

#include <gtk/gtk.h>

#include <future>
#include <memory>
#include <string>

#include "core/result.h"
#include "manifest/app_context.h"
#include "platform/shell.h"

namespace velvane::platform {

// One window's web view and what comes with it, inside that window.
class WindowContent {
 public:
  virtual ~WindowContent() = default;
  // Runs `script` in the top-level document without waiting for a result.
  virtual void evaluate_script(const std::string& script) = 0;
};

class WebEngine {
 public:
  virtual ~WebEngine() = default;
  // UI thread. Puts a web view for `description` into `window` and starts
  // loading its first page; `self` is the shell's face of that window, for
  // the hooks and the page bridge.
  virtual std::unique_ptr<WindowContent> attach_view(GtkWindow* window,
                                                     const WindowDescription& description,
                                                     const std::shared_ptr<Window>& self) = 0;
  // What the engine kept for a window that is gone.
  virtual void window_gone(const std::string& label) = 0;
  // Closes the popups: they live no longer than the windows that opened them.
  virtual void close_popups() = 0;
  // Before the windows go at the end: the popups and every page bridge.
  virtual void shut_down() = 0;
};

struct WebEngineSettings {
  AppContext context;
  bool url_opener = false;  // the open command and the link-click script
  // Whether the engine's sandbox helpers run here (platform/web_sandbox_check.h).
  std::shared_future<Outcome> sandbox_check;
};

// How the shell gets its engine: the module's entry, or in tests the engine
// linked into the test.
using WebEngineFactory = std::unique_ptr<WebEngine> (*)(const WebEngineSettings& settings);

// The module's one exported symbol, of this type.
inline constexpr const char* kWebEngineEntry = "velvane_make_web_engine";
using WebEngineEntry = WebEngine* (*)(const WebEngineSettings* settings);

// Loads the module from below this executable's folder and returns a
// factory that makes the engine; never unloaded.
Result<WebEngineFactory> load_web_engine_module();

}  // namespace velvane::platform
