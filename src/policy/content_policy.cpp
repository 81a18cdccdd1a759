/*
 * Decides from a URL's scheme and host what a window may load and which popups a page may open.
 * domain_policy_for builds both lists from the service's host and the fixed domains;
 * allow_navigation and allow_popup each test the host against their own list through
 * domain_matches. Nothing is remembered between calls.
 */
#include "policy/content_policy.h"

#include <algorithm>
#include <cstdio>

namespace velvane {

namespace {

constexpr std::string_view kOpenAi = "openai.com";
constexpr std::string_view kAuth0 = "auth0.com";
constexpr std::string_view kGoogle = "google.com";
constexpr std::string_view kGoogleApis = "googleapis.com";
constexpr std::string_view kGoogleStatic = "gstatic.com";
constexpr std::string_view kApple = "apple.com";
constexpr std::string_view kMicrosoftConsumer = "live.com";
constexpr std::string_view kMicrosoftWork = "microsoftonline.com";
constexpr std::string_view kOpenAiUserContent = "oaiusercontent.com";
constexpr std::string_view kCloudflare = "cloudflare.com";

constexpr std::array<std::string_view, 3> kNavigationSchemes{"about", "blob", "data"};

// A file: URL may name a host (file://chatgpt.com/etc/passwd), but what it
// loads is a local file: never admitted, whatever the host.
constexpr std::string_view kLocalFileScheme = "file";

bool host_on(std::string_view host, const auto& domains) {
  return std::any_of(domains.begin(), domains.end(),
                     [host](const std::string& domain) { return domain_matches(host, domain); });
}

}  // namespace

// The header fixes the array sizes at 11 and 7, so a domain added here needs a larger size there.
// An entry left out would be an empty string, which domain_matches never matches.
DomainPolicy domain_policy_for(std::string_view service_host) {
  const std::string service(service_host);
  return DomainPolicy{
      .navigation = {service, std::string(kOpenAi), std::string(kAuth0), std::string(kGoogle),
                     std::string(kGoogleApis), std::string(kGoogleStatic), std::string(kApple),
                     std::string(kMicrosoftConsumer), std::string(kMicrosoftWork),
                     std::string(kOpenAiUserContent), std::string(kCloudflare)},
      .popups = {std::string(kGoogle), std::string(kApple), std::string(kMicrosoftConsumer),
                 std::string(kMicrosoftWork), std::string(kOpenAi), service, std::string(kAuth0)},
  };
}

bool domain_matches(std::string_view host, std::string_view domain) {
  if (domain.empty()) return false;
  if (host == domain) return true;
  // The size test comes first so that the index cannot wrap below zero. For "google.com",
  // "mail.google.com" has its dot at 15 - 10 - 1 = 4 and matches; "notgoogle.com" has 't' at 13 -
  // 10 - 1 = 2 and does not.
  return host.size() > domain.size() && host.ends_with(domain) &&
         host[host.size() - domain.size() - 1] == '.';
}

bool allow_navigation(const DomainPolicy& policy, const Url& url) {
  if (url.scheme == kLocalFileScheme) return false;
  // A listed host is enough by itself; the scheme list matters only for URLs without one, such as
  // about:blank.
  if (host_on(url.host, policy.navigation)) return true;
  return std::find(kNavigationSchemes.begin(), kNavigationSchemes.end(), url.scheme) !=
         kNavigationSchemes.end();
}

// Unlike allow_navigation, this makes no exception for about:, blob: or data: URLs: without a
// listed host they are denied. The window features play no part in the answer.
PopupDecision allow_popup(const DomainPolicy& policy, Url url, WindowFeatures) {
  if (url.scheme != kLocalFileScheme && host_on(url.host, policy.popups)) {
    return PopupDecision::Allow;
  }
  const std::string line = "[webview] blocked popup to: " + url.text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  return PopupDecision::Deny;
}

}  // namespace velvane
