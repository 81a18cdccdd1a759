/*
 * Runs a real GTK shell inside the test process and ends it by closing its windows.
 * run_window_session rests on run_shell_until: its condition looks for the web view by window
 * title and, once found, runs the test body from within the timer callback. Failures to start come
 * back as errors, while a condition that never held comes back as false.
 */
#include "support/window_session.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>

#include "manifest/app_context.h"
#include "platform/glib/url_parser.h"
#include "platform/web/webkit_engine.h"

namespace velvane::testing {

Result<bool> run_shell_until(const BuildStep& build,
                             const std::function<bool(platform::Application&)>& done, int ticks,
                             platform::ApplicationBuilder builder) {
  auto context = build_app_context();
  if (!context) return context.error();
  // A window that cannot be built ends the process: nothing would end the loop.
  builder.setup(build);
  builder.web_engine(platform::make_webkit_engine);
  auto app = builder.build(std::move(*context));
  if (!app) return app.error();

  // The timer keeps a pointer to this local, which stays valid because run() blocks in this
  // function while the loop turns.
  struct Watch {
    platform::Application* app;
    const std::function<bool(platform::Application&)>* done;
    int ticks_left;
    bool held = false;
  } watch{app->get(), &done, ticks};
  g_timeout_add(
      20,
      [](gpointer data) -> gboolean {
        auto* w = static_cast<Watch*>(data);
        w->held = (*w->done)(*w->app);
        // The condition is asked before the count drops, so `ticks` of 3 asks three times: 3 to 2,
        // 2 to 1, then 0 ends it.
        if (!w->held && --w->ticks_left > 0) return G_SOURCE_CONTINUE;
        close_test_windows();
        return G_SOURCE_REMOVE;
      },
      &watch);
  (*app)->run([](platform::RunEvent) {});
  return watch.held;
}

BuildStep one_window(platform::WindowDescription description) {
  // The step owns its description, so it can run after one_window has returned.
  return [description = std::move(description)](platform::Application& app) -> Outcome {
    auto window = app.build_window(description);
    if (!window) return window.error();
    return {};
  };
}

platform::WindowDescription test_window(const std::string& address, const std::string& title,
                                        platform::LogicalSize size) {
  platform::WindowDescription d;
  d.label = "main";
  // `address` must be a URL that parse_url accepts, as the result is used directly.
  d.start_url = *platform::parse_url(address);
  d.title = title;
  d.inner_size = size;
  d.min_inner_size = {100, 100};
  return d;
}

void close_test_windows() {
  // GTK gives the caller the list but no references to the windows in it, so only the list itself
  // is freed.
  GList* listed = gtk_window_list_toplevels();
  GList* windows = g_list_copy_deep(
      listed,
      [](gconstpointer w, gpointer) -> gpointer { return g_object_ref(const_cast<gpointer>(w)); },
      nullptr);
  g_list_free(listed);
  for (GList* l = windows; l; l = l->next) {
    if (gtk_window_get_window_type(GTK_WINDOW(l->data)) == GTK_WINDOW_TOPLEVEL) {
      gtk_widget_destroy(GTK_WIDGET(l->data));
    }
  }
  g_list_free_full(windows, g_object_unref);
}

Outcome run_window_session(const BuildStep& build, const std::string& title,
                           const std::function<void(PageProbe&)>& body) {
  // The shell shows a window built in the setup step once the step has
  // returned and gives it its web view on the next turn of the loop; the
  // body runs after that, with animation frames going.
  auto ran = run_shell_until(build, [&](platform::Application&) {
    // Returning false asks again at the next tick. The body runs once, since true removes the
    // timer, and GLib does not dispatch a timer again while its callback is still running, even if
    // the body turns the loop.
    WebKitWebView* view = web_view_of_window(title);
    if (!view) return false;
    PageProbe probe(view);
    body(probe);
    return true;
  });
  if (!ran) return ran.error();
  if (!*ran) return Error{"no web view in a window titled " + title};
  return {};
}

// Values already set are replaced.
void prepare_engine_environment(const std::string& home) {
  setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  setenv("WEBKIT_A11Y_BUS_ADDRESS", "", 1);  // as desktop_env has it
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
}

}  // namespace velvane::testing
