#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace velvane::policy {

// How the engine starts its web processes when its sandbox is on: on a plain
// system through its own bubblewrap, with an xdg-dbus-proxy in front of the
// session bus; inside Flatpak through Flatpak's own sandbox, which needs
// neither.
enum class SandboxLauncher { Bubblewrap, Flatpak };

struct SandboxChoice {
  bool enabled = false;
  std::string notice;  // a line for standard error, newline included; empty: nothing to say
};

// Whether to turn the engine's web process sandbox on. With bubblewrap,
// `run_helpers` runs the engine's bubblewrap and dbus proxy once: the engine
// cannot start a web process without them and ends the whole program
// instead, so when they fail the sandbox stays off, and the notice says so
// and why, with the first line of the failure.
SandboxChoice choose_web_sandbox(SandboxLauncher launcher,
                                 const std::function<Outcome()>& run_helpers);

// The first line of `text` that is not blank, without surrounding blanks.
std::string_view first_line(std::string_view text);

}  // namespace velvane::policy
