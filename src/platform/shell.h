#pragma once

// The web-view shell as the application sees it: windows found by label,
// their operations, window events and the web view's hooks. Free of GTK so
// that application code can be exercised without a display.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/popup.h"
#include "core/result.h"
#include "core/url.h"

namespace velvane::platform {

struct LogicalSize {
  double width = 0;
  double height = 0;
};

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

// Colours as 0xRRGGBB, one for a light and one for a dark colour scheme;
// the desktop's scheme picks one.
struct SchemeColours {
  std::uint32_t light = 0xffffff;
  std::uint32_t dark = 0xffffff;
};

enum class WindowEvent { CloseRequested, Destroyed };
enum class PageLoadEvent { Started, Finished };
using velvane::PopupDecision;
using velvane::WindowFeatures;

class Window;
class Tray;
class GlobalShortcutRegistry;

using NavigationHook = std::function<bool(const Url&)>;
using NewWindowHook = std::function<PopupDecision(Url, WindowFeatures)>;
using PageLoadHook = std::function<void(Window&, PageLoadEvent)>;
using WindowEventHandler = std::function<void(WindowEvent)>;

// A top-level window with its web view. Operations may be called from any
// thread: off the UI thread, commands are posted to it and queries wait for
// its answer. A query fails once the window is gone or the loop has stopped.
class Window {
 public:
  virtual ~Window() = default;

  virtual Result<bool> is_visible() = 0;
  virtual Outcome show() = 0;
  virtual Outcome hide() = 0;
  virtual Outcome focus() = 0;
  virtual Result<PhysicalSize> inner_size() = 0;
  virtual Result<PhysicalPosition> outer_position() = 0;
  virtual Result<double> scale_factor() = 0;
  virtual Outcome set_size(LogicalSize size) = 0;
  virtual Result<bool> is_always_on_top() = 0;
  virtual Outcome set_always_on_top(bool on_top) = 0;

  // Runs `script` in the top-level document without waiting for a result.
  virtual Outcome evaluate_script(std::string script) = 0;

  // UI thread only. Handlers see the close request before the window goes.
  virtual void add_event_handler(WindowEventHandler handler) = 0;
};

// How to build a window; hooks left empty allow everything.
struct WindowDescription {
  std::string label;
  Url start_url;
  std::string title;
  LogicalSize inner_size;
  LogicalSize min_inner_size;
  bool resizable = true;
  // What the window shows until its page paints: the page's own background.
  SchemeColours background;
  std::vector<std::string> document_start_scripts;  // top-level frame only
  // Lets window.open work outside a user gesture, so that every popup a
  // script asks for reaches the new-window hook instead of being dropped.
  bool scripts_open_windows = false;
  NewWindowHook new_window_hook;
  NavigationHook navigation_hook;
  PageLoadHook page_load_hook;
  // Whether this window shows the service at its start address: the
  // top-level pages of that origin get the microphone and notifications.
  bool shows_the_service = false;
};

// What the display server lets the program do with its own windows. On a
// native Wayland display a client can neither read its window's position
// nor keep it above others.
struct WindowSystem {
  bool tells_positions = true;
  bool keeps_above = true;
};

class Application {
 public:
  virtual ~Application() = default;

  virtual WindowSystem window_system() const { return {}; }

  // The live window with this label, or null.
  virtual std::shared_ptr<Window> find_window(std::string_view label) = 0;

  // UI thread only. Builds and shows the window; its web view follows on
  // the next turn of the event loop and starts loading then.
  virtual Result<std::shared_ptr<Window>> build_window(WindowDescription description) = 0;

  // The desktop facilities (platform/tray.h, platform/global_shortcut.h);
  // null when the shell has none.
  virtual Tray* tray() { return nullptr; }
  virtual GlobalShortcutRegistry* global_shortcuts() { return nullptr; }
};

}  // namespace velvane::platform
