#pragma once

#include <string_view>

namespace velvane::policy {

// The addresses the open command may hand on: those matching
// ^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+ with Unicode word characters,
// anchored at the start only.
inline constexpr std::string_view kOpenScopePattern =
    R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";

bool open_scope_admits(std::string_view address);

}  // namespace velvane::policy
