#pragma once

#include <optional>
#include <string>

#include "support/http_server.h"

namespace velvane::testing {

// Page scripts report values to the test server as GET /report?KEY=VALUE;
// kReportScript defines `report(key, value)` (to the page's own server, or
// to `base` when given), which returns the request's promise; reports that
// went out before can be awaited with `reportsSent()`.
inline constexpr const char* kReportScript =
    "var reportsInFlight = [];"
    "function report(key, value, base) {"
    "  var sent = fetch((base || '') + '/report?' + key + '=' + encodeURIComponent(String(value)),"
    "                   {mode: 'no-cors'}).catch(function () {});"
    "  reportsInFlight.push(sent);"
    "  return sent;"
    "}"
    "function reportsSent() { return Promise.all(reportsInFlight); }";

inline std::string percent_decoded(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The value last reported under `key`, if any.
inline std::optional<std::string> reported(HttpServer& server, const std::string& key) {
  const std::string prefix = "/report?" + key + "=";
  std::optional<std::string> value;
  for (const auto& request : server.requests()) {
    if (request.path.starts_with(prefix))
      value = percent_decoded(request.path.substr(prefix.size()));
  }
  return value;
}

}  // namespace velvane::testing
