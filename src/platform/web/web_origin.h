#pragma once

#include <string>
#include <string_view>

namespace velvane::platform {

// The serialised origin of an absolute address ("https://chatgpt.com",
// "http://127.0.0.1:8080"); empty for addresses with an opaque origin
// (about:blank, data:) and for text that is no address.
std::string web_origin(std::string_view address);

}  // namespace velvane::platform
