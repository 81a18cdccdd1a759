#pragma once

#include <webkit2/webkit2.h>

#include "core/result.h"

namespace velvane::platform {

// Runs the engine's bubblewrap, with the namespaces its sandbox asks for, and
// the engine's xdg-dbus-proxy inside it, once; the error is their own text.
Outcome run_sandbox_helpers();

// Starts running the helpers on a thread of their own, once per process, so
// that their answer is in by the time confine_web_processes asks for it.
void start_sandbox_check();

// Puts the web processes of `context` into the engine's sandbox, unless its
// helpers cannot run here: then they run unconfined, and one line on
// standard error says so and why. Call before the context starts a process.
void confine_web_processes(WebKitWebContext* context);

}  // namespace velvane::platform
