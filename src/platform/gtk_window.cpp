/*
 * Runs one GTK top-level window through its first show, its background colour, its activation and
 * its end. Public requests go through query() and command(), which hand a closure to the UI
 * dispatcher; the closure tests window_ when it runs, so a request that outlives the window yields
 * an error or does nothing. build() creates and realizes the widget, attach_view() adds the page
 * afterwards, and end_deferred_show() settles what show(), hide() and focus() recorded in the
 * meantime. GTK signals come back through static handlers that receive the object as their data
 * pointer, and on_destroy() clears window_, the mark the rest of the code goes by.
 */
#include "platform/gtk_window.h"

#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>

#include <cmath>

#include "platform/x11_background.h"
#include "platform/x11_frame.h"
#include "policy/colour_scheme.h"

namespace velvane::platform {

namespace {

Error window_gone() { return Error{"the window no longer exists"}; }
Error no_view_yet() { return Error{"the window has no page yet"}; }

// Scales a length in GTK's logical pixels: 800 at scale 2 gives 1600. A negative length counts as
// 0, since the cast to unsigned would turn -1 into 4294967295.
std::uint32_t to_physical(int logical, int scale) {
  return static_cast<std::uint32_t>(std::max(0, logical) * scale);
}

// The background GTK's theme gives a window like `window`, as it is resolved
// now: from a style context of its own, which the window's own background
// rule does not reach.
std::optional<bool> theme_background_is_dark(GtkWidget* window) {
  auto context = GObjectPtr<GtkStyleContext>::adopt(gtk_style_context_new());
  // The path tells the theme's selectors what kind of widget is being styled. The style context
  // keeps its own hold on it, so the copy is released right after it is set.
  GtkWidgetPath* path = gtk_widget_path_copy(gtk_widget_get_path(window));
  gtk_style_context_set_path(context.get(), path);
  gtk_widget_path_unref(path);
  gtk_style_context_set_screen(context.get(), gtk_widget_get_screen(window));
  GdkRGBA* resolved = nullptr;
  gtk_style_context_get(context.get(), GTK_STATE_FLAG_NORMAL, GTK_STYLE_PROPERTY_BACKGROUND_COLOR,
                        &resolved, nullptr);
  // No resolved colour counts as fully transparent, which leads to the lookup by name below.
  GdkRGBA colour = resolved ? *resolved : GdkRGBA{0, 0, 0, 0};
  if (resolved) gdk_rgba_free(resolved);
  // A theme that paints windows with an image names its colour instead.
  if (colour.alpha <= 0) gtk_style_context_lookup_color(context.get(), "theme_bg_color", &colour);
  return policy::is_dark_background({colour.red, colour.green, colour.blue, colour.alpha});
}

// Whether `window` shows its dark background: GTK's style, and what the web
// engine reads from GTK's settings and environment for its pages.
bool looks_dark(GtkWidget* window) {
  // A gboolean, not a bool: g_object_get writes a whole int through this pointer.
  gboolean prefer_dark = FALSE;
  char* theme_name = nullptr;
  g_object_get(gtk_widget_get_settings(window), "gtk-application-prefer-dark-theme", &prefer_dark,
               "gtk-theme-name", &theme_name, nullptr);
  // g_object_get hands over a copy of the string, which this frees on return.
  GCharPtr theme(theme_name);
  const char* gtk_theme = g_getenv("GTK_THEME");
  const bool engine_dark =
      policy::engine_sees_dark(prefer_dark, theme ? theme.get() : "", gtk_theme ? gtk_theme : "");
  return policy::window_is_dark(engine_dark, theme_background_is_dark(window));
}

}  // namespace

std::shared_ptr<GtkShellWindow> GtkShellWindow::create(WindowDescription description,
                                                       std::shared_ptr<UiDispatcher> ui,
                                                       Callbacks callbacks, bool defer_first_show,
                                                       bool desktop_dark) {
  // A shared_ptr has to own the object before build() connects its signals, because on_destroy()
  // calls shared_from_this().
  auto window =
      std::make_shared<GtkShellWindow>(std::move(description), std::move(ui), std::move(callbacks));
  window->build(defer_first_show, desktop_dark);
  return window;
}

GtkShellWindow::GtkShellWindow(WindowDescription description, std::shared_ptr<UiDispatcher> ui,
                               Callbacks callbacks)
    : description_(std::move(description)), ui_(std::move(ui)), callbacks_(std::move(callbacks)) {}

GtkShellWindow::~GtkShellWindow() {
  // Disconnected first, so that destroying the widget below does not enter on_destroy(), where
  // shared_from_this() would throw now that the last owner is gone. If GTK destroyed the window
  // earlier, window_ is already null and is not destroyed twice.
  connections_.clear();
  content_.reset();
  if (window_) gtk_widget_destroy(window_);
}

void GtkShellWindow::build(bool defer_first_show, bool desktop_dark) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  auto* gtk_window = GTK_WINDOW(window_);
  gtk_window_set_title(gtk_window, description_.title.c_str());
  gtk_window_set_default_size(gtk_window,
                              static_cast<int>(std::lround(description_.inner_size.width)),
                              static_cast<int>(std::lround(description_.inner_size.height)));
  GdkGeometry hints{};
  hints.min_width = static_cast<int>(std::lround(description_.min_inner_size.width));
  hints.min_height = static_cast<int>(std::lround(description_.min_inner_size.height));
  gtk_window_set_geometry_hints(gtk_window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(gtk_window, description_.resizable);

  connections_.push_back(connect_signal(window_, "delete-event", G_CALLBACK(on_delete), this));
  connections_.push_back(connect_signal(window_, "destroy", G_CALLBACK(on_destroy), this));
  connections_.push_back(connect_signal(window_, "map-event", G_CALLBACK(on_map_event), this));

  // Realized, so the X window and its properties exist.
  gtk_widget_realize(window_);
  paint_background(desktop_dark);
  // The settings object is shared and outlives this window, so its connections go into
  // connections_ too, to be cut before `this` becomes invalid.
  GtkSettings* settings = gtk_widget_get_settings(window_);
  for (const char* signal : {"notify::gtk-application-prefer-dark-theme", "notify::gtk-theme-name"}) {
    connections_.push_back(connect_signal(settings, signal, G_CALLBACK(on_look_changed), this));
  }
  if (defer_first_show) {
    // A deferred window counts as wanted from the start: with no further call end_deferred_show()
    // shows it, and only hide() takes that back.
    deferring_ = show_pending_ = true;
  } else {
    gtk_widget_show(window_);
  }
}

void GtkShellWindow::paint_background(bool dark_regardless) {
  const bool dark = dark_regardless || looks_dark(window_);
  const std::uint32_t rgb = dark ? description_.background.dark : description_.background.light;
  // An unchanged colour needs no work. The provider is tested as well because background_ starts
  // at 0, so a first colour of black would otherwise pass for already painted.
  if (background_css_ && rgb == background_) return;
  background_ = rgb;

  // The X server's, for the moments the program is too busy to draw; GTK's
  // own, for when it draws the window before the view covers it.
  x11_set_background(gtk_widget_get_window(window_), rgb);
  // The provider is added to the style context once; later calls only load new rules into it,
  // which replace the old ones.
  if (!background_css_) {
    background_css_ = GObjectPtr<GtkCssProvider>::adopt(gtk_css_provider_new());
    gtk_style_context_add_provider(gtk_widget_get_style_context(window_),
                                   GTK_STYLE_PROVIDER(background_css_.get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  // The mask drops anything above the low 24 bits and the format pads to six digits: 0xff00000f
  // becomes #00000f.
  GCharPtr css(g_strdup_printf("window { background-color: #%06x; }", rgb & 0xffffff));
  gtk_css_provider_load_from_data(background_css_.get(), css.get(), -1, nullptr);
}

void GtkShellWindow::on_look_changed(GtkSettings*, GParamSpec*, gpointer self) {
  auto* window = static_cast<GtkShellWindow*>(self);
  if (!window->window_) return;
  // Without `dark_regardless`, so from the first change on, GTK's settings and theme decide, even
  // if the window began dark on the desktop's word.
  window->paint_background();
  // GTK draws the new colour too, where the view does not cover it yet.
  if (GdkWindow* gdk_window = gtk_widget_get_window(window->window_)) {
    gdk_window_invalidate_rect(gdk_window, nullptr, TRUE);
  }
}

void GtkShellWindow::attach_view(WebEngine& engine) {
  if (!window_ || content_) return;
  content_ = engine.attach_view(GTK_WINDOW(window_), description_, shared_from_this());
}

template <class T>
Result<T> GtkShellWindow::query(std::function<Result<T>(GtkShellWindow&)> work) {
  // The closure holds a strong reference, so the object lives until the work has run. window_ is
  // tested inside it because the window may go between the call and its turn.
  return ui_->query<T>([self = shared_from_this(), work = std::move(work)]() -> Result<T> {
    if (!self->window_) return window_gone();
    return work(*self);
  });
}

// Unlike query(), work for a window that is gone is skipped without an error from the closure.
Outcome GtkShellWindow::command(std::function<void(GtkShellWindow&)> work) {
  return ui_->command([self = shared_from_this(), work = std::move(work)] {
    if (self->window_) work(*self);
  });
}

Result<bool> GtkShellWindow::is_visible() {
  return query<bool>([](GtkShellWindow& w) -> Result<bool> {
    // During the deferral a pending show already counts as visible, so callers read back what they
    // asked for.
    return w.show_pending_ || gtk_widget_get_visible(w.window_) != FALSE;
  });
}

Outcome GtkShellWindow::show() {
  return command([](GtkShellWindow& w) {
    if (w.deferring_) {
      w.show_pending_ = true;
    } else {
      w.restore_position();
      gtk_widget_show(w.window_);
    }
  });
}

Outcome GtkShellWindow::hide() {
  return command([](GtkShellWindow& w) {
    // Clears each pending wish, or end_deferred_show() or the next map event could still act on an
    // earlier show() or focus(). The position is read before hiding, as remember_position() needs
    // a mapped window.
    w.show_pending_ = w.focus_pending_ = w.present_on_map_ = false;
    w.remember_position();
    gtk_widget_hide(w.window_);
  });
}

void GtkShellWindow::remember_position() {
  GdkWindow* gdk_window = gtk_widget_get_window(window_);
  // Hiding a window that is already hidden leaves the position saved earlier in place.
  if (!gtk_widget_get_mapped(window_) || !gdk_window || !GDK_IS_X11_WINDOW(gdk_window)) return;
  int x = 0, y = 0;
  gtk_window_get_position(GTK_WINDOW(window_), &x, &y);
  hidden_at_ = std::pair{x, y};
}

void GtkShellWindow::restore_position() {
  // A visible window stays where it is. A saved position is used once, then dropped.
  if (!hidden_at_ || gtk_widget_get_visible(window_)) return;
  gtk_window_move(GTK_WINDOW(window_), hidden_at_->first, hidden_at_->second);
  hidden_at_.reset();
}

Outcome GtkShellWindow::focus() {
  return command([](GtkShellWindow& w) {
    if (w.deferring_) {
      w.show_pending_ = w.focus_pending_ = true;
    } else {
      w.present();
    }
  });
}

void GtkShellWindow::present() {
  restore_position();
  // A window manager ignores activating a window it has not mapped yet, so a
  // window that is still on its way to the screen is asked for again once
  // it arrives.
  GdkWindow* gdk_window = gtk_widget_get_window(window_);
  present_on_map_ = !gdk_window || (gdk_window_get_state(gdk_window) & GDK_WINDOW_STATE_WITHDRAWN);
  // Needed even when the map event will ask again: presenting is also what shows a hidden window,
  // and so brings that event about.
  present_now();
}

void GtkShellWindow::present_now() {
  // A server timestamp keeps the window manager's focus-stealing
  // prevention from ignoring a request that no input event carried.
  GdkWindow* gdk_window = gtk_widget_get_window(window_);
  guint32 time = GDK_CURRENT_TIME;
  if (gdk_window && GDK_IS_X11_WINDOW(gdk_window)) time = gdk_x11_get_server_time(gdk_window);
  gtk_window_present_with_time(GTK_WINDOW(window_), time);
}

gboolean GtkShellWindow::on_map_event(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  if (self->present_on_map_) {
    // Cleared before presenting, so that a later map does not activate the window again.
    self->present_on_map_ = false;
    self->present_now();
  }
  return FALSE;
}

// Works once; later calls return at the first test. Focus is tested before show because present()
// also shows the window.
void GtkShellWindow::end_deferred_show() {
  if (!deferring_) return;
  deferring_ = false;
  if (!window_) return;
  if (focus_pending_) {
    present();
  } else if (show_pending_) {
    restore_position();
    gtk_widget_show(window_);
  }
  show_pending_ = focus_pending_ = false;
}

Result<PhysicalSize> GtkShellWindow::inner_size() {
  return query<PhysicalSize>([](GtkShellWindow& w) -> Result<PhysicalSize> {
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(w.window_), &width, &height);
    const int scale = gtk_widget_get_scale_factor(w.window_);
    return PhysicalSize{to_physical(width, scale), to_physical(height, scale)};
  });
}

Result<PhysicalPosition> GtkShellWindow::outer_position() {
  return query<PhysicalPosition>([](GtkShellWindow& w) -> Result<PhysicalPosition> {
    GdkWindow* gdk_window = gtk_widget_get_window(w.window_);
    if (!gdk_window) return Error{"the window is not realized"};
    if (GDK_IS_WAYLAND_WINDOW(gdk_window)) {
      return Error{"a Wayland window does not know its position"};
    }
    // The X11 frame origin comes first. Without one, GDK's frame rectangle is scaled instead:
    // (100, 50) at scale 2 gives (200, 100).
    if (auto origin = x11_frame_origin(gdk_window)) return *origin;
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gdk_window, &frame);
    const int scale = gtk_widget_get_scale_factor(w.window_);
    return PhysicalPosition{frame.x * scale, frame.y * scale};
  });
}

Result<double> GtkShellWindow::scale_factor() {
  return query<double>([](GtkShellWindow& w) -> Result<double> {
    return static_cast<double>(gtk_widget_get_scale_factor(w.window_));
  });
}

Outcome GtkShellWindow::set_size(LogicalSize size) {
  return command([size](GtkShellWindow& w) {
    gtk_window_resize(GTK_WINDOW(w.window_), static_cast<int>(std::lround(size.width)),
                      static_cast<int>(std::lround(size.height)));
  });
}

Result<bool> GtkShellWindow::is_always_on_top() {
  return query<bool>([](GtkShellWindow& w) -> Result<bool> { return w.keep_above_; });
}

Outcome GtkShellWindow::set_always_on_top(bool on_top) {
  return command([on_top](GtkShellWindow& w) {
    w.keep_above_ = on_top;
    gtk_window_set_keep_above(GTK_WINDOW(w.window_), on_top);
  });
}

Outcome GtkShellWindow::evaluate_script(std::string script) {
  // The thread is tested first, so content_ is not read here from another thread. A caller on
  // another thread gets command()'s outcome, and the script is dropped if there is still no view
  // when its turn comes.
  if (ui_->on_ui_thread() && !content_) return window_ ? no_view_yet() : window_gone();
  return command([script = std::move(script)](GtkShellWindow& w) {
    if (w.content_) w.content_->evaluate_script(script);
  });
}

void GtkShellWindow::add_event_handler(WindowEventHandler handler) {
  handlers_.push_back(std::move(handler));
}

void GtkShellWindow::emit(WindowEvent event) {
  // Handlers run in the order they were added. One must not call add_event_handler() while it
  // runs, as growing the vector would invalidate this loop.
  for (const auto& handler : handlers_) handler(event);
}

gboolean GtkShellWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  // Handlers are told but cannot refuse: GTK goes on to destroy the window, which leads to
  // on_destroy().
  static_cast<GtkShellWindow*>(self)->emit(WindowEvent::CloseRequested);
  return FALSE;  // let the window close
}

void GtkShellWindow::on_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  auto keep_alive = self->shared_from_this();  // the callback drops the shell's reference
  // Disconnected here, on the UI thread: the last reference may be dropped
  // on another thread (a shortcut handler's).
  self->connections_.clear();
  // Cleared before the handlers run, so that one calling back in finds the window gone, and the
  // destructor does not destroy the widget again. The owner's callback comes last, when nothing
  // here is left to do.
  self->window_ = nullptr;
  self->content_.reset();
  self->emit(WindowEvent::Destroyed);
  if (self->callbacks_.destroyed) self->callbacks_.destroyed();
}

}  // namespace velvane::platform
