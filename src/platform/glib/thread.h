#pragma once

#include <cstddef>
#include <functional>

#include "core/result.h"

namespace velvane::platform {

// Runs `work` on a new thread with the given stack size and waits for it.
// Fails only when the thread cannot be started; the text is the system's.
Outcome run_on_thread_with_stack(std::size_t stack_bytes, std::function<void()> work);

}  // namespace velvane::platform
