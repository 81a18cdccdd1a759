/*
 * Gathers the launcher and session facts, lets the policy choose, and applies that choice to the
 * context: the notice, the switch and the extra paths.
 */
#include "platform/web/web_sandbox.h"

#include <cstdio>

#include "platform/web_sandbox_check.h"
#include "policy/web_sandbox.h"

namespace velvane::platform {

void confine_web_processes(WebKitWebContext* context, const std::shared_future<Outcome>& check) {
  const policy::SandboxLauncher launcher = engine_sandbox_launcher();
  const policy::SandboxFit fit = launcher == policy::SandboxLauncher::Bubblewrap
                                     ? policy::fit_web_sandbox(engine_sandbox_session(), path_kind)
                                     : policy::SandboxFit{};
  // The check goes in as a callable because get() blocks until the result is ready; the wait
  // happens only if the policy calls it.
  const policy::SandboxChoice choice =
      policy::choose_web_sandbox(launcher, fit, [&check] { return check.get(); });
  if (!choice.notice.empty()) std::fputs(choice.notice.c_str(), stderr);
  webkit_web_context_set_sandbox_enabled(context, choice.enabled);
  for (const auto& extra : choice.paths) {
    webkit_web_context_add_path_to_sandbox(context, extra.path.c_str(), extra.read_only);
  }
}

}  // namespace velvane::platform
