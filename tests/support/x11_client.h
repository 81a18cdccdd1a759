#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velvane::testing {

struct Rect {
  int x = 0, y = 0;
  unsigned width = 0, height = 0;
};

// One picture of a window's _NET_WM_ICON: pixels as 0xAARRGGBB.
struct WindowIcon {
  unsigned width = 0, height = 0;
  std::vector<unsigned long> argb;
};

// A connection to the test display, looking at windows as a window manager
// or panel would: by their process, title and map state.
class X11Client {
 public:
  // On $DISPLAY, or on `display_name`.
  explicit X11Client(const char* display_name = nullptr);
  ~X11Client();
  X11Client(const X11Client&) = delete;
  X11Client& operator=(const X11Client&) = delete;

  bool connected() const { return display_ != nullptr; }
  Display* display() const { return display_; }

  // Every window, managed or not, whose _NET_WM_PID is `pid`.
  std::vector<Window> windows_of(pid_t pid);
  // Of those, the ones that are mapped and viewable.
  std::vector<Window> viewable_windows_of(pid_t pid);

  std::string title(Window w);
  // WM_CLASS: the instance name and the class name.
  std::pair<std::string, std::string> wm_class(Window w);
  // Client area size, in physical pixels.
  Rect client_geometry(Window w);
  // The window manager's frame around `w` (top-left in root coordinates).
  Rect frame_geometry(Window w);
  std::optional<std::pair<int, int>> min_size(Window w);
  // The icons the client gave the window manager (_NET_WM_ICON).
  std::vector<WindowIcon> icons(Window w);

  // Atom names in the window manager's _NET_WM_STATE of `w`.
  std::vector<std::string> net_wm_state(Window w);
  // The window manager's _NET_ACTIVE_WINDOW, or 0.
  Window active_window();
  // The background the X server paints `w` in by itself (0xRRGGBB), which
  // is what shows while its program is too busy to draw: the window is
  // cleared to it, without an exposure, and a pixel read back.
  std::optional<std::uint32_t> server_background(Window w);

  // Real key events through XTest, as a keyboard would send them: `down`
  // presses and holds, `up` releases; `tap` presses the keys in order and
  // releases them in reverse. Each returns once the server has them.
  void key_down(unsigned long keysym);
  void key_up(unsigned long keysym);
  void tap(const std::vector<unsigned long>& keysyms);

  // Asks the client to close as a window manager would (WM_DELETE_WINDOW).
  void request_close(Window w);

 private:
  std::optional<long> cardinal(Window w, const char* property);
  void collect(Window w, pid_t pid, std::vector<Window>& out);

  Display* display_ = nullptr;
};

}  // namespace velvane::testing
