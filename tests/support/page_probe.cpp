/*
 * Drives a page from a test on the thread that iterates the default main context: finds the web
 * view inside a GTK window, starts a script in it and dispatches events until the answer arrives.
 * The script's result is delivered by a callback, so it can only come in while the pumping loop
 * runs. Caller and callback share one heap-held answer, which lives until both have let go of it.
 */
#include "support/page_probe.h"

#include <memory>

#include "platform/glib/gobject_ptr.h"

namespace velvane::testing {

using platform::GObjectPtr;

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // A periodic source keeps the blocking iteration from sleeping past a
  // condition that changes without any event of this process.
  guint tick = g_timeout_add(
      20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool ok = false;
  for (;;) {
    // Tested before the deadline, so even a zero timeout gets one check, and a result from the
    // last dispatch still counts.
    if (done()) {
      ok = true;
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) break;
    g_main_context_iteration(nullptr, TRUE);
  }
  g_source_remove(tick);
  return ok;
}

WebKitWebView* web_view_inside(GtkWidget* widget) {
  if (WEBKIT_IS_WEB_VIEW(widget)) return WEBKIT_WEB_VIEW(widget);
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  struct Search {
    WebKitWebView* found = nullptr;
  } search;
  // Unlike gtk_container_foreach, this also visits a container's internal children. It cannot be
  // stopped early, hence the test of `found` for each child.
  gtk_container_forall(
      GTK_CONTAINER(widget),
      [](GtkWidget* child, gpointer data) {
        auto* s = static_cast<Search*>(data);
        if (!s->found) s->found = web_view_inside(child);
      },
      &search);
  return search.found;
}

WebKitWebView* web_view_of_window(std::string_view title) {
  WebKitWebView* view = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* l = windows; l && !view; l = l->next) {
    const char* t = gtk_window_get_title(GTK_WINDOW(l->data));
    if (t && title == t) view = web_view_inside(GTK_WIDGET(l->data));
  }
  // Frees the list only; the windows in it belong to GTK.
  g_list_free(windows);
  return view;
}

namespace {

struct Answer {
  bool done = false;
  Result<std::string> value = Error{"no answer"};
};

void on_answer(GObject* view, GAsyncResult* result, gpointer data) {
  // Takes over the reference that run() allocated for this callback. If run() has already given
  // up, this is the last one and the answer is freed here.
  std::unique_ptr<std::shared_ptr<Answer>> answer(static_cast<std::shared_ptr<Answer>*>(data));
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value) {
    // JSON.stringify gives undefined, not a string, for a body that returns nothing.
    platform::GCharPtr text(jsc_value_is_undefined(value) ? g_strdup("undefined")
                                                          : jsc_value_to_string(value));
    (*answer)->value = std::string(text.get());
    g_object_unref(value);
  } else {
    (*answer)->value = Error{error ? error->message : "no result"};
    if (error) g_error_free(error);
  }
  (*answer)->done = true;
}

}  // namespace

Result<std::string> PageProbe::run(const std::string& body, std::chrono::milliseconds timeout) {
  // The line break after `body` keeps a trailing // comment in it from swallowing the closing
  // brackets.
  const std::string function = "return JSON.stringify(await (async () => {\n" + body + "\n})());";
  auto answer = std::make_shared<Answer>();
  auto cancellable = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
  webkit_web_view_call_async_javascript_function(
      view_, function.c_str(), static_cast<gssize>(function.size()), nullptr, nullptr, nullptr,
      cancellable.get(), on_answer, new std::shared_ptr<Answer>(answer));
  if (!pump_until([&] { return answer->done; }, timeout)) {
    // The callback still runs in some later iteration, with a cancellation error, and releases its
    // reference then.
    g_cancellable_cancel(cancellable.get());
    return Error{"no answer in time"};
  }
  return answer->value;
}

bool PageProbe::wait_for(const std::string& expression, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // The !! makes the answer exactly "true" or "false". An expression that throws gives an error,
    // which counts as not yet true.
    auto answer = run("return !!(" + expression + ");", timeout);
    if (answer && *answer == "true") return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    pump_until([] { return false; }, std::chrono::milliseconds(20));
  }
}

}  // namespace velvane::testing
