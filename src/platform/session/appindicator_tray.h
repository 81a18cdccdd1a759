#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/session/tray_picture_file.h"
#include "platform/tray.h"

namespace velvane::platform {

// The libraries tried, in this order, when the first indicator is added.
std::vector<std::string> appindicator_library_names();

// The tray on libayatana-appindicator3 (or libappindicator3), loaded at run
// time so that the program also runs where neither is installed. Every
// indicator shows `pictures`, written once as "<icon_name>.png" with its
// sizes in the icon theme layout into a private runtime directory. The menu
// reaches the panel over com.canonical.dbusmenu. An empty `libraries` means
// appindicator_library_names().
std::unique_ptr<Tray> make_appindicator_tray(TrayPictures pictures, std::string icon_name,
                                             std::vector<std::string> libraries = {});

}  // namespace velvane::platform
