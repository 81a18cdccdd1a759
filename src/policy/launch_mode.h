#pragma once

// The program takes no options. Started by D-Bus activation it is given
// GApplication's "--gapplication-service", the one argument it reads.

#include <span>
#include <string_view>

namespace velvane {

enum class LaunchMode { Normal, Service };

inline constexpr std::string_view kServiceArgument = "--gapplication-service";

// `arguments` without the program's name; anything else is ignored.
LaunchMode launch_mode(std::span<const char* const> arguments);

}  // namespace velvane
