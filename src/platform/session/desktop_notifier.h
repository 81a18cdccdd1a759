#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "manifest/packed_picture.h"

namespace velvane::platform {

struct DesktopNotification {
  std::string summary;
  std::string body;
};

// Sends notifications to the desktop's notification server
// (org.freedesktop.Notifications on the session bus) under the program's
// name, desktop entry and icon, and reports clicks on them. Each carries
// `picture` as its image, unpacked at the first notification. Connects to
// the bus at the first notification; without a bus or server nothing is
// shown and nothing is printed. UI thread only.
class DesktopNotifier {
 public:
  using Handler = std::function<void()>;
  using Handle = std::uint64_t;

  DesktopNotifier(std::string app_name, std::string desktop_entry, PackedPicture picture);
  ~DesktopNotifier();
  DesktopNotifier(const DesktopNotifier&) = delete;
  DesktopNotifier& operator=(const DesktopNotifier&) = delete;

  // `clicked` runs when the user activates the notification, `closed` once
  // when it is gone (dismissed, expired, closed, or never shown); neither
  // runs after close().
  Handle show(DesktopNotification notification, Handler clicked, Handler closed);
  void close(Handle handle);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace velvane::platform
