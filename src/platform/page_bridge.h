#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "manifest/command_permissions.h"
#include "platform/bridge_commands.h"
#include "platform/gobject_ptr.h"

namespace velvane::platform {

// The page bridge of one window's web view: `__quorvelBridge.invoke` in
// every frame, each command checked against the permission table for the
// frame that really sent it, granted ones run off the UI thread.
class PageBridge {
 public:
  struct Settings {
    std::string window_label;  // also the web view's label
    PermissionTable permissions;
    CommandEnvironment commands;
  };

  // Adds the bridge's scripts and message handler to `manager`, before the
  // web view using it loads anything.
  PageBridge(WebKitUserContentManager* manager, Settings settings);
  ~PageBridge();
  PageBridge(const PageBridge&) = delete;
  PageBridge& operator=(const PageBridge&) = delete;

 private:
  static gboolean on_message(WebKitUserContentManager*, JSCValue* message,
                             WebKitScriptMessageReply* reply, gpointer self);

  GObjectPtr<WebKitUserContentManager> manager_;
  std::shared_ptr<const Settings> settings_;  // shared with commands still running
  SignalConnection connection_;
};

}  // namespace velvane::platform
