#pragma once

namespace velvane::platform {

// scripts/link-click.js, embedded when the program is built.
extern const char* const kLinkClickScript;

}  // namespace velvane::platform
