#include "platform/gtk_application.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/site_data.h"

namespace velvane::platform {

GtkShellApplication::GtkShellApplication(AppContext context, SetupStep setup)
    : context_(std::move(context)),
      setup_(std::move(setup)),
      ui_(std::make_shared<UiDispatcher>()),
      web_context_(make_persistent_web_context(context_.identity.package_name)),
      loop_(g_main_loop_new(nullptr, FALSE), g_main_loop_unref) {}

GtkShellApplication::~GtkShellApplication() {
  ui_->stop();
  popups_.clear();
  {
    std::lock_guard lock(windows_mutex_);
    windows_.clear();
  }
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
  GtkShellWindow::Callbacks callbacks{
      .open_popup = [this](WebKitWebView* opener,
                           const Url& url) { return open_popup(opener, url); },
      .destroyed = [this, label] { window_destroyed(label); },
  };
  auto window =
      GtkShellWindow::create(std::move(description), web_context_.get(), ui_, std::move(callbacks));
  ++open_top_levels_;
  std::lock_guard lock(windows_mutex_);
  windows_.emplace(label, window);
  return std::shared_ptr<Window>(window);
}

GtkWidget* GtkShellApplication::open_popup(WebKitWebView* opener, const Url& url) {
  popups_.push_back(std::make_unique<PopupWindow>(
      opener, url, [this](PopupWindow* popup) { popup_destroyed(popup); }));
  ++open_top_levels_;
  return popups_.back()->view();
}

void GtkShellApplication::window_destroyed(const std::string& label) {
  {
    std::lock_guard lock(windows_mutex_);
    windows_.erase(label);
  }
  top_level_gone();
}

void GtkShellApplication::popup_destroyed(PopupWindow* popup) {
  auto it = std::find_if(popups_.begin(), popups_.end(),
                         [popup](const auto& owned) { return owned.get() == popup; });
  if (it != popups_.end()) popups_.erase(it);
  top_level_gone();
}

void GtkShellApplication::top_level_gone() {
  if (--open_top_levels_ == 0) g_main_loop_quit(loop_.get());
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
        if (start->app->setup_) {
          Outcome status = start->app->setup_(*start->app);
          if (!status) {
            std::fprintf(stderr, "Failed to setup app: %s\n", status.error().message.c_str());
            std::exit(1);
          }
        }
        return G_SOURCE_REMOVE;
      },
      &start, nullptr);

  g_main_loop_run(loop_.get());
  ui_->stop();
  on_event(RunEvent::Exit);
  return 0;
}

ApplicationBuilder& ApplicationBuilder::setup(SetupStep step) {
  setup_ = std::move(step);
  return *this;
}

Result<std::unique_ptr<GtkShellApplication>> ApplicationBuilder::build(AppContext context) {
  // The process is named once, however many applications it builds.
  static std::once_flag named;
  std::call_once(named, [&] {
    g_set_prgname(context.identity.package_name.c_str());
    g_set_application_name(context.identity.product_name.c_str());
  });
  // No arguments are handed over: the program takes no options, GTK's included.
  if (!gtk_init_check(nullptr, nullptr)) return Error{"cannot open display"};
  // After GTK's start, which would capitalise it: WM_CLASS as the desktop entry's StartupWMClass.
  gdk_set_program_class(context.identity.package_name.c_str());
  return std::make_unique<GtkShellApplication>(std::move(context), std::move(setup_));
}

}  // namespace velvane::platform
