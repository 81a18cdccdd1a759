/*
 * Picks the launch mode by an exact search of the arguments.
 */
#include "policy/launch_mode.h"

#include <algorithm>

namespace velvane {

LaunchMode launch_mode(std::span<const char* const> arguments) {
  const bool service = std::any_of(arguments.begin(), arguments.end(), [](const char* argument) {
    // A string_view must not be built from null.
    return argument && std::string_view(argument) == kServiceArgument;
  });
  return service ? LaunchMode::Service : LaunchMode::Normal;
}

}  // namespace velvane
