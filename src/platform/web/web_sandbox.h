#pragma once

#include <webkit2/webkit2.h>

namespace velvane::platform {

// Starts running the engine's bubblewrap and dbus proxy once, on a thread of
// their own, so that their answer is in by the time confine_web_processes
// asks for it.
void start_sandbox_check();

// Puts the web processes of `context` into the engine's sandbox, unless its
// helpers cannot run here: then they run unconfined, and one line on
// standard error says so and why. Call before the context starts a process.
void confine_web_processes(WebKitWebContext* context);

}  // namespace velvane::platform
