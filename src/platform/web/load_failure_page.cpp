#include "platform/web/load_failure_page.h"

#include "platform/web/downloads.h"
#include "platform/glib/url_parser.h"
#include "policy/recovery_pages.h"
#include "policy/retry_backoff.h"

namespace velvane::platform {

namespace {

// A load the user or the engine stopped, and a response turned into a
// download, end the load without anything having failed.
bool is_real_failure(const GError* error) {
  if (!error) return false;
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) return false;
  return !is_download_handover(error);
}

}  // namespace

LoadFailurePage::LoadFailurePage(WebKitWebView* view, LocalPage& local_page)
    : view_(view),
      local_page_(local_page),
      failed_(connect_signal(view, "load-failed", G_CALLBACK(on_load_failed), this)),
      changed_(connect_signal(view, "load-changed", G_CALLBACK(on_load_changed), this)),
      // The monitor says "available" even where names do not resolve, so a
      // change only prompts a retry; it never holds one back.
      network_(connect_signal(g_network_monitor_get_default(), "network-changed",
                              G_CALLBACK(on_network_changed), this)) {}

void LoadFailurePage::retry() {
  if (failed_address_.empty()) return;
  retry_timer_.cancel();
  webkit_web_view_load_uri(view_, failed_address_.c_str());
}

gboolean LoadFailurePage::on_load_failed(WebKitWebView*, WebKitLoadEvent, const char* uri,
                                         GError* error, gpointer data) {
  auto* self = static_cast<LoadFailurePage*>(data);
  if (!uri || !is_real_failure(error)) return FALSE;

  self->failed_address_ = uri;
  auto url = parse_url(uri);
  const std::string host = url && !url->host.empty() ? url->host : std::string(uri);
  self->local_page_.show(policy::load_failure_page_html(host, error->message), uri);
  self->retry_timer_.start(policy::retry_delay(self->attempt_++), [self] { self->retry(); });
  return TRUE;  // the engine's own error page is not wanted
}

void LoadFailurePage::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<LoadFailurePage*>(data);
  if (event != WEBKIT_LOAD_COMMITTED || self->local_page_.take_commit()) return;
  // A document arrived: whatever failed before is over.
  self->retry_timer_.cancel();
  self->failed_address_.clear();
  self->attempt_ = 0;
}

void LoadFailurePage::on_network_changed(GNetworkMonitor*, gboolean, gpointer data) {
  auto* self = static_cast<LoadFailurePage*>(data);
  if (self->retry_timer_.pending()) self->retry();
}

}  // namespace velvane::platform
