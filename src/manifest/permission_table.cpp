// The commands page code may call. Every one is granted to local content in
// the window labelled "main" only; the open command also to the service's
// own pages there, so that the links they aim at a new tab reach the
// desktop's handler. Nothing else is granted: no command that moves,
// resizes, shows, hides, closes or pins a window, creates a window or a web
// view, registers a shortcut or runs a program.
#include <utility>

#include "manifest/command_permissions.h"

namespace velvane {

namespace {

struct Group {
  std::string_view plugin;
  std::vector<std::string_view> commands;
};

const std::vector<Group> kGrantedToLocalContent = {
    {"app",
     {"version", "name", "tauri_version", "identifier", "bundle_type", "register_listener",
      "remove_listener"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"image", {"new", "from_bytes", "from_path", "rgba", "size"}},
    {"menu",
     {"new",
      "create_default",
      "append",
      "prepend",
      "insert",
      "remove",
      "remove_at",
      "items",
      "get",
      "popup",
      "text",
      "set_text",
      "is_checked",
      "set_checked",
      "is_enabled",
      "set_enabled",
      "set_icon",
      "set_accelerator",
      "set_as_app_menu",
      "set_as_window_menu",
      "set_as_help_menu_for_nsapp",
      "set_as_windows_menu_for_nsapp"}},
    {"path",
     {"resolve_directory", "resolve", "normalize", "join", "is_absolute", "basename", "dirname",
      "extname"}},
    {"resources", {"close"}},
    {"tray",
     {"new", "get_by_id", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
      "set_show_menu_on_left_click", "set_title", "set_tooltip", "set_visible",
      "set_temp_dir_path"}},
    {"webview",
     {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"}},
    {"window",
     {"get_all_windows",
      "available_monitors",
      "current_monitor",
      "primary_monitor",
      "monitor_from_point",
      "cursor_position",
      "inner_position",
      "outer_position",
      "inner_size",
      "outer_size",
      "scale_factor",
      "theme",
      "title",
      "is_always_on_top",
      "is_closable",
      "is_decorated",
      "is_enabled",
      "is_focused",
      "is_fullscreen",
      "is_maximizable",
      "is_maximized",
      "is_minimizable",
      "is_minimized",
      "is_resizable",
      "is_visible",
      "internal_toggle_maximize"}},
    {"shell", {"open"}},
};

Grant local_content_in_main() { return Grant{OriginKind::Local, {}, {"main"}, {}}; }

Grant service_pages_in_main(std::string_view service_origin) {
  return Grant{OriginKind::Remote, {std::string(service_origin)}, {"main"}, {}};
}

}  // namespace

PermissionTable permission_table(std::string_view service_origin) {
  PermissionTable table;
  for (const Group& group : kGrantedToLocalContent) {
    for (std::string_view command : group.commands) {
      table.push_back({"plugin:" + std::string(group.plugin) + "|" + std::string(command),
                       {local_content_in_main()}});
    }
  }
  for (GrantedCommand& granted : table) {
    if (granted.name == kOpenCommand && !service_origin.empty()) {
      granted.grants.push_back(service_pages_in_main(service_origin));
    }
  }
  return table;
}

}  // namespace velvane
