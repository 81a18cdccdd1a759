#pragma once

namespace velvane {

// The answer to a page that wants to open a window.
enum class PopupDecision { Allow, Deny };

// What a page asked for when it opened a window; never consulted.
struct WindowFeatures {};

}  // namespace velvane
