#pragma once

#include "manifest/picture.h"

namespace velvane::platform {

// Makes `picture` the icon of every window that sets none of its own.
void set_default_window_icon(const Picture& picture);

}  // namespace velvane::platform
