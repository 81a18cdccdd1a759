#pragma once

#include <span>

#include "manifest/packed_picture.h"

namespace velvane::platform {

// Makes `pictures`, one picture at each size, the icon of every window that
// sets none of its own: the desktop picks the size it draws. Pictures that
// cannot be unpacked are left out.
void set_default_window_icons(std::span<const PackedPicture> pictures);

}  // namespace velvane::platform
