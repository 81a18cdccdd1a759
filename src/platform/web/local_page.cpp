/*
 * Sets a flag before loading a substitute page, so the next take_commit() returns true and later
 * ones false.
 */
#include "platform/web/local_page.h"

#include <utility>

namespace velvane::platform {

void LocalPage::show(const std::string& html, const std::string& address) {
  pending_ = true;
  webkit_web_view_load_alternate_html(view_, html.c_str(), address.c_str(), address.c_str());
}

bool LocalPage::take_commit() { return std::exchange(pending_, false); }

}  // namespace velvane::platform
