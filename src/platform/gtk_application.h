#pragma once

#include <glib.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "manifest/app_context.h"
#include "platform/gobject_ptr.h"
#include "platform/gtk_window.h"
#include "platform/popup_window.h"
#include "platform/shell.h"
#include "platform/ui_dispatcher.h"
#include "platform/web_features.h"

namespace velvane::platform {

enum class RunEvent { Ready, Exit };

using SetupStep = std::function<Outcome(Application&)>;
using RunEventHandler = std::function<void(RunEvent)>;

// The shell on GTK 3 and WebKitGTK: windows by label, one persistent web
// context, and a main loop that ends when the last labelled window is gone,
// taking the popups with it.
class GtkShellApplication final : public Application {
 public:
  GtkShellApplication(AppContext context, SetupStep setup);
  ~GtkShellApplication() override;

  std::shared_ptr<Window> find_window(std::string_view label) override;
  Result<std::shared_ptr<Window>> build_window(WindowDescription description) override;

  // Runs the setup step once the loop is ready, then the loop; returns the
  // exit status. A failed setup step ends the process.
  int run(const RunEventHandler& on_event);

  const AppContext& context() const { return context_; }

 private:
  GtkWidget* open_popup(WebKitWebView* opener, const Url& url);
  void window_destroyed(const std::string& label);
  void popup_destroyed(PopupWindow* popup);

  AppContext context_;
  SetupStep setup_;
  std::shared_ptr<UiDispatcher> ui_;
  GObjectPtr<WebKitWebContext> web_context_;
  std::unique_ptr<WebFeatures> web_features_;
  std::unique_ptr<GMainLoop, decltype(&g_main_loop_unref)> loop_;

  std::mutex windows_mutex_;  // find_window is called from other threads
  std::map<std::string, std::shared_ptr<GtkShellWindow>, std::less<>> windows_;
  std::vector<std::unique_ptr<PopupWindow>> popups_;
};

class ApplicationBuilder {
 public:
  ApplicationBuilder& setup(SetupStep step);

  // Opens the display and prepares the web context.
  Result<std::unique_ptr<GtkShellApplication>> build(AppContext context);

 private:
  SetupStep setup_;
};

}  // namespace velvane::platform
