/*
 * Turns a start address into the main window. The address is parsed first, then a window
 * description is filled with the label, sizes, script and hooks, and the application builds the
 * window from it. The host of the address also selects the domain policy that the popup and
 * navigation hooks apply later.
 */
#include "app/main_window.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/page_load_hook.h"
#include "app/page_scripts.h"
#include "platform/glib/url_parser.h"
#include "policy/content_policy.h"

namespace velvane {

Result<std::shared_ptr<platform::Window>> build_main_window(platform::Application& app,
                                                            std::string_view start_address) {
  auto start_url = platform::parse_url(start_address);
  if (!start_url) {
    // A string_view need not end in a null, so the precision bounds the read.
    std::fprintf(stderr, "invalid start address %.*s: %s\n", static_cast<int>(start_address.size()),
                 start_address.data(), start_url.error().message.c_str());
    std::abort();
  }

  platform::WindowDescription window;
  window.label = kMainWindowLabel;
  window.start_url = *start_url;
  window.title = kMainWindowTitle;
  window.inner_size = kMainWindowSize;
  window.min_inner_size = kMainWindowMinSize;
  window.resizable = true;
  window.background = kServiceBackground;
  window.document_start_scripts.emplace_back(kTrimConversationScript);
  window.shows_the_service = true;
  const DomainPolicy policy = domain_policy_for(start_url->host);
  window.scripts_open_windows = true;
  // The hooks run after this function has returned, so each holds its own copy of the policy.
  window.new_window_hook = [policy](Url url, platform::WindowFeatures features) {
    return allow_popup(policy, std::move(url), features);
  };
  window.navigation_hook = [policy](const Url& url) { return allow_navigation(policy, url); };
  window.page_load_hook = run_page_load_scripts;
  return app.build_window(std::move(window));
}

}  // namespace velvane
