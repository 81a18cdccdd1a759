#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/glib/gobject_ptr.h"
#include "platform/web/page_files.h"

namespace velvane::platform {

// Files dropped on the web view. The engine gives the page's drop no files
// but their paths in its text; so while a drag offers local files (a
// text/uri-list of file: addresses), the attach-files script gives the page
// drag events that list the files instead, and on the drop this hands the
// files themselves over, read off the UI thread.
class FileDrops {
 public:
  FileDrops(WebKitWebView* view, PageFiles& files);
  ~FileDrops();
  FileDrops(const FileDrops&) = delete;
  FileDrops& operator=(const FileDrops&) = delete;

 private:
  static void on_data_received(GtkWidget*, GdkDragContext* context, gint, gint,
                               GtkSelectionData* data, guint, guint, gpointer self);
  static gboolean on_drop(GtkWidget*, GdkDragContext* context, gint, gint, guint, gpointer self);
  static void on_leave(GtkWidget*, GdkDragContext* context, guint, gpointer self);
  void forget();

  PageFiles& files_;
  // The drag over the view that offers local files; compared, never used.
  GdkDragContext* context_ = nullptr;
  long id_ = 0;
  bool dropped_ = false;
  std::vector<std::string> paths_;
  guint leave_idle_ = 0;
  std::vector<SignalConnection> connections_;
};

}  // namespace velvane::platform
