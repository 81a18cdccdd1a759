#pragma once

#include <future>

#include "core/result.h"
#include "policy/web_sandbox.h"

namespace velvane::platform {

// How the engine confines its web processes here: Flatpak's sandbox inside
// Flatpak, its own bubblewrap elsewhere.
policy::SandboxLauncher engine_sandbox_launcher();

// Starts running the engine's bubblewrap and dbus proxy once, on a thread of
// their own, so that their answer is in by the time the engine asks for it.
// Later calls return the same check.
std::shared_future<Outcome> start_sandbox_check();

}  // namespace velvane::platform
