#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <vector>

#include "platform/web/find_bar.h"
#include "platform/glib/gobject_ptr.h"
#include "policy/browser_keys.h"

namespace velvane::platform {

// The chord a key event makes: its key and which modifiers are held.
policy::KeyChord key_chord(const GdkEventKey* event);

// Takes the browser keys (reload, back and forward, zoom, find, print), the mouse's
// back and forward buttons and Ctrl+wheel before the page sees them; every
// other event goes on to the page untouched.
class BrowserKeys {
 public:
  BrowserKeys(GtkWindow* window, WebKitWebView* view, FindBar& find_bar);

 private:
  bool perform(policy::BrowserAction action);

  static gboolean on_key(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean on_button(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean on_scroll(GtkWidget*, GdkEventScroll* event, gpointer self);

  GtkWindow* window_;
  WebKitWebView* view_;
  FindBar& find_bar_;
  double scrolled_ = 0;  // smooth scrolling adds up to whole wheel steps
  std::vector<SignalConnection> connections_;
};

}  // namespace velvane::platform
