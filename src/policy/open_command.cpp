#include "policy/open_command.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <string_view>

#include "core/utf8.h"
#include "policy/address_limits.h"
#include "policy/open_scope.h"

namespace velvane {

namespace {

// The only programs `with` may name: a page must not choose what runs.
constexpr std::array<std::string_view, 17> kKnownOpeners = {
    "firefox",          "firefox-esr",    "chromium",
    "chromium-browser", "google-chrome",  "google-chrome-stable",
    "brave-browser",    "microsoft-edge", "opera",
    "vivaldi",          "epiphany",       "konqueror",
    "falkon",           "xdg-open",       "gio",
    "gnome-open",       "kde-open",
};

// C0 controls (NUL among them), DEL and C1 controls, or bytes that are not
// UTF-8. A NUL would end the address early on its way to the launcher, after
// the scope had passed the whole text.
bool holds_control_character(std::string_view text) {
  while (!text.empty()) {
    const auto c = decode_utf8(text);
    if (!c || c->code < 0x20 || (c->code >= 0x7F && c->code <= 0x9F)) return true;
    text.remove_prefix(c->length);
  }
  return false;
}

}  // namespace

Result<OpenRequest> parse_open_request(const std::string& args_json) {
  const auto args = nlohmann::json::parse(args_json, nullptr, false);
  if (!args.is_object()) return Error{"invalid args for command open: expected an object"};
  const auto path = args.find("path");
  if (path == args.end() || !path->is_string()) {
    return Error{"invalid args for command open: path must be a string"};
  }
  OpenRequest request{path->get<std::string>(), std::nullopt};
  if (const auto with = args.find("with"); with != args.end() && !with->is_null()) {
    if (!with->is_string()) return Error{"invalid args for command open: with must be a string"};
    request.with = with->get<std::string>();
  }
  return request;
}

Result<OpenLaunch> plan_open(const OpenRequest& request) {
  // No launcher could be started with it, and the address would only go on
  // to fill the error lines.
  if (!policy::fits_one_argument(request.path)) {
    return Error{"invalid args for command open: address too long"};
  }
  if (holds_control_character(request.path)) {
    return Error{"invalid args for command open: path holds a control character"};
  }
  if (!policy::open_scope_admits(request.path)) {
    return Error{"Scoped command argument at position 0 was found, but failed regex validation " +
                 std::string(policy::kOpenScopePattern)};
  }
  if (!request.with) return OpenLaunch{request.path, std::nullopt};
  const std::string& program = *request.with;
  if (std::find(kKnownOpeners.begin(), kKnownOpeners.end(), program) == kKnownOpeners.end()) {
    return Error{"program " + program + " is not allowed to open addresses"};
  }
  // The scope makes the address start with a scheme, never with "-".
  std::vector<std::string> argv{program};
  if (program == "gio") argv.push_back("open");
  argv.push_back(request.path);
  return OpenLaunch{request.path, std::move(argv)};
}

}  // namespace velvane
