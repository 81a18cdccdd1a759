#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <vector>

#include "platform/glib/gobject_ptr.h"

namespace velvane::platform {

// A find bar over the top of the page: incremental, case-insensitive and
// wrapping search, Enter and Shift+Enter for the next and previous match,
// a match count, and Escape or its close button to close it and give the
// page its focus back. Its controls have names a screen reader reads.
class FindBar {
 public:
  FindBar(GtkOverlay* overlay, WebKitWebView* view);

  void open();

 private:
  void search();
  void step(bool forward);
  void show_status();
  void closed();

  static void on_search_changed(GtkSearchEntry*, gpointer self);
  static void on_activate(GtkEntry*, gpointer self);
  static void on_next(GtkSearchEntry*, gpointer self);
  static void on_previous(GtkSearchEntry*, gpointer self);
  static gboolean on_entry_key(GtkWidget*, GdkEventKey* event, gpointer self);
  static void on_mode_changed(GObject*, GParamSpec*, gpointer self);
  static void on_close_clicked(GtkButton*, gpointer self);
  static void on_counted(WebKitFindController*, guint count, gpointer self);
  static void on_not_found(WebKitFindController*, gpointer self);

  WebKitWebView* view_;
  WebKitFindController* finder_;  // owned by the view
  GtkWidget* bar_;                // owned by the overlay
  GtkWidget* entry_;
  GtkWidget* status_;
  unsigned current_ = 0;
  unsigned count_ = 0;
  std::vector<SignalConnection> connections_;
};

}  // namespace velvane::platform
