#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "support/process.h"
#include "support/temp_dir.h"

namespace velvane::testing {

// A Wayland session for one test: weston with XWayland, nested in an Xvfb
// of its own through weston's X11 backend (headless weston has no input
// devices), so that XTest key and pointer events sent to the Xvfb display
// reach weston and, through it, the focused window. While it lives,
// DISPLAY is XWayland's.
class WaylandTestDisplay {
 public:
  // The size of weston's output, in its Xvfb window at (0, 0).
  static constexpr int kWidth = 1600;
  static constexpr int kHeight = 1100;

  WaylandTestDisplay();
  ~WaylandTestDisplay();
  WaylandTestDisplay(const WaylandTestDisplay&) = delete;
  WaylandTestDisplay& operator=(const WaylandTestDisplay&) = delete;

  bool ready() const { return !xwayland_.empty(); }
  std::string failure() const { return "no Wayland test session: " + stage_; }
  // The Xvfb display that takes the XTest events.
  const std::string& host_display() const { return host_; }
  // XWayland's display, for X11 clients inside the session.
  const std::string& xwayland_display() const { return xwayland_; }
  // What a program started inside the session needs in its environment.
  std::map<std::string, std::string> env() const;

 private:
  bool start(std::chrono::seconds patience);
  void stop();

  TempDir dir_;
  std::unique_ptr<Process> xvfb_;
  std::unique_ptr<Process> weston_;
  std::string host_;
  std::string xwayland_;
  std::string stage_;
  std::optional<std::string> previous_;  // DISPLAY, given back at the end
};

}  // namespace velvane::testing
