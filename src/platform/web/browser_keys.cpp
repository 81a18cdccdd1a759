/*
 * Turns key presses, mouse buttons and wheel movement into browser actions. Each handler reduces
 * its event to what the policy functions take, gets a BrowserAction back and passes it to
 * perform(), whose result becomes the signal's answer. TRUE ends the event there, while FALSE lets
 * it travel on to the page. Smooth scrolling is the one thing remembered between events.
 */
#include "platform/web/browser_keys.h"

#include <cmath>

#include "policy/zoom_steps.h"

namespace velvane::platform {

using policy::BrowserAction;

BrowserKeys::BrowserKeys(GtkWindow* window, WebKitWebView* view, FindBar& find_bar)
    : window_(window), view_(view), find_bar_(find_bar) {
  // The window sees a key before the focused widget does.
  connections_.push_back(connect_signal(window, "key-press-event", G_CALLBACK(on_key), this));
  connections_.push_back(connect_signal(view, "button-press-event", G_CALLBACK(on_button), this));
  connections_.push_back(connect_signal(view, "scroll-event", G_CALLBACK(on_scroll), this));
}

// Tells whether the event was taken, not whether anything changed: Back with no history does
// nothing but still returns true, so the page does not get that key.
bool BrowserKeys::perform(BrowserAction action) {
  switch (action) {
    case BrowserAction::Pass:
      return false;
    case BrowserAction::Reload:
      webkit_web_view_reload(view_);
      break;
    case BrowserAction::ReloadBypassingCache:
      webkit_web_view_reload_bypass_cache(view_);
      break;
    case BrowserAction::Back:
      if (webkit_web_view_can_go_back(view_)) webkit_web_view_go_back(view_);
      break;
    case BrowserAction::Forward:
      if (webkit_web_view_can_go_forward(view_)) webkit_web_view_go_forward(view_);
      break;
    case BrowserAction::ZoomIn:
      // Steps from the view's current level, so there is no second copy of the zoom to keep in
      // line.
      webkit_web_view_set_zoom_level(view_, policy::zoom_in(webkit_web_view_get_zoom_level(view_)));
      break;
    case BrowserAction::ZoomOut:
      webkit_web_view_set_zoom_level(view_,
                                     policy::zoom_out(webkit_web_view_get_zoom_level(view_)));
      break;
    case BrowserAction::ZoomReset:
      webkit_web_view_set_zoom_level(view_, policy::kDefaultZoom);
      break;
    case BrowserAction::Find:
      find_bar_.open();
      break;
    case BrowserAction::Print: {
      // As the engine answers window.print(): GTK's print dialog for the
      // page, over the window; it returns once the dialog is closed.
      auto operation = GObjectPtr<WebKitPrintOperation>::adopt(webkit_print_operation_new(view_));
      webkit_print_operation_run_dialog(operation.get(), window_);
      break;
    }
  }
  return true;
}

policy::KeyChord key_chord(const GdkEventKey* event) {
  return {
      .keysym = event->keyval,
      .ctrl = (event->state & GDK_CONTROL_MASK) != 0,
      .shift = (event->state & GDK_SHIFT_MASK) != 0,
      .alt = (event->state & GDK_MOD1_MASK) != 0,
      .super = (event->state & (GDK_SUPER_MASK | GDK_MOD4_MASK)) != 0,
  };
}

gboolean BrowserKeys::on_key(GtkWidget*, GdkEventKey* event, gpointer self) {
  return static_cast<BrowserKeys*>(self)->perform(policy::action_for_key(key_chord(event)));
}

gboolean BrowserKeys::on_button(GtkWidget*, GdkEventButton* event, gpointer self) {
  // GDK reports a double click as an extra event on top of its two plain presses; acting on that
  // too would navigate three times for two clicks.
  if (event->type != GDK_BUTTON_PRESS) return FALSE;
  return static_cast<BrowserKeys*>(self)->perform(policy::action_for_button(event->button));
}

gboolean BrowserKeys::on_scroll(GtkWidget*, GdkEventScroll* event, gpointer data) {
  auto* self = static_cast<BrowserKeys*>(data);
  const bool ctrl = (event->state & GDK_CONTROL_MASK) != 0;
  double step = 0;
  // Up is negative and down positive, the same signs as delta_y.
  if (event->direction == GDK_SCROLL_UP) step = -1;
  if (event->direction == GDK_SCROLL_DOWN) step = 1;
  if (event->direction == GDK_SCROLL_SMOOTH && ctrl) {
    // With deltas of 0.4 the sum reaches 1.2 at the third event; that is passed on as one step and
    // the sum restarts at 0, dropping the extra 0.2.
    self->scrolled_ += event->delta_y;
    if (std::abs(self->scrolled_) < 1) return TRUE;  // part of a step: the page does not scroll
    step = self->scrolled_;
    self->scrolled_ = 0;
  }
  // Smooth scrolling with Ctrl is taken even if the policy answers Pass, matching the partial
  // steps above. Without Ctrl a smooth event arrives here with step 0.
  return self->perform(policy::action_for_scroll(ctrl, step)) ||
         (ctrl && event->direction == GDK_SCROLL_SMOOTH);
}

}  // namespace velvane::platform
