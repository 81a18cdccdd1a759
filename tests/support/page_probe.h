#pragma once

#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace velvane::testing {

// Iterates the default main context until `done` holds (checked after every
// dispatch, at least every 20 ms) or `timeout` passes.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout);

// The first web view in `widget` or among its descendants, or null.
WebKitWebView* web_view_inside(GtkWidget* widget);

// The web view of the live top-level window titled `title`, or null.
WebKitWebView* web_view_of_window(std::string_view title);

// Runs JavaScript in the page's own script context and waits for its
// answer, iterating the main context meanwhile. Only for tests and
// benchmarks; the program never reads results of its scripts.
class PageProbe {
 public:
  explicit PageProbe(WebKitWebView* view) : view_(view) {}

  // `body` is the body of an async function; its awaited result comes back
  // as JSON text, an exception as the error.
  Result<std::string> run(const std::string& body,
                          std::chrono::milliseconds timeout = std::chrono::seconds(30));

  // Runs the expression until it is truthy; false when `timeout` passes.
  bool wait_for(const std::string& expression,
                std::chrono::milliseconds timeout = std::chrono::seconds(30));

 private:
  WebKitWebView* view_;
};

}  // namespace velvane::testing
