#pragma once

#include <string_view>

#include "core/result.h"
#include "core/url.h"

namespace velvane::platform {

// Parses an absolute address. WebKit hands over addresses already
// serialised by its WHATWG parser, so only splitting and the lower-casing of
// scheme and host are left to do here.
Result<Url> parse_url(std::string_view text);

}  // namespace velvane::platform
