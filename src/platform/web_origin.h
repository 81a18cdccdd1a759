#pragma once

#include <string>
#include <string_view>

namespace velvane::platform {

// The web origin of an address as a page's `location.origin` gives it
// ("https://chatgpt.com", "http://127.0.0.1:8080"); "null" when it has no
// host.
std::string web_origin(std::string_view address);

}  // namespace velvane::platform
