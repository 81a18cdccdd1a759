#include "platform/gtk_window.h"

#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>

#include <cmath>

#include "platform/popup_window.h"
#include "platform/glib/url_parser.h"
#include "platform/x11_background.h"
#include "platform/x11_frame.h"
#include "policy/colour_scheme.h"

namespace velvane::platform {

namespace {

Error window_gone() { return Error{"the window no longer exists"}; }
Error no_view_yet() { return Error{"the window has no page yet"}; }

std::uint32_t to_physical(int logical, int scale) {
  return static_cast<std::uint32_t>(std::max(0, logical) * scale);
}

}  // namespace

std::shared_ptr<GtkShellWindow> GtkShellWindow::create(WindowDescription description,
                                                       std::shared_ptr<UiDispatcher> ui,
                                                       Callbacks callbacks, bool defer_first_show) {
  auto window =
      std::make_shared<GtkShellWindow>(std::move(description), std::move(ui), std::move(callbacks));
  window->build(defer_first_show);
  return window;
}

GtkShellWindow::GtkShellWindow(WindowDescription description, std::shared_ptr<UiDispatcher> ui,
                               Callbacks callbacks)
    : description_(std::move(description)), ui_(std::move(ui)), callbacks_(std::move(callbacks)) {}

GtkShellWindow::~GtkShellWindow() {
  connections_.clear();
  features_.reset();
  if (window_) gtk_widget_destroy(window_);
}

void GtkShellWindow::build(bool defer_first_show) {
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
  paint_background();
  if (defer_first_show) {
    deferring_ = show_pending_ = true;
  } else {
    gtk_widget_show(window_);
  }
}

void GtkShellWindow::paint_background() {
  GtkSettings* settings = gtk_widget_get_settings(window_);
  gboolean prefer_dark = FALSE;
  char* theme_name = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
               &theme_name, nullptr);
  GCharPtr theme(theme_name);
  const bool dark = policy::gtk_theme_is_dark(prefer_dark, theme ? theme.get() : "");
  const std::uint32_t rgb = dark ? description_.background.dark : description_.background.light;

  // The X server's, for the moments the program is too busy to draw; GTK's
  // own, for when it draws the window before the view covers it.
  x11_set_background(gtk_widget_get_window(window_), rgb);
  GCharPtr css(g_strdup_printf("window { background-color: #%06x; }", rgb & 0xffffff));
  auto provider = GObjectPtr<GtkCssProvider>::adopt(gtk_css_provider_new());
  gtk_css_provider_load_from_data(provider.get(), css.get(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window_),
                                 GTK_STYLE_PROVIDER(provider.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

void GtkShellWindow::attach_view(WebKitWebContext* context) {
  if (!window_ || view_) return;
  auto scripts = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  if (callbacks_.prepare_content) callbacks_.prepare_content(scripts.get(), weak_from_this());
  for (const auto& source : description_.document_start_scripts) {
    add_script_outside_popups(scripts.get(), source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME);
  }
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                       "user-content-manager", scripts.get(), nullptr));
  if (description_.scripts_open_windows) {
    webkit_settings_set_javascript_can_open_windows_automatically(
        webkit_web_view_get_settings(view_), TRUE);
  }
  connections_.push_back(connect_signal(view_, "load-changed", G_CALLBACK(on_load_changed), this));
  connections_.push_back(
      connect_signal(view_, "decide-policy", G_CALLBACK(on_decide_policy), this));
  connections_.push_back(connect_signal(view_, "create", G_CALLBACK(on_create), this));
  // First, so that the engine's processes start while the rest is built;
  // the view reports on the load only once the loop runs again.
  webkit_web_view_load_uri(view_, description_.start_url.text.c_str());

  features_ = std::make_unique<BrowserFeatures>(GTK_WINDOW(window_), view_);
  gtk_widget_show(GTK_WIDGET(view_));
  gtk_container_add(GTK_CONTAINER(window_), features_->content());
  // GTK gives a window's focus to a child when the window is shown; the view
  // comes later and takes it itself, so that keys reach the page.
  if (!gtk_window_get_focus(GTK_WINDOW(window_))) gtk_widget_grab_focus(GTK_WIDGET(view_));
}

template <class T>
Result<T> GtkShellWindow::query(std::function<Result<T>(GtkShellWindow&)> work) {
  return ui_->query<T>([self = shared_from_this(), work = std::move(work)]() -> Result<T> {
    if (!self->window_) return window_gone();
    return work(*self);
  });
}

Outcome GtkShellWindow::command(std::function<void(GtkShellWindow&)> work) {
  return ui_->command([self = shared_from_this(), work = std::move(work)] {
    if (self->window_) work(*self);
  });
}

Result<bool> GtkShellWindow::is_visible() {
  return query<bool>([](GtkShellWindow& w) -> Result<bool> {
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
    w.show_pending_ = w.focus_pending_ = w.present_on_map_ = false;
    w.remember_position();
    gtk_widget_hide(w.window_);
  });
}

void GtkShellWindow::remember_position() {
  GdkWindow* gdk_window = gtk_widget_get_window(window_);
  if (!gtk_widget_get_mapped(window_) || !gdk_window || !GDK_IS_X11_WINDOW(gdk_window)) return;
  int x = 0, y = 0;
  gtk_window_get_position(GTK_WINDOW(window_), &x, &y);
  hidden_at_ = std::pair{x, y};
}

void GtkShellWindow::restore_position() {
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
    self->present_on_map_ = false;
    self->present_now();
  }
  return FALSE;
}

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
  if (ui_->on_ui_thread() && !view_) return window_ ? no_view_yet() : window_gone();
  return command([script = std::move(script)](GtkShellWindow& w) {
    if (!w.view_) return;
    webkit_web_view_evaluate_javascript(w.view_, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
  });
}

void GtkShellWindow::add_event_handler(WindowEventHandler handler) {
  handlers_.push_back(std::move(handler));
}

void GtkShellWindow::emit(WindowEvent event) {
  for (const auto& handler : handlers_) handler(event);
}

gboolean GtkShellWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<GtkShellWindow*>(self)->emit(WindowEvent::CloseRequested);
  return FALSE;  // let the window close
}

void GtkShellWindow::on_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  auto keep_alive = self->shared_from_this();  // the callback drops the shell's reference
  // Disconnected here, on the UI thread: the last reference may be dropped
  // on another thread (a shortcut handler's).
  self->connections_.clear();
  self->window_ = nullptr;
  self->view_ = nullptr;
  self->features_.reset();
  self->emit(WindowEvent::Destroyed);
  if (self->callbacks_.destroyed) self->callbacks_.destroyed();
}

void GtkShellWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  if (!self->description_.page_load_hook) return;
  if (event == WEBKIT_LOAD_COMMITTED) {
    self->description_.page_load_hook(*self, PageLoadEvent::Started);
  } else if (event == WEBKIT_LOAD_FINISHED) {
    self->description_.page_load_hook(*self, PageLoadEvent::Finished);
  }
}

gboolean GtkShellWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                          WebKitPolicyDecisionType type, gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION ||
      !self->description_.navigation_hook) {
    return FALSE;  // the engine's default
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (!uri) return FALSE;
  auto url = parse_url(uri);
  if (url && self->description_.navigation_hook(*url)) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);  // refused, or a target that cannot be read
  }
  return TRUE;
}

GtkWidget* GtkShellWindow::on_create(WebKitWebView* view, WebKitNavigationAction* action,
                                     gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (!uri) return nullptr;
  auto url = parse_url(uri);
  if (!url) return nullptr;  // denied without asking the hook
  if (self->description_.new_window_hook &&
      self->description_.new_window_hook(*url, WindowFeatures{}) == PopupDecision::Deny) {
    return nullptr;
  }
  return self->callbacks_.open_popup ? self->callbacks_.open_popup(view, *url) : nullptr;
}

}  // namespace velvane::platform
