#pragma once

#include <future>
#include <string>

#include "core/result.h"
#include "policy/web_sandbox.h"

namespace velvane::platform {

// How the engine confines its web processes here: Flatpak's sandbox inside
// Flatpak, its own bubblewrap elsewhere.
policy::SandboxLauncher engine_sandbox_launcher();

// The session as the engine's bubblewrap sandbox reads it, from this
// process's environment and display. After GTK's start.
policy::SandboxSession engine_sandbox_session();

// What is at `path`, its last link followed.
policy::PathKind path_kind(const std::string& path);

// Where the session bus does not answer, sets what the engine's web
// processes should then use (policy::web_process_settings_without_bus).
// Call before any web context exists, while the process has one thread.
void settle_web_processes_without_bus();

// Starts running the engine's bubblewrap and dbus proxy once, on a thread of
// their own, so that their answer is in by the time the engine asks for it.
// Later calls return the same check.
std::shared_future<Outcome> start_sandbox_check();

}  // namespace velvane::platform
