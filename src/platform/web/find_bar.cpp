/*
 * Builds the bar's widgets and turns their signals into calls on WebKit's find controller. Opening
 * the bar or changing its text starts the search afresh; the controller answers later through
 * signals, which set the match count and refresh the label. The position among the matches is kept
 * here beside that count, starting at 1 and moved with each step. Closing goes through the search
 * bar's mode property, and the handler of its change ends the search and returns the focus.
 */
#include "platform/web/find_bar.h"

#include <string>

#include "policy/find_status.h"

namespace velvane::platform {

namespace {

// Used for both the search and the count, so that the total shown belongs to the same matches the
// search steps through.
constexpr guint32 kFindOptions =
    WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;

// The name a screen reader reads for a control that shows no text.
void name_for_screen_readers(GtkWidget* widget, const char* name) {
  atk_object_set_name(gtk_widget_get_accessible(widget), name);
}

}  // namespace

FindBar::FindBar(GtkOverlay* overlay, WebKitWebView* view)
    : view_(view), finder_(webkit_web_view_get_find_controller(view)) {
  entry_ = gtk_search_entry_new();
  gtk_entry_set_width_chars(GTK_ENTRY(entry_), 28);
  name_for_screen_readers(entry_, "Find in page");
  status_ = gtk_label_new("");
  // A minimum width, so that short status texts of different lengths do not shift the close button
  // beside them.
  gtk_label_set_width_chars(GTK_LABEL(status_), 12);
  // The bar's own close button has no name a screen reader could read:
  // this one, in its place, has.
  GtkWidget* close = gtk_button_new_from_icon_name("window-close-symbolic", GTK_ICON_SIZE_MENU);
  gtk_button_set_relief(GTK_BUTTON(close), GTK_RELIEF_NONE);
  gtk_widget_set_tooltip_text(close, "Close (Escape)");
  name_for_screen_readers(close, "Close find bar");
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_box_pack_start(GTK_BOX(row), entry_, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(row), status_, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(row), close, FALSE, FALSE, 0);

  bar_ = gtk_search_bar_new();
  gtk_container_add(GTK_CONTAINER(bar_), row);
  // With the entry connected, the search bar itself handles Escape in it by switching search mode
  // off, which arrives in on_mode_changed().
  gtk_search_bar_connect_entry(GTK_SEARCH_BAR(bar_), GTK_ENTRY(entry_));
  gtk_widget_set_valign(bar_, GTK_ALIGN_START);
  // Hidden until opened: a shown bar over the view, even folded, holds the
  // first page load back by about half a second.
  gtk_widget_show_all(row);
  // A gtk_widget_show_all() on a parent now passes the bar by. The row inside is already shown, so
  // open() has to show only the bar itself.
  gtk_widget_set_no_show_all(bar_, TRUE);
  gtk_overlay_add_overlay(overlay, bar_);

  connections_.push_back(
      connect_signal(entry_, "search-changed", G_CALLBACK(on_search_changed), this));
  connections_.push_back(connect_signal(entry_, "activate", G_CALLBACK(on_activate), this));
  connections_.push_back(connect_signal(entry_, "next-match", G_CALLBACK(on_next), this));
  connections_.push_back(connect_signal(entry_, "previous-match", G_CALLBACK(on_previous), this));
  connections_.push_back(connect_signal(entry_, "key-press-event", G_CALLBACK(on_entry_key), this));
  connections_.push_back(
      connect_signal(bar_, "notify::search-mode-enabled", G_CALLBACK(on_mode_changed), this));
  connections_.push_back(connect_signal(close, "clicked", G_CALLBACK(on_close_clicked), this));
  connections_.push_back(connect_signal(finder_, "counted-matches", G_CALLBACK(on_counted), this));
  connections_.push_back(
      connect_signal(finder_, "failed-to-find-text", G_CALLBACK(on_not_found), this));
}

void FindBar::open() {
  gtk_widget_show(bar_);
  gtk_search_bar_set_search_mode(GTK_SEARCH_BAR(bar_), TRUE);
  // The bar slides in over a few frames; keys typed before its first frame
  // would be dropped by an entry that is not realized yet.
  gtk_widget_realize(entry_);
  gtk_widget_grab_focus(entry_);
  // closed() ended the previous search, so text still in the entry has to be searched again.
  search();
}

void FindBar::search() {
  const char* text = gtk_entry_get_text(GTK_ENTRY(entry_));
  // Stays 0 until on_counted() runs, and step() does nothing while it is 0.
  count_ = 0;
  current_ = 0;
  if (!text || !*text) {
    webkit_find_controller_search_finish(finder_);
    show_status();
    return;
  }
  // Assumes the first match is the selected one until on_counted() fits the position to the real
  // total. The label is not touched here and keeps its old text until an answer comes.
  current_ = 1;
  webkit_find_controller_search(finder_, text, kFindOptions, G_MAXUINT);
  webkit_find_controller_count_matches(finder_, text, kFindOptions, G_MAXUINT);
}

void FindBar::step(bool forward) {
  if (count_ == 0) return;
  if (forward) {
    webkit_find_controller_search_next(finder_);
  } else {
    webkit_find_controller_search_previous(finder_);
  }
  // The position is computed here in parallel with the controller's move, so the two must change
  // together for the label to stay right.
  current_ = policy::step_match(current_, count_, forward);
  show_status();
}

void FindBar::show_status() {
  const char* text = gtk_entry_get_text(GTK_ENTRY(entry_));
  const std::string status = policy::match_status(text && *text, current_, count_);
  gtk_label_set_text(GTK_LABEL(status_), status.c_str());
}

void FindBar::closed() {
  gtk_widget_hide(bar_);
  webkit_find_controller_search_finish(finder_);
  gtk_widget_grab_focus(GTK_WIDGET(view_));
}

void FindBar::on_search_changed(GtkSearchEntry*, gpointer self) {
  static_cast<FindBar*>(self)->search();
}

void FindBar::on_activate(GtkEntry*, gpointer self) { static_cast<FindBar*>(self)->step(true); }

void FindBar::on_next(GtkSearchEntry*, gpointer self) { static_cast<FindBar*>(self)->step(true); }

void FindBar::on_previous(GtkSearchEntry*, gpointer self) {
  static_cast<FindBar*>(self)->step(false);
}

gboolean FindBar::on_entry_key(GtkWidget*, GdkEventKey* event, gpointer self) {
  const bool enter = event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter;
  // Plain Enter is left to the entry, which reports it as "activate" and steps forward.
  // Shift+Enter steps back here, and TRUE keeps the key from being handled further.
  if (!enter || !(event->state & GDK_SHIFT_MASK)) return FALSE;
  static_cast<FindBar*>(self)->step(false);
  return TRUE;
}

void FindBar::on_close_clicked(GtkButton*, gpointer data) {
  // Only switches the mode off, as Escape does, so that both ways of closing run closed() through
  // on_mode_changed().
  gtk_search_bar_set_search_mode(GTK_SEARCH_BAR(static_cast<FindBar*>(data)->bar_), FALSE);
}

void FindBar::on_mode_changed(GObject*, GParamSpec*, gpointer data) {
  auto* self = static_cast<FindBar*>(data);
  // open() changes the same property, so only a switch to off may clean up.
  if (!gtk_search_bar_get_search_mode(GTK_SEARCH_BAR(self->bar_))) self->closed();
}

void FindBar::on_counted(WebKitFindController*, guint count, gpointer data) {
  auto* self = static_cast<FindBar*>(data);
  self->count_ = count;
  // Keeps the position within 1 to count, or at 0 without matches: position 1 of 7 stays 1,
  // position 5 with a new count of 3 becomes 3, and position 0 with a count of 3 becomes 1.
  self->current_ = count == 0 ? 0 : std::min(std::max(self->current_, 1u), count);
  self->show_status();
}

void FindBar::on_not_found(WebKitFindController*, gpointer data) {
  auto* self = static_cast<FindBar*>(data);
  self->count_ = 0;
  self->current_ = 0;
  self->show_status();
}

}  // namespace velvane::platform
