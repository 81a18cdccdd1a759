#pragma once

#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/glib/bus_subscription.h"
#include "platform/glib/gobject_ptr.h"

namespace velvane::platform {

// Follows the desktop's "dark style" where the desktop portal states it
// (org.freedesktop.portal.Settings, org.freedesktop.appearance color-scheme):
// while the desktop asks for dark colours, GTK's
// gtk-application-prefer-dark-theme is set, which GTK's widgets, the
// program's window and the web engine's prefers-color-scheme all follow;
// otherwise the setting is what the user's GTK settings make it. Without a
// portal nothing is touched.
class DesktopColourScheme {
 public:
  // Main thread, once GTK has started. Reads the setting on a thread of its
  // own, so start-up does not wait for the portal, and watches its changes.
  // Null without a session bus.
  static std::unique_ptr<DesktopColourScheme> follow();
  ~DesktopColourScheme();
  DesktopColourScheme(const DesktopColourScheme&) = delete;
  DesktopColourScheme& operator=(const DesktopColourScheme&) = delete;

  // UI thread. Whether the desktop asks for dark colours, by the first
  // reading, waiting at most `budget` for it: the first window is painted in
  // the desktop's colours.
  bool asks_for_dark(std::chrono::milliseconds budget);
  // UI thread. Applies the first reading to GTK's settings, once the first
  // window is on its way to the screen: GTK loads its theme again for it,
  // which would hold the window back. A reading that comes later is applied
  // when it comes.
  void settle();

 private:
  explicit DesktopColourScheme(GDBusConnection* connection);
  void read();  // on the reader thread
  void take_first_reading(std::optional<std::uint32_t> color_scheme);
  void apply(std::optional<std::uint32_t> color_scheme);

  static void on_setting_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                 const gchar*, GVariant* parameters, gpointer self);
  static gboolean on_late_reading(gpointer self);

  GObjectPtr<GDBusConnection> connection_;
  GObjectPtr<GCancellable> cancellable_;
  BusSubscription changes_;
  // UI thread.
  bool first_taken_ = false;  // or made stale by a change
  bool forcing_dark_ = false;

  std::mutex mutex_;
  std::condition_variable answered_;
  bool answer_came_ = false;  // under mutex_, as the ones below
  std::optional<std::uint32_t> first_;
  bool settled_ = false;   // settle() has been: a later answer is applied when it comes
  guint late_source_ = 0;  // the idle that hands that answer to the UI thread
  std::thread reader_;     // last: started once the rest is built
};

}  // namespace velvane::platform
