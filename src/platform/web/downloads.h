#pragma once

#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/session/desktop_notifier.h"
#include "platform/glib/gobject_ptr.h"

namespace velvane::platform {

// The user's download directory: XDG_DOWNLOAD_DIR, or ~/Downloads when the
// user has none set (the engine would use the home directory itself).
std::string download_directory();

// True for the load failure a navigation reports when its response became a
// download: the page stays as it was, so it is no error for the user.
bool is_download_handover(const GError* error);

// Saves every download of a web context into the download directory without
// ever replacing or losing a file: a free name ("a (1).txt" beside "a.txt")
// is claimed exclusively, the data arrives under "<name>.part", and only a
// complete file takes its name; a failed one leaves nothing behind. The
// desktop hears of each end ("Download finished", "Download failed").
class Downloads {
 public:
  Downloads(WebKitWebContext* context, DesktopNotifier& notifier);
  ~Downloads();
  Downloads(const Downloads&) = delete;
  Downloads& operator=(const Downloads&) = delete;

 private:
  struct Active;

  static void on_started(WebKitWebContext*, WebKitDownload* download, gpointer self);
  static gboolean on_decide_destination(WebKitDownload* download, gchar* suggested,
                                        gpointer active);
  static void on_failed(WebKitDownload* download, GError* error, gpointer active);
  static void on_finished(WebKitDownload* download, gpointer active);
  void done(Active& active);

  DesktopNotifier& notifier_;
  std::map<WebKitDownload*, std::unique_ptr<Active>> active_;
  SignalConnection started_;
};

}  // namespace velvane::platform
