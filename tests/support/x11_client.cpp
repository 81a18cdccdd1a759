/*
 * Looks at the windows of other processes over an Xlib connection of its own, and sends them key
 * presses and close requests. The window search walks the tree down from the root and picks
 * windows by their process property; the readers then each ask the server about one window and
 * free what Xlib allocated. Xlib keeps a single error handler for the whole process, so all
 * clients share a list of their connections, guarded by a mutex, to tell their errors from those
 * of others. The methods use the connection unchecked, so connected() must hold before they are
 * called.
 */
#include "support/x11_client.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <mutex>

#include "support/pointer.h"

namespace velvane::testing {

namespace {

// Windows come and go while the tests look at them; a request on one that
// just went is not a failure of the test. Only the clients' own connections
// are spared: errors on any other go to the handler that was there before.
std::mutex errors_mutex;
std::vector<Display*> client_displays;
XErrorHandler previous_handler = nullptr;

int ignore_client_errors(Display* display, XErrorEvent* error) {
  XErrorHandler previous;
  {
    std::lock_guard lock(errors_mutex);
    if (std::ranges::find(client_displays, display) != client_displays.end()) return 0;
    // Copied under the lock but called after it is released: the mutex is not recursive, and
    // Xlib's default handler ends the process instead of returning.
    previous = previous_handler;
  }
  return previous ? previous(display, error) : 0;
}

}  // namespace

X11Client::X11Client(const char* display_name) : display_(XOpenDisplay(display_name)) {
  if (!display_) return;
  std::lock_guard lock(errors_mutex);
  client_displays.push_back(display_);
  const XErrorHandler previous = XSetErrorHandler(ignore_client_errors);
  // From the second client on, the handler replaced is usually this one. Storing it as the
  // previous one would make it call itself without end.
  if (previous != ignore_client_errors) previous_handler = previous;
}

X11Client::~X11Client() {
  if (!display_) return;
  // Closing still syncs with the server and can deliver late errors, so the display stays in the
  // list until afterwards. The lock is not held here because the handler takes it.
  XCloseDisplay(display_);
  std::lock_guard lock(errors_mutex);
  std::erase(client_displays, display_);
}

std::optional<long> X11Client::cardinal(Window w, const char* property) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::optional<long> value;
  // A missing property, or one of another type, also returns Success but with a count of 0, so the
  // count decides. Xlib stores a 32-bit item as a long, whatever the size of long.
  if (XGetWindowProperty(display_, w, XInternAtom(display_, property, False), 0, 1, False,
                         XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
      data && count == 1 && format == 32) {
    value = *reinterpret_cast<long*>(data);
  }
  if (data) XFree(data);
  return value;
}

std::vector<WindowIcon> X11Client::icons(Window w) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::vector<WindowIcon> icons;
  if (XGetWindowProperty(display_, w, XInternAtom(display_, "_NET_WM_ICON", False), 0, 1 << 22,
                         False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
      data && format == 32) {
    // Xlib hands 32-bit items over as (sign-extended) longs: width, height,
    // then the pixels.
    const auto* items = reinterpret_cast<unsigned long*>(data);
    // Each picture takes 2 + width * height items: a 16x16 one fills 258, so the next starts at
    // item 258. One that claims more pixels than are left ends the loop, and those before it are
    // kept.
    for (unsigned long i = 0; i + 2 <= count;) {
      WindowIcon icon{static_cast<unsigned>(items[i]), static_cast<unsigned>(items[i + 1]), {}};
      const unsigned long pixels = static_cast<unsigned long>(icon.width) * icon.height;
      if (i + 2 + pixels > count) break;
      // The mask takes off the sign extension: 0xFF000000 arrives as 0xFFFFFFFFFF000000 where long
      // has 64 bits.
      for (unsigned long p = 0; p < pixels; ++p) icon.argb.push_back(items[i + 2 + p] & 0xFFFFFFFF);
      icons.push_back(std::move(icon));
      i += 2 + pixels;
    }
  }
  if (data) XFree(data);
  return icons;
}

// Adds a window before its descendants and searches below it whether or not it matched. A window
// without the property gives an empty optional, which equals no pid; one that has gone ends only
// its own branch.
void X11Client::collect(Window w, pid_t pid, std::vector<Window>& out) {
  if (cardinal(w, "_NET_WM_PID") == pid) out.push_back(w);
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display_, w, &root, &parent, &children, &count)) return;
  for (unsigned i = 0; i < count; ++i) collect(children[i], pid, out);
  if (children) XFree(children);
}

std::vector<Window> X11Client::windows_of(pid_t pid) {
  std::vector<Window> found;
  XSync(display_, False);
  collect(DefaultRootWindow(display_), pid, found);
  return found;
}

std::vector<Window> X11Client::viewable_windows_of(pid_t pid) {
  std::vector<Window> viewable;
  for (Window w : windows_of(pid)) {
    XWindowAttributes attrs;
    // The call fails for a window that went after the search. IsViewable also requires every
    // ancestor to be mapped.
    if (XGetWindowAttributes(display_, w, &attrs) && attrs.map_state == IsViewable) {
      viewable.push_back(w);
    }
  }
  return viewable;
}

std::string X11Client::title(Window w) {
  XTextProperty text{};
  std::string title;
  if (XGetTextProperty(display_, w, &text, XInternAtom(display_, "_NET_WM_NAME", False)) &&
      text.value) {
    title.assign(reinterpret_cast<char*>(text.value), text.nitems);
    XFree(text.value);
  }
  return title;
}

std::pair<std::string, std::string> X11Client::wm_class(Window w) {
  XClassHint hint{};
  std::pair<std::string, std::string> names;
  if (XGetClassHint(display_, w, &hint)) {
    if (hint.res_name) names.first = hint.res_name;
    if (hint.res_class) names.second = hint.res_class;
    XFree(hint.res_name);
    XFree(hint.res_class);
  }
  return names;
}

// The position is relative to the parent, which is a frame once a window manager has reparented
// the window. A window that has gone gives all zeros.
Rect X11Client::client_geometry(Window w) {
  XWindowAttributes attrs{};
  XGetWindowAttributes(display_, w, &attrs);
  return {attrs.x, attrs.y, static_cast<unsigned>(attrs.width),
          static_cast<unsigned>(attrs.height)};
}

Rect X11Client::frame_geometry(Window w) {
  const Window root_window = DefaultRootWindow(display_);
  Window frame = w;
  // Climbs until the parent is the root. A window nobody reparented is its own frame.
  for (;;) {
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, frame, &root, &parent, &children, &count)) break;
    if (children) XFree(children);
    if (parent == root_window) break;
    frame = parent;
  }
  Window root;
  int x, y;
  unsigned width, height, border, depth;
  XGetGeometry(display_, frame, &root, &x, &y, &width, &height, &border, &depth);
  return {x, y, width, height};
}

std::optional<std::pair<int, int>> X11Client::min_size(Window w) {
  XSizeHints hints{};
  long supplied = 0;
  // The minimum counts only when its flag is set; hints may be present without it.
  if (!XGetWMNormalHints(display_, w, &hints, &supplied) || !(hints.flags & PMinSize)) {
    return std::nullopt;
  }
  return std::pair{hints.min_width, hints.min_height};
}

std::vector<std::string> X11Client::net_wm_state(Window w) {
  std::vector<std::string> names;
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display_, w, XInternAtom(display_, "_NET_WM_STATE", False), 0, 64, False,
                         XA_ATOM, &type, &format, &count, &after, &data) == Success &&
      data && format == 32) {
    auto* atoms = reinterpret_cast<Atom*>(data);
    for (unsigned long i = 0; i < count; ++i) {
      if (char* name = XGetAtomName(display_, atoms[i])) {
        names.emplace_back(name);
        XFree(name);
      }
    }
  }
  if (data) XFree(data);
  return names;
}

Window X11Client::active_window() { return testing::active_window(display_); }

std::optional<std::uint32_t> X11Client::server_background(Window w) {
  // Zero width and height mean up to the window's right and bottom edges, so this clears all of
  // it.
  XClearArea(display_, w, 0, 0, 0, 0, False);
  // Pixel (10, 10) has to lie inside a viewable window; otherwise the server reports an error,
  // which the handler drops, and there is no image.
  XImage* image = XGetImage(display_, w, 10, 10, 1, 1, AllPlanes, ZPixmap);
  if (!image) return std::nullopt;
  const auto pixel = static_cast<std::uint32_t>(XGetPixel(image, 0, 0) & 0xffffff);
  XDestroyImage(image);
  return pixel;
}

void X11Client::key_down(unsigned long keysym) {
  // A keycode names a key, not a character, so a keysym that needs Shift gets it only if Shift is
  // pressed as a key of its own.
  XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, keysym), True, CurrentTime);
  XSync(display_, False);
}

void X11Client::key_up(unsigned long keysym) {
  XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, keysym), False, CurrentTime);
  XSync(display_, False);
}

void X11Client::tap(const std::vector<unsigned long>& keysyms) {
  for (auto keysym : keysyms) key_down(keysym);
  // Control, Shift, Space are released as Space, Shift, Control, so the modifiers are held for the
  // whole press of the last key.
  for (auto it = keysyms.rbegin(); it != keysyms.rend(); ++it) key_up(*it);
}

void X11Client::request_close(Window w) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = w;
  event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the event goes to the client that created the window, which decides
  // itself whether to close.
  XSendEvent(display_, w, False, NoEventMask, &event);
  XFlush(display_);
}

}  // namespace velvane::testing
