/*
 * Grabs keys on the X root window and calls handlers when they go down and up. One thread per
 * registry does the X work on its own connection: callers queue a request, wake the thread through
 * an eventfd and block on a future until it has tried the grab. The mutex covers only the queue
 * and the stop flag. Handlers run on that same thread, so a slow one delays later key events and
 * registrations.
 */
#include "platform/session/x11_shortcut_registry.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace velvane::platform {

namespace {

// Linux limits a thread name to 15 characters plus the terminator.
constexpr const char* kThreadName = "hotkeys";

// Modifiers that take part in matching; the lock keys do not.
constexpr unsigned kMatchedMask = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;

// Control with Shift gives 4 | 1 = 5. Alt is taken to be Mod1 and Super to be Mod4.
unsigned x_modifier_mask(unsigned modifiers) {
  unsigned mask = 0;
  if (modifiers & kShift) mask |= ShiftMask;
  if (modifiers & kControl) mask |= ControlMask;
  if (modifiers & kAlt) mask |= Mod1Mask;
  if (modifiers & kSuper) mask |= Mod4Mask;
  return mask;
}

// Names a shortcut in error messages, in a fixed modifier order: Control and Shift with the keysym
// "space" give "Ctrl+Shift+Space".
std::string describe(const Shortcut& shortcut) {
  std::string text;
  if (shortcut.modifiers & kControl) text += "Ctrl+";
  if (shortcut.modifiers & kShift) text += "Shift+";
  if (shortcut.modifiers & kAlt) text += "Alt+";
  if (shortcut.modifiers & kSuper) text += "Super+";
  const char* name = XKeysymToString(shortcut.keysym);
  std::string key = name ? name : "0x" + std::to_string(shortcut.keysym);
  if (!key.empty()) key[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])));
  return text + key;
}

// The modifier bit that Num Lock sets on this server (usually Mod2).
unsigned num_lock_mask(Display* display) {
  const KeyCode num_lock = XKeysymToKeycode(display, XK_Num_Lock);
  XModifierKeymap* map = XGetModifierMapping(display);
  unsigned mask = 0;
  // Unused slots in the map hold keycode 0, so a missing Num Lock key must not be searched for: it
  // would match the first empty slot.
  if (map && num_lock != 0) {
    for (int modifier = 0; modifier < 8 && !mask; ++modifier) {
      for (int k = 0; k < map->max_keypermod; ++k) {
        if (map->modifiermap[modifier * map->max_keypermod + k] == num_lock) {
          // The row number is the bit number: a key found in row 4 gives 1 << 4 = 16, which is
          // Mod2Mask.
          mask = 1u << modifier;
          break;
        }
      }
    }
  }
  if (map) XFreeModifiermap(map);
  return mask ? mask : Mod2Mask;
}

// Catches the X errors of one display while it is alive. Xlib's error
// handler is process-wide, so errors of other displays (GDK's) go on to the
// handler that was installed before.
class ErrorTrap {
 public:
  // `lock_` is the first member, so the mutex is held before the handler changes and released only
  // after the destructor has restored it. Traps therefore exist one at a time, and a second one on
  // the same thread would deadlock.
  explicit ErrorTrap(Display* display) : lock_(mutex()), display_(display) {
    active_ = this;
    XErrorHandler before = XSetErrorHandler(handle);
    // Storing `handle` as its own predecessor would make it call itself without end for errors of
    // other displays.
    if (before != handle) previous_ = before;
  }
  ~ErrorTrap() {
    XSetErrorHandler(previous_);
    active_ = nullptr;
  }
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

  // The first error since the trap was set, after a round trip.
  std::optional<XErrorEvent> sync() {
    // Grab requests have no reply, so their errors are known only once the server has processed
    // everything sent so far.
    XSync(display_, False);
    return error_;
  }

 private:
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static int handle(Display* display, XErrorEvent* event) {
    if (active_ && active_->display_ == display) {
      if (!active_->error_) active_->error_ = *event;
      return 0;
    }
    return previous_ ? previous_(display, event) : 0;
  }

  std::lock_guard<std::mutex> lock_;
  Display* display_;
  std::optional<XErrorEvent> error_;
  static inline thread_local ErrorTrap* active_ = nullptr;
  static inline XErrorHandler previous_ = nullptr;
};

class X11ShortcutRegistry final : public GlobalShortcutRegistry {
 public:
  explicit X11ShortcutRegistry(std::string display_name) : display_name_(std::move(display_name)) {
    display_ = XOpenDisplay(display_name_.empty() ? nullptr : display_name_.c_str());
    // A registry without a display still exists but has no thread; register_shortcut then returns
    // the error.
    if (!display_) return;
    wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_fd_ < 0) {
      XCloseDisplay(std::exchange(display_, nullptr));
      return;
    }
    // Started in the constructor's body, when the mutex and queue declared after `thread_` already
    // exist.
    thread_ = std::thread([this] {
      pthread_setname_np(pthread_self(), kThreadName);
      run();
    });
  }

  ~X11ShortcutRegistry() override {
    if (thread_.joinable()) {
      {
        // The flag is set before the wake, or the thread could wake, find nothing to do and sleep
        // again. The descriptor and display are closed only after the join, since the thread uses
        // both.
        std::lock_guard lock(mutex_);
        stopping_ = true;
      }
      wake();
      thread_.join();
    }
    if (wake_fd_ >= 0) close(wake_fd_);
    if (display_) XCloseDisplay(display_);  // releases every grab
  }

  X11ShortcutRegistry(const X11ShortcutRegistry&) = delete;
  X11ShortcutRegistry& operator=(const X11ShortcutRegistry&) = delete;

  Outcome register_shortcut(Shortcut shortcut, ShortcutHandler handler) override {
    if (!display_) return no_display_error();
    // The answer comes from this very thread, so waiting for it here would never end.
    if (std::this_thread::get_id() == thread_.get_id()) {
      return Error{"a shortcut handler cannot register shortcuts"};
    }
    Request request{shortcut, std::move(handler), {}};
    auto answer = request.answer.get_future();
    {
      // Checking the flag and queuing under one lock ensures that a queued request is either taken
      // by the loop or answered by the final drain in run().
      std::lock_guard lock(mutex_);
      if (stopping_) return Error{"the global shortcut registry has stopped"};
      requests_.push_back(std::move(request));
    }
    wake();
    return answer.get();
  }

 private:
  struct Request {
    Shortcut shortcut;
    ShortcutHandler handler;
    std::promise<Outcome> answer;
  };
  struct Registration {
    Shortcut shortcut;
    unsigned mask;
    KeyCode keycode;
    ShortcutHandler handler;
    bool pressed = false;
  };

  Error no_display_error() const {
    const char* env = std::getenv("DISPLAY");
    std::string where = !display_name_.empty() ? display_name_ : (env ? env : "");
    return Error{where.empty() ? "no X11 display could be opened: DISPLAY is not set"
                               : "no X11 display could be opened at \"" + where + "\""};
  }

  void wake() {
    // The eventfd keeps its count, so a wake sent before the thread reaches poll() still makes
    // that poll return at once.
    const std::uint64_t one = 1;
    (void)!write(wake_fd_, &one, sizeof one);
  }

  void run() {
    // Held keys then repeat as presses without releases in between.
    Bool supported = False;
    XkbSetDetectableAutoRepeat(display_, True, &supported);

    const int x_fd = ConnectionNumber(display_);
    for (;;) {
      std::deque<Request> requests;
      {
        // The whole queue is swapped out so that the grabs, which wait for the server, run without
        // the lock.
        std::lock_guard lock(mutex_);
        if (stopping_) break;
        requests.swap(requests_);
      }
      for (auto& request : requests) {
        request.answer.set_value(grab(request.shortcut, std::move(request.handler)));
      }
      // Events must be drained before poll(): the round trips in grab() may already have moved
      // some from the socket into Xlib's queue, where poll() cannot see them.
      while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        dispatch(event);
      }
      pollfd fds[2] = {{x_fd, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
      if (poll(fds, 2, -1) < 0 && errno != EINTR) break;
      if (fds[1].revents & POLLIN) {
        // One read resets the count to zero, so several wakes may merge into one pass; that pass
        // takes every queued request.
        std::uint64_t count;
        (void)!read(wake_fd_, &count, sizeof count);
      }
    }
    // Whoever still waits is told, and nobody queues again; the grabs go with the connection.
    std::lock_guard lock(mutex_);
    stopping_ = true;
    for (auto& request : requests_) {
      request.answer.set_value(Error{"the global shortcut registry has stopped"});
    }
    requests_.clear();
  }

  // All four lock variants are grabbed, or none.
  Outcome grab(const Shortcut& shortcut, ShortcutHandler handler) {
    const KeyCode keycode = XKeysymToKeycode(display_, shortcut.keysym);
    if (keycode == 0) {
      return Error{"Unable to register hotkey: no key produces " + describe(shortcut)};
    }
    const unsigned mask = x_modifier_mask(shortcut.modifiers);
    const unsigned num_lock = num_lock_mask(display_);
    const ::Window root = DefaultRootWindow(display_);
    // A grab matches the modifier state exactly, so each lock combination needs its own. With mask
    // 5, Caps Lock 2 and Num Lock 16 the variants are 5, 7, 21 and 23.
    const unsigned variants[] = {mask, mask | LockMask, mask | num_lock,
                                 mask | LockMask | num_lock};

    std::optional<XErrorEvent> error;
    {
      ErrorTrap trap(display_);
      for (unsigned variant : variants) {
        XGrabKey(display_, keycode, variant, root, False, GrabModeAsync, GrabModeAsync);
      }
      error = trap.sync();
      if (error) {
        // Ungrabbing a variant that was never obtained has no effect, so all four are released
        // without tracking which succeeded. The second sync keeps late errors inside the trap.
        for (unsigned variant : variants) XUngrabKey(display_, keycode, variant, root);
        (void)trap.sync();
      }
    }
    if (error) {
      // The server answers BadAccess when another client already holds the same key and modifiers.
      if (error->error_code == BadAccess) {
        return Error{"HotKey already registered: " + describe(shortcut)};
      }
      char text[256] = {};
      XGetErrorText(display_, error->error_code, text, sizeof text);
      return Error{std::string("Unable to register hotkey: ") + text};
    }
    // Entries are not checked for duplicates: dispatch() calls the handler of every one that
    // matches.
    registrations_.push_back({shortcut, mask, keycode, std::move(handler)});
    return {};
  }

  void dispatch(const XEvent& event) {
    if (event.type != KeyPress && event.type != KeyRelease) return;
    const XKeyEvent& key = event.xkey;
    for (auto& registration : registrations_) {
      if (key.keycode != registration.keycode) continue;
      if (event.type == KeyPress) {
        // Masking drops the lock bits: state 21 (Control, Shift, Num Lock) becomes 5. Repeats of a
        // held key stop at `pressed`, so the handler gets one Pressed per hold.
        if (registration.pressed || (key.state & kMatchedMask) != registration.mask) continue;
        registration.pressed = true;
        registration.handler(registration.shortcut, ShortcutState::Pressed);
      } else if (registration.pressed) {
        // Modifiers are not compared on release, because the user may let go of Control before the
        // key; the Released call would otherwise be lost and `pressed` would stay set.
        registration.pressed = false;
        registration.handler(registration.shortcut, ShortcutState::Released);
      }
    }
  }

  std::string display_name_;
  Display* display_ = nullptr;
  int wake_fd_ = -1;
  std::thread thread_;

  std::mutex mutex_;
  bool stopping_ = false;
  std::deque<Request> requests_;

  std::vector<Registration> registrations_;  // the registry's thread only
};

}  // namespace

std::unique_ptr<GlobalShortcutRegistry> make_x11_shortcut_registry(std::string display_name) {
  return std::make_unique<X11ShortcutRegistry>(std::move(display_name));
}

}  // namespace velvane::platform
