/*
 * Turns the sandbox policy's choice into the context's setting, after printing the notice if there
 * is one.
 */
#include "platform/web/web_sandbox.h"

#include <cstdio>

#include "platform/web_sandbox_check.h"
#include "policy/web_sandbox.h"

namespace velvane::platform {

void confine_web_processes(WebKitWebContext* context, const std::shared_future<Outcome>& check) {
  const policy::SandboxChoice choice =
      policy::choose_web_sandbox(engine_sandbox_launcher(), [&check] { return check.get(); });
  if (!choice.notice.empty()) std::fputs(choice.notice.c_str(), stderr);
  webkit_web_context_set_sandbox_enabled(context, choice.enabled);
}

}  // namespace velvane::platform
