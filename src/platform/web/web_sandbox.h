#pragma once

#include <webkit2/webkit2.h>

#include <future>

#include "core/result.h"

namespace velvane::platform {

// Puts the web processes of `context` into the engine's sandbox, with the
// session's display socket where the engine would miss it, unless the
// sandbox cannot give them what they need or its helpers cannot run here
// (`check`, platform/web_sandbox_check.h): then they run unconfined, and
// one line on standard error says so and why. Call before the context
// starts a process.
void confine_web_processes(WebKitWebContext* context, const std::shared_future<Outcome>& check);

}  // namespace velvane::platform
