#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/result.h"

namespace velvane {

// What an open request asks for: an address and, optionally, the program to
// hand it to instead of the desktop's default handler.
struct OpenRequest {
  std::string path;
  std::optional<std::string> with;
};

// How to carry out an allowed request: no argv means the desktop's default
// handler; otherwise the program line to start, the address one argument.
struct OpenLaunch {
  std::string address;
  std::optional<std::vector<std::string>> argv;
};

// Reads the request from the command's JSON arguments ({"path", "with"}).
Result<OpenRequest> parse_open_request(const std::string& args_json);

// Refuses an address longer than one program argument may be, or holding a
// control character, then checks it against the open scope and `with`
// against the known browsers and openers. The launch carries the address
// exactly as checked.
Result<OpenLaunch> plan_open(const OpenRequest& request);

}  // namespace velvane
