// The program's own startup and main window, on a start address given as
// the only argument: lets tests and benchmarks load pages served locally.
// With VELVANE_AT_MOCK_CAPTURE=1 the engine's mock capture devices stand in
// for microphone, camera and screen (the program itself never offers them).
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/run.h"

namespace {

gboolean use_mock_capture(GSignalInvocationHint*, guint, const GValue* params, gpointer) {
  auto* view = WEBKIT_WEB_VIEW(g_value_get_object(&params[0]));
  webkit_settings_set_enable_mock_capture_devices(webkit_web_view_get_settings(view), TRUE);
  return TRUE;  // stay hooked: every view
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: velvane-at URL\n");
    return 2;
  }
  if (const char* mock = std::getenv("VELVANE_AT_MOCK_CAPTURE");
      mock && std::strcmp(mock, "1") == 0) {
    // Every view's first load starts before any page script can ask.
    g_type_class_unref(g_type_class_ref(WEBKIT_TYPE_WEB_VIEW));
    g_signal_add_emission_hook(g_signal_lookup("load-changed", WEBKIT_TYPE_WEB_VIEW), 0,
                               use_mock_capture, nullptr, nullptr);
  }
  velvane::run_application(argv[1]);
}
