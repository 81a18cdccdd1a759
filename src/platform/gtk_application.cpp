#include "platform/gtk_application.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/display_backend.h"
#include "platform/render_nodes.h"
#include "platform/session/appindicator_tray.h"
#include "platform/web_sandbox_check.h"
#include "platform/window_icon.h"

namespace velvane::platform {

namespace {

constexpr std::chrono::milliseconds kColourSchemeWait{50};

}  // namespace

GtkShellApplication::GtkShellApplication(AppContext context, SetupStep setup,
                                         ShellFacilities facilities)
    : context_(std::move(context)),
      setup_(std::move(setup)),
      url_opener_(facilities.url_opener),
      make_web_engine_(facilities.web_engine),
      sandbox_check_(std::move(facilities.sandbox_check)),
      ui_(std::make_shared<UiDispatcher>()),
      instance_(std::move(facilities.instance)),
      colour_scheme_(std::move(facilities.colour_scheme)),
      global_shortcuts_(std::move(facilities.global_shortcuts)),
      tray_(make_appindicator_tray({context_.tray_picture, context_.tray_picture_sizes},
                                   context_.identity.package_name + "-tray",
                                   std::move(facilities.tray_libraries))),
      loop_(g_main_loop_new(nullptr, FALSE)),
      window_system_(default_window_system()) {
  if (instance_) instance_->serve(std::move(facilities.instance_actions), *this);
  set_default_window_icons(context_.window_icon_list);
}

// It takes a while, so it waits until the first window is on its way to the
// screen (attach_views). Without an engine the program cannot go on.
void GtkShellApplication::start_web_engine() {
  if (!make_web_engine_) {
    auto loaded = load_web_engine_module();
    if (!loaded) {
      std::fprintf(stderr, "error while running application: %s\n", loaded.error().message.c_str());
      std::exit(101);
    }
    make_web_engine_ = *loaded;
  }
  web_engine_ = make_web_engine_(
      {.context = context_, .url_opener = url_opener_, .sandbox_check = sandbox_check_});
}

GtkShellApplication::~GtkShellApplication() {
  view_start_.cancel();
  ui_->stop();
  // Its thread may be waiting in a window query, which stop() has answered;
  // joined before the windows go so none is released on that thread.
  global_shortcuts_.reset();
  colour_scheme_.reset();
  instance_.reset();
  tray_.reset();
  if (web_engine_) web_engine_->shut_down();
  {
    std::lock_guard lock(windows_mutex_);
    windows_.clear();
  }
  web_engine_.reset();
}

std::shared_ptr<Window> GtkShellApplication::find_window(std::string_view label) {
  std::lock_guard lock(windows_mutex_);
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second;
}

Result<std::shared_ptr<Window>> GtkShellApplication::build_window(WindowDescription description) {
  const std::string label = description.label;
  {
    std::lock_guard lock(windows_mutex_);
    if (windows_.contains(label)) return Error{"a window labelled '" + label + "' already exists"};
  }
  // The desktop portal's answer was asked for at the start and is there by
  // now, unless the portal is slow: then the window does not wait long.
  const bool desktop_dark = colour_scheme_ && colour_scheme_->asks_for_dark(kColourSchemeWait);
  GtkShellWindow::Callbacks callbacks{.destroyed = [this, label] { window_destroyed(label); }};
  auto window = GtkShellWindow::create(std::move(description), ui_, std::move(callbacks),
                                       in_setup_, desktop_dark);
  awaiting_views_.push_back(window);
  if (in_setup_) {
    deferred_shows_.push_back(window);
  } else {
    attach_views_soon();
  }
  std::lock_guard lock(windows_mutex_);
  windows_.emplace(label, window);
  return std::shared_ptr<Window>(window);
}

// On the next turn of the loop: a window shown now reaches the screen while
// the engine starts, instead of after it.
void GtkShellApplication::attach_views_soon() {
  if (!view_start_.pending()) view_start_.start_when_idle([this] { attach_views(); });
}

void GtkShellApplication::attach_views() {
  std::vector<std::shared_ptr<GtkShellWindow>> windows;
  for (const auto& awaiting : std::exchange(awaiting_views_, {})) {
    if (auto window = awaiting.lock()) windows.push_back(std::move(window));
  }
  if (windows.empty()) return;  // closed before the engine started: it never does
  // The window's map request goes out before the engine keeps the loop busy.
  gdk_display_flush(gdk_display_get_default());
  // GTK's settings follow the desktop before the engine reads them for the
  // first page.
  if (colour_scheme_) colour_scheme_->settle();
  if (!web_engine_) start_web_engine();
  for (const auto& window : windows) window->attach_view(*web_engine_);
}

void GtkShellApplication::window_destroyed(const std::string& label) {
  if (web_engine_) web_engine_->window_gone(label);
  {
    std::lock_guard lock(windows_mutex_);
    windows_.erase(label);
    if (!windows_.empty()) return;
  }
  // Popups live no longer than the windows that opened them, shown or not.
  if (web_engine_) web_engine_->close_popups();
  quit_loop();
}

void GtkShellApplication::quit_loop() {
  if (instance_) {
    instance_->quit();
  } else {
    g_main_loop_quit(loop_.get());
  }
}

void GtkShellApplication::run_setup_step() {
  if (!setup_) return;
  in_setup_ = true;
  Outcome status = setup_(*this);
  in_setup_ = false;
  if (!status) {
    std::fprintf(stderr, "Failed to setup app: %s\n", status.error().message.c_str());
    std::exit(1);
  }
  for (const auto& weak : std::exchange(deferred_shows_, {})) {
    if (auto window = weak.lock()) window->end_deferred_show();
  }
  attach_views_soon();
  // Requests from the bus act on the windows the step built.
  if (instance_) instance_->open();
}

int GtkShellApplication::run(const RunEventHandler& on_event) {
  struct Start {
    GtkShellApplication* app;
    const RunEventHandler* on_event;
  } start{this, &on_event};

  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer data) -> gboolean {
        auto* start = static_cast<Start*>(data);
        (*start->on_event)(RunEvent::Ready);
        start->app->run_setup_step();
        return G_SOURCE_REMOVE;
      },
      &start, nullptr);

  if (instance_) {
    instance_->run();
  } else {
    g_main_loop_run(loop_.get());
  }
  ui_->stop();
  on_event(RunEvent::Exit);
  return 0;
}

// Made first, while the process has one thread: the choices are passed to
// the engine, and to GDK, through the environment.
ApplicationBuilder::ApplicationBuilder() : gpu_(choose_engine_renderer().dmabuf) {
  settle_web_processes_without_bus();
}

namespace {

// Names the process and opens the display; later calls only check the display.
bool start_gtk(const AppIdentity& identity, bool gpu) {
  // The process is named once, however many applications it builds.
  static std::once_flag named;
  std::call_once(named, [&] {
    g_set_prgname(identity.package_name.c_str());
    g_set_application_name(identity.product_name.c_str());
  });
  if (!start_gtk_on_display(gpu)) return false;
  // After GTK's start, which would capitalise it: WM_CLASS as the desktop entry's StartupWMClass.
  gdk_set_program_class(identity.package_name.c_str());
  return true;
}

}  // namespace

Result<InstanceRole> ApplicationBuilder::claim_instance(const AppIdentity& identity,
                                                        LaunchMode mode) {
  if (!start_gtk(identity, gpu_)) return Error{"cannot open display"};
  const bool as_service = mode == LaunchMode::Service;
  auto instance = AppInstance::claim(identity.identifier, as_service);
  if (!instance) {
    std::fprintf(stderr, "[instance] setup failed: %s\n", instance.error().message.c_str());
    // Started for the bus while another copy took the name: that copy serves it.
    if (as_service) return InstanceRole::Second;
  } else if ((*instance)->is_second()) {
    (*instance)->hand_over();
    return InstanceRole::Second;
  } else {
    facilities_.instance = std::move(*instance);
    facilities_.colour_scheme = DesktopColourScheme::follow();
  }
  // The first one goes on to start the engine; the sandbox check runs meanwhile.
  facilities_.sandbox_check = start_sandbox_check();
  return InstanceRole::First;
}

ApplicationBuilder& ApplicationBuilder::register_instance_actions(InstanceActions actions) {
  facilities_.instance_actions = std::move(actions);
  return *this;
}

ApplicationBuilder& ApplicationBuilder::setup(SetupStep step) {
  setup_ = std::move(step);
  return *this;
}

ApplicationBuilder& ApplicationBuilder::register_url_opener() {
  facilities_.url_opener = true;
  return *this;
}

ApplicationBuilder& ApplicationBuilder::register_global_shortcuts(
    std::unique_ptr<GlobalShortcutRegistry> registry) {
  facilities_.global_shortcuts = std::move(registry);
  return *this;
}

ApplicationBuilder& ApplicationBuilder::tray_libraries(std::vector<std::string> names) {
  facilities_.tray_libraries = std::move(names);
  return *this;
}

ApplicationBuilder& ApplicationBuilder::web_engine(WebEngineFactory factory) {
  facilities_.web_engine = factory;
  return *this;
}

Result<std::unique_ptr<GtkShellApplication>> ApplicationBuilder::build(AppContext context) {
  facilities_.sandbox_check = start_sandbox_check();
  if (!start_gtk(context.identity, gpu_)) return Error{"cannot open display"};
  return std::make_unique<GtkShellApplication>(std::move(context), std::move(setup_),
                                               std::move(facilities_));
}

}  // namespace velvane::platform
