/*
 * Carries the process from claiming its instance role to its exit. A step that fails here prints
 * one line and exits with 101; a second launch leaves with status 0. The first copy fills the
 * builder, has the context built on a thread of its own, and brings the two together in build,
 * whose application then runs the loop.
 */
#include "app/run.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "app/setup_step.h"
#include "desktop/app_actions.h"
#include "manifest/app_context.h"
#include "platform/gtk_application.h"
#include "platform/session/session_shortcut_registry.h"
#include "platform/glib/thread.h"
#include "settings/config_file.h"

namespace velvane {

namespace {

constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::exit(101);
}

AppContext build_context_on_thread() {
  // Optional because the Result is made on the other thread; reading it below needs that thread to
  // have finished when the call returns.
  std::optional<Result<AppContext>> built;
  auto started = platform::run_on_thread_with_stack(
      kContextThreadStack, [&built] { built.emplace(build_app_context()); });
  if (!started) fatal("unable to create thread with 8MiB stack: " + started.error().message);
  // The star opens the optional, so this tests whether the context was built, not whether the
  // thread started.
  if (!*built) {
    fatal("the generated application context failed during its creation: " +
          built->error().message);
  }
  return std::move(**built);
}

}  // namespace

void run_application(std::string_view start_address, std::vector<std::string> tray_libraries,
                     LaunchMode mode) {
  platform::ApplicationBuilder builder;
  // One program per user session: a second launch asks the first to present
  // its window and ends here, before the settings or the engine are touched.
  auto identity = build_app_identity();
  if (!identity) {
    fatal("the generated application context failed during its creation: " +
          identity.error().message);
  }
  auto role = builder.claim_instance(*identity, mode);
  if (!role) fatal("error while running application: " + role.error().message);
  if (*role == platform::InstanceRole::Second) quit_now();

  const bool start_minimized = load_config().start_minimized;
  builder.register_url_opener();
  builder.register_global_shortcuts(platform::make_session_shortcut_registry(identity->identifier));
  builder.register_instance_actions(make_instance_actions());
  builder.tray_libraries(std::move(tray_libraries));
  builder.setup(SetupStep(start_minimized, std::string(start_address)));

  // Comes after the role check, so a second launch does not spend time unpacking pictures.
  AppContext context = build_context_on_thread();
  // Declared outside the block so that the application is destroyed at its end: std::exit does not
  // unwind locals.
  int status = 0;
  {
    auto app = builder.build(std::move(context));
    if (!app) fatal("error while running application: " + app.error().message);
    status = (*app)->run([](platform::RunEvent) {});
  }
  std::exit(status);
}

}  // namespace velvane
