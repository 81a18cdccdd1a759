#pragma once

#include <string_view>

#include "core/result.h"
#include "core/url.h"

namespace velvane::platform {

// Reads an absolute URL in the form WebKit hands it over: already serialised
// by the WHATWG URL parser. Gives that standard's scheme and hostname (IPv6
// addresses keep their brackets, opaque hosts of other schemes stay as
// written) and keeps the text as given. Text that no serialisation produces
// (control or non-ASCII characters, no scheme, a malformed host or port)
// fails rather than being guessed at.
Result<Url> parse_url(std::string_view text);

}  // namespace velvane::platform
