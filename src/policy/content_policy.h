#pragma once

#include <array>
#include <string>
#include <string_view>

#include "core/popup.h"
#include "core/url.h"

namespace velvane {

// The domains the main window may show and those it may open popups on, in
// the order they are tested. The service's own domain is the host of its
// start address; the rest are fixed when the program is built.
struct DomainPolicy {
  std::array<std::string, 11> navigation;
  std::array<std::string, 7> popups;
};

DomainPolicy domain_policy_for(std::string_view service_host);

// True when `host` is `domain` or ends with "." followed by it; an empty
// domain matches nothing.
bool domain_matches(std::string_view host, std::string_view domain);

// Whether the window may load `url`: a listed domain, or an about:, blob: or
// data: URL; never a file: URL. Refusals are silent.
bool allow_navigation(const DomainPolicy& policy, const Url& url);

// Whether a page may open a window on `url` (a listed domain, never a file:
// URL); a refusal writes
// "[webview] blocked popup to: " and the URL's text on standard error.
PopupDecision allow_popup(const DomainPolicy& policy, Url url, WindowFeatures features);

}  // namespace velvane
