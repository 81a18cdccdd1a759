// The program's own startup and main window, on a start address given as
// the last argument: lets tests and benchmarks load pages served locally.
//   velvane-at [--tray-library=NAME]... [--gapplication-service] URL
// Each --tray-library replaces the usual tray library names;
// --gapplication-service is the program's own, given by D-Bus activation.
// With VELVANE_AT_MOCK_CAPTURE=1 the engine's mock capture devices stand in
// for microphone, camera and screen (the program itself never offers them).
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "app/run.h"
#include "settings/xdg_environment.h"

namespace {

gboolean use_mock_capture(GSignalInvocationHint*, guint, const GValue* params, gpointer) {
  auto* view = WEBKIT_WEB_VIEW(g_value_get_object(&params[0]));
  webkit_settings_set_enable_mock_capture_devices(webkit_web_view_get_settings(view), TRUE);
  return TRUE;  // stay hooked: every view
}

}  // namespace

int main(int argc, char** argv) {
  velvane::drop_relative_xdg_dirs();
  constexpr std::string_view kTrayLibrary = "--tray-library=";
  std::vector<std::string> tray_libraries;
  int i = 1;
  for (; i < argc - 1 && std::string_view(argv[i]).starts_with(kTrayLibrary); ++i) {
    tray_libraries.emplace_back(std::string_view(argv[i]).substr(kTrayLibrary.size()));
  }
  auto mode = velvane::LaunchMode::Normal;
  if (i < argc - 1 && argv[i] == velvane::kServiceArgument) {
    mode = velvane::LaunchMode::Service;
    ++i;
  }
  if (i != argc - 1) {
    std::fprintf(stderr,
                 "usage: velvane-at [--tray-library=NAME]... [--gapplication-service] URL\n");
    return 2;
  }
  if (const char* mock = std::getenv("VELVANE_AT_MOCK_CAPTURE");
      mock && std::strcmp(mock, "1") == 0) {
    // Every view's first load starts before any page script can ask.
    g_type_class_unref(g_type_class_ref(WEBKIT_TYPE_WEB_VIEW));
    g_signal_add_emission_hook(g_signal_lookup("load-changed", WEBKIT_TYPE_WEB_VIEW), 0,
                               use_mock_capture, nullptr, nullptr);
  }
  velvane::run_application(argv[i], std::move(tray_libraries), mode);
}
