#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/glib/gobject_ptr.h"
#include "platform/glib/ui_dispatcher.h"
#include "platform/shell.h"
#include "platform/web_engine.h"

namespace velvane::platform {

// A GTK top-level window whose client area is a web view (the engine's,
// platform/web_engine.h).
class GtkShellWindow final : public Window, public std::enable_shared_from_this<GtkShellWindow> {
 public:
  struct Callbacks {
    std::function<void()> destroyed;
  };

  // Builds the window without its web view and shows it. With
  // `defer_first_show` the window is realized but not mapped until
  // end_deferred_show(): shown and hidden again in between, it never appears.
  // `desktop_dark`: the desktop asks for dark colours, which GTK's settings
  // are yet to say; the window's first background is dark.
  static std::shared_ptr<GtkShellWindow> create(WindowDescription description,
                                                std::shared_ptr<UiDispatcher> ui,
                                                Callbacks callbacks, bool defer_first_show = false,
                                                bool desktop_dark = false);
  GtkShellWindow(WindowDescription description, std::shared_ptr<UiDispatcher> ui,
                 Callbacks callbacks);
  ~GtkShellWindow() override;

  Result<bool> is_visible() override;
  Outcome show() override;
  Outcome hide() override;
  Outcome focus() override;
  Result<PhysicalSize> inner_size() override;
  Result<PhysicalPosition> outer_position() override;
  Result<double> scale_factor() override;
  Outcome set_size(LogicalSize size) override;
  Result<bool> is_always_on_top() override;
  Outcome set_always_on_top(bool on_top) override;
  Outcome evaluate_script(std::string script) override;
  void add_event_handler(WindowEventHandler handler) override;

  // UI thread. Maps the window now if it is still meant to be shown.
  void end_deferred_show();
  // UI thread. Has `engine` put the web view into the window, which starts
  // loading the first page. Does nothing once the window is gone.
  void attach_view(WebEngine& engine);

 private:
  void build(bool defer_first_show, bool desktop_dark);
  // In the description's light or dark background, as GTK's settings and
  // theme are now (or dark regardless); again whenever they change.
  void paint_background(bool dark_regardless = false);
  void present();
  void present_now();
  void remember_position();
  void restore_position();
  void emit(WindowEvent event);
  template <class T>
  Result<T> query(std::function<Result<T>(GtkShellWindow&)> work);
  Outcome command(std::function<void(GtkShellWindow&)> work);

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_map_event(GtkWidget*, GdkEvent*, gpointer self);
  static void on_look_changed(GtkSettings*, GParamSpec*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);

  WindowDescription description_;
  std::shared_ptr<UiDispatcher> ui_;
  Callbacks callbacks_;
  // Owned by GTK's list of top-levels; cleared when the window is destroyed.
  GtkWidget* window_ = nullptr;
  std::unique_ptr<WindowContent> content_;
  GObjectPtr<GtkCssProvider> background_css_;
  std::uint32_t background_ = 0;
  // The window manager, not GDK, keeps the real state; this is what the
  // program last asked for.
  bool keep_above_ = false;
  // While the first show is deferred: whether to show, and to focus, at the end.
  bool deferring_ = false;
  bool show_pending_ = false;
  bool focus_pending_ = false;
  bool present_on_map_ = false;  // activation asked for before the window was mapped
  // Where the window was when it was last hidden: a window manager places a
  // window mapped again as it likes, so it is moved back before it shows.
  std::optional<std::pair<int, int>> hidden_at_;
  std::vector<WindowEventHandler> handlers_;
  std::vector<SignalConnection> connections_;
};

}  // namespace velvane::platform
