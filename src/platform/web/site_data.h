#pragma once

#include <webkit2/webkit2.h>

#include <future>
#include <string>

#include "core/result.h"

#include "platform/glib/gobject_ptr.h"

namespace velvane::platform {

// A web context whose site data lives under the program's own name:
// cookies (kept on disk, so sign-ins survive a restart), local storage and
// the rest in $XDG_DATA_HOME/<name>, caches in $XDG_CACHE_HOME/<name>. Its
// web processes run in the engine's sandbox where `sandbox_check` says it
// can run.
GObjectPtr<WebKitWebContext> make_persistent_web_context(
    const std::string& program_name, const std::shared_future<Outcome>& sandbox_check);

}  // namespace velvane::platform
