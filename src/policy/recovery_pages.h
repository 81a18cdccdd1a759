#pragma once

#include <string>
#include <string_view>

namespace velvane::policy {

// `text` with the characters that mean something in HTML written as
// character references, safe inside element content and quoted attributes.
std::string escape_html(std::string_view text);

// The program's own pages shown in place of a page that could not be shown.
// Their buttons reload the window's address (the failed one): they need no
// host power, so they work the same whatever origin the page is given.
std::string crash_page_html();
std::string load_failure_page_html(std::string_view host, std::string_view error);

}  // namespace velvane::policy
