#pragma once

#include <glib.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "manifest/app_context.h"
#include "platform/session/app_instance.h"
#include "platform/session/desktop_colour_scheme.h"
#include "platform/global_shortcut.h"
#include "platform/glib/gobject_ptr.h"
#include "platform/gtk_window.h"
#include "platform/instance_actions.h"
#include "platform/shell.h"
#include "platform/glib/timeout_source.h"
#include "platform/tray.h"
#include "platform/glib/ui_dispatcher.h"
#include "platform/web_engine.h"
#include "policy/launch_mode.h"

namespace velvane::platform {

enum class RunEvent { Ready, Exit };
// Second: another process is the program; it has been asked to present its
// window and this one has nothing left to do.
enum class InstanceRole { First, Second };

using SetupStep = std::function<Outcome(Application&)>;
using RunEventHandler = std::function<void(RunEvent)>;

// What the builder hands the application besides its setup step.
struct ShellFacilities {
  std::unique_ptr<GlobalShortcutRegistry> global_shortcuts;
  std::vector<std::string> tray_libraries;  // empty: the usual names
  bool url_opener = false;                  // the open command and the link-click script
  std::unique_ptr<AppInstance> instance;    // null: no bus name of its own
  std::unique_ptr<DesktopColourScheme> colour_scheme;  // null: GTK's settings alone
  InstanceActions instance_actions;
  WebEngineFactory web_engine = nullptr;    // null: the engine's module
  std::shared_future<Outcome> sandbox_check;
};

// The shell on GTK 3: windows by label, the web engine (platform/web_engine.h)
// that puts a web view into each, and a main loop that ends when the last labelled window is gone,
// taking the popups with it.
class GtkShellApplication final : public Application {
 public:
  GtkShellApplication(AppContext context, SetupStep setup, ShellFacilities facilities = {});
  ~GtkShellApplication() override;

  std::shared_ptr<Window> find_window(std::string_view label) override;
  // Windows built during the setup step are mapped only once it has
  // returned, so one hidden within the step never appears. A window's web
  // view, and the engine with the first one, follow on the next turn of the
  // loop.
  Result<std::shared_ptr<Window>> build_window(WindowDescription description) override;
  WindowSystem window_system() const override { return window_system_; }
  Tray* tray() override { return tray_.get(); }
  GlobalShortcutRegistry* global_shortcuts() override { return global_shortcuts_.get(); }

  // Runs the setup step once the loop is ready, then the loop; returns the
  // exit status. A failed setup step ends the process.
  int run(const RunEventHandler& on_event);

  const AppContext& context() const { return context_; }

 private:
  void window_destroyed(const std::string& label);
  void quit_loop();
  void run_setup_step();
  // The one place the web engine starts: loads its module, which makes the
  // persistent web context, the engine features on it and the asset scheme.
  void start_web_engine();
  void attach_views_soon();
  void attach_views();

  AppContext context_;
  SetupStep setup_;
  bool url_opener_ = false;
  WebEngineFactory make_web_engine_;
  std::shared_future<Outcome> sandbox_check_;
  std::shared_ptr<UiDispatcher> ui_;
  std::unique_ptr<AppInstance> instance_;
  std::unique_ptr<DesktopColourScheme> colour_scheme_;
  std::unique_ptr<GlobalShortcutRegistry> global_shortcuts_;
  std::unique_ptr<Tray> tray_;
  bool in_setup_ = false;
  std::vector<std::weak_ptr<GtkShellWindow>> deferred_shows_;
  std::vector<std::weak_ptr<GtkShellWindow>> awaiting_views_;  // built, still without a view
  TimeoutSource view_start_;
  std::unique_ptr<WebEngine> web_engine_;  // null until the first view
  FreeingPtr<GMainLoop, g_main_loop_unref> loop_;
  WindowSystem window_system_;

  std::mutex windows_mutex_;  // find_window is called from other threads
  std::map<std::string, std::shared_ptr<GtkShellWindow>, std::less<>> windows_;
};

class ApplicationBuilder {
 public:
  // Chooses the engine's renderer for this machine (platform/render_nodes.h)
  // and whether GDK starts its GL (platform/display_backend.h), and what the
  // web processes use where no session bus answers
  // (platform/web_sandbox_check.h).
  ApplicationBuilder();
  // First of all: starts GTK and claims the program's name on the session
  // bus, before any settings, site data or engine are touched. A second
  // launch hands over to the first and is told so. Without a session bus
  // every launch is first, each on its own. The first starts following the
  // desktop's colour scheme on the same bus.
  Result<InstanceRole> claim_instance(const AppIdentity& identity, LaunchMode mode);
  // What the first instance does when asked by later launches and the desktop.
  ApplicationBuilder& register_instance_actions(InstanceActions actions);
  ApplicationBuilder& setup(SetupStep step);
  // The URL opener: the open command for page code, and the link-click
  // script in the pages of every window the application builds.
  ApplicationBuilder& register_url_opener();
  // Registered empty; the setup step adds the shortcuts.
  ApplicationBuilder& register_global_shortcuts(std::unique_ptr<GlobalShortcutRegistry> registry);
  // For tests: the tray libraries to try instead of the usual ones.
  ApplicationBuilder& tray_libraries(std::vector<std::string> names);
  // For tests that link the engine: it instead of the engine's module.
  ApplicationBuilder& web_engine(WebEngineFactory factory);

  // Opens the display and prepares the web context.
  Result<std::unique_ptr<GtkShellApplication>> build(AppContext context);

 private:
  SetupStep setup_;
  ShellFacilities facilities_;
  bool gpu_ = false;  // a GPU render node the engine's DMA-BUF renderer can use
};

}  // namespace velvane::platform
