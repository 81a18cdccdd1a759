#include "platform/session/app_instance.h"

#include <utility>

namespace velvane::platform {

Result<std::unique_ptr<AppInstance>> AppInstance::claim(const std::string& id, bool as_service) {
  const auto flags = as_service ? G_APPLICATION_IS_SERVICE : G_APPLICATION_DEFAULT_FLAGS;
  std::unique_ptr<AppInstance> instance(
      new AppInstance(gtk_application_new(id.c_str(), flags), as_service));
  GError* raw = nullptr;
  // Without a session bus this succeeds as a first, non-unique instance.
  if (!g_application_register(G_APPLICATION(instance->application_.get()), nullptr, &raw)) {
    GErrorPtr error(raw);
    return Error{error->message};
  }
  return instance;
}

AppInstance::AppInstance(GtkApplication* application, bool as_service)
    : application_(GObjectPtr<GtkApplication>::adopt(application)), starting_(as_service) {}

AppInstance::~AppInstance() {
  if (idle_ != 0) g_source_remove(idle_);
  connections_.clear();
}

bool AppInstance::is_second() const {
  return g_application_get_is_remote(G_APPLICATION(application_.get()));
}

void AppInstance::hand_over() {
  // With no arguments GApplication activates the first instance (passing on
  // DESKTOP_STARTUP_ID, whose time lets the window manager focus the
  // window), sends the request off and unregisters.
  g_application_run(G_APPLICATION(application_.get()), 0, nullptr);
}

void AppInstance::run() {
  GApplication* application = G_APPLICATION(application_.get());
  // Handled here: no local activation, the program starts as it would alone.
  SignalConnection handled = connect_signal(
      application, "handle-local-options",
      G_CALLBACK(+[](GApplication*, GVariantDict*, gpointer) -> gint { return 0; }), this);
  // Held: the loop runs until `quit`, also as a service with nothing to do.
  g_application_hold(application);
  g_application_run(application, 0, nullptr);
  g_application_release(application);
}

void AppInstance::quit() { g_application_quit(G_APPLICATION(application_.get())); }

void AppInstance::serve(InstanceActions actions, Application& app) {
  handlers_ = std::move(actions);
  app_ = &app;
  GApplication* application = G_APPLICATION(application_.get());
  route(application, "activate", G_CALLBACK(on_activate), handlers_.activate);
  for (const InstanceAction& action : handlers_.actions) {
    auto simple =
        GObjectPtr<GSimpleAction>::adopt(g_simple_action_new(action.name.c_str(), nullptr));
    route(simple.get(), "activate", G_CALLBACK(on_action), action.request);
    g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(simple.get()));
    actions_.push_back(std::move(simple));
  }
}

void AppInstance::route(gpointer object, const char* signal, GCallback callback,
                        const InstanceRequest& request) {
  routes_.push_back(std::make_unique<Route>(Route{this, &request}));
  connections_.push_back(connect_signal(object, signal, callback, routes_.back().get()));
}

void AppInstance::open() {
  open_ = true;
  if (!requests_.empty() && idle_ == 0) idle_ = g_idle_add(run_requests, this);
}

void AppInstance::on_activate(GApplication*, gpointer data) {
  auto* route = static_cast<Route*>(data);
  route->instance->request(*route->request);
}

void AppInstance::on_action(GSimpleAction*, GVariant*, gpointer data) {
  auto* route = static_cast<Route*>(data);
  route->instance->request(*route->request);
}

// Signals arrive while GApplication answers the D-Bus call; the handler
// runs later from the loop, so that one that ends the process ("quit")
// does not leave its caller without an answer.
void AppInstance::request(const InstanceRequest& request) {
  const ApplicationHandler& handler =
      std::exchange(starting_, false) ? request.run_at_start : request.run;
  if (!handler) return;
  requests_.push_back(&handler);
  if (open_ && idle_ == 0) idle_ = g_idle_add(run_requests, this);
}

gboolean AppInstance::run_requests(gpointer data) {
  auto* self = static_cast<AppInstance*>(data);
  self->idle_ = 0;
  if (GDBusConnection* bus =
          g_application_get_dbus_connection(G_APPLICATION(self->application_.get())))
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
  for (const ApplicationHandler* handler : std::exchange(self->requests_, {}))
    (*handler)(*self->app_);
  return G_SOURCE_REMOVE;
}

}  // namespace velvane::platform
