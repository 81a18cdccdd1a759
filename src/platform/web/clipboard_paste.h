#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>

#include "platform/glib/gobject_ptr.h"
#include "platform/web/page_files.h"
#include "policy/attachments.h"

namespace velvane::platform {

// Pastes of images and files. The engine hands pages no clipboard files, so
// while the clipboard holds an image or copied files the window takes the
// paste keys (and the context menu's Paste) itself: it reads the image (a
// PNG as offered, another image type converted to PNG) or the files and
// hands them to the page, which gets one paste event holding them. Text and
// markup stay the engine's: those keys go on to the page untouched.
class ClipboardPaste {
 public:
  ClipboardPaste(GtkWindow* window, WebKitWebView* view, PageFiles& files);
  ~ClipboardPaste();
  ClipboardPaste(const ClipboardPaste&) = delete;
  ClipboardPaste& operator=(const ClipboardPaste&) = delete;

  // Whether a paste now would hand the page files rather than leave it to
  // the engine, as far as the clipboard's last offer says.
  bool offers_files() const;

  // Pastes what the clipboard holds: files for the page, or else the
  // engine's own paste.
  void paste();

 private:
  struct Guard;
  void learn_targets();
  void paste_choice(const policy::ClipboardChoice& choice);
  void take_contents(const policy::ClipboardChoice& choice, GtkSelectionData* data);
  void engine_paste();
  std::function<void()> engine_paste_later();

  static gboolean on_key(GtkWidget*, GdkEventKey* event, gpointer self);
  static void on_owner_change(GtkClipboard*, GdkEvent*, gpointer self);

  WebKitWebView* view_;
  PageFiles& files_;
  GtkClipboard* clipboard_;  // GTK's, never freed
  std::shared_ptr<ClipboardPaste*> alive_;  // what answers still on their way look at
  bool known_ = false;  // whether `choice_` tells the current offer
  unsigned offer_ = 0;  // counts the clipboard's owner changes
  policy::ClipboardChoice choice_;
  SignalConnection key_, owner_change_;
};

}  // namespace velvane::platform
