/*
 * Reloads the page when its web process dies, as long as the crash policy answers with a reload,
 * and otherwise shows a local crash page.
 */
#include "platform/web/crash_recovery.h"

#include "policy/crash_retry.h"
#include "policy/recovery_pages.h"

namespace velvane::platform {

CrashRecovery::CrashRecovery(WebKitWebView* view, LocalPage& local_page)
    : local_page_(local_page),
      terminated_(connect_signal(view, "web-process-terminated", G_CALLBACK(on_terminated), this)) {
}

void CrashRecovery::on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                  gpointer data) {
  // The program ended the process itself, so this does not count as a crash.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  auto* self = static_cast<CrashRecovery*>(data);
  // A steady clock keeps changes to the system time out of the crash timing.
  if (policy::record_crash(self->crashes_, std::chrono::steady_clock::now()) ==
      policy::CrashResponse::Reload) {
    webkit_web_view_reload(view);
    return;
  }
  const char* uri = webkit_web_view_get_uri(view);
  self->local_page_.show(policy::crash_page_html(), uri ? uri : "about:blank");
}

}  // namespace velvane::platform
