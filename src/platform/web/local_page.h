#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace velvane::platform {

// Shows the program's own pages in a web view in place of a page that could
// not be shown, keeping the failed address as the view's address so that a
// reload goes back to it. Tells its own loads apart from the pages'.
class LocalPage {
 public:
  explicit LocalPage(WebKitWebView* view) : view_(view) {}

  void show(const std::string& html, const std::string& address);

  // Called for every committed load of the view: true when the load is one
  // of these pages rather than a document from the network.
  bool take_commit();

 private:
  WebKitWebView* view_;
  bool pending_ = false;
};

}  // namespace velvane::platform
