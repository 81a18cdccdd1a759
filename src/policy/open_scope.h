#pragma once

#include <string_view>

namespace velvane::policy {

// Whether an address may be handed to the desktop: "mailto:", "tel:",
// "http://" or "https://", then a word character, then at least one more
// character.
bool open_scope_admits(std::string_view address);

}  // namespace velvane::policy
