#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include "core/result.h"
#include "platform/glib/gobject_ptr.h"
#include "platform/instance_actions.h"

namespace velvane::platform {

// The program as one GtkApplication per user session, its bus name the
// program's identifier. The first launch owns the name and serves the
// activations and actions that later launches and the desktop send; without
// a session bus every launch runs on its own.
class AppInstance {
 public:
  // Registers `id` on the session bus; GTK must have started. As a service
  // (started by D-Bus activation) registration fails when the name is taken.
  static Result<std::unique_ptr<AppInstance>> claim(const std::string& id, bool as_service);
  ~AppInstance();
  AppInstance(const AppInstance&) = delete;
  AppInstance& operator=(const AppInstance&) = delete;

  // Another process owns the name: this one only hands over to it.
  bool is_second() const;
  // Asks the owner of the name to present itself and lets go of the bus.
  void hand_over();

  // Exports the actions and takes the activations. Requests run on `app`
  // from the loop, after their caller has had its answer, and not before
  // `open` is called: until then they wait.
  void serve(InstanceActions actions, Application& app);
  void open();

  // The main loop, until `quit`. Run inside GApplication, which alone
  // unregisters from the bus at the end.
  void run();
  void quit();

 private:
  // Where a signal leads: this instance and the handler to run.
  struct Route {
    AppInstance* instance;
    const InstanceRequest* request;
  };

  AppInstance(GtkApplication* application, bool as_service);
  void route(gpointer object, const char* signal, GCallback callback,
             const InstanceRequest& request);
  void request(const InstanceRequest& request);
  static gboolean run_requests(gpointer data);
  static void on_activate(GApplication*, gpointer data);
  static void on_action(GSimpleAction*, GVariant*, gpointer data);

  GObjectPtr<GtkApplication> application_;
  InstanceActions handlers_;
  Application* app_ = nullptr;
  std::vector<GObjectPtr<GSimpleAction>> actions_;
  std::vector<std::unique_ptr<Route>> routes_;
  std::vector<SignalConnection> connections_;
  std::vector<const ApplicationHandler*> requests_;
  bool open_ = false;
  // Started by the bus: the first request is what it was started for.
  bool starting_ = false;
  guint idle_ = 0;
};

}  // namespace velvane::platform
