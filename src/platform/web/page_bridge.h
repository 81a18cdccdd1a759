#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "manifest/command_permissions.h"
#include "platform/web/bridge_commands.h"
#include "platform/glib/gobject_ptr.h"
#include "policy/open_gate.h"

namespace velvane::platform {

// The page bridge of one window's web view: `__quorvelBridge.invoke` in
// every frame, each command checked against the permission table for the
// frame that really sent it, granted ones run off the UI thread.
//
// The engine hands the window's scripts and message handler to every view
// built from its configuration, popups included, and says nothing of which
// view a message came from. So after each load of its own view's top
// document the bridge hands that document a fresh key, in the bridge's
// isolated world, and refuses every message that does not carry it.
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

  // The window's own view, built on the manager: only its top document (and
  // the frames of the same origin in it) gets the key. Until then every
  // message is refused.
  void attach_view(WebKitWebView* view);

 private:
  static gboolean on_message(WebKitUserContentManager*, JSCValue* message,
                             WebKitScriptMessageReply* reply, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);

  GObjectPtr<WebKitUserContentManager> manager_;
  std::shared_ptr<const Settings> settings_;  // shared with commands still running
  SignalConnection connection_;
  SignalConnection load_connection_;
  std::string key_;  // of the view's current top document; empty before its first load
  policy::OpenGate open_gate_;
};

}  // namespace velvane::platform
