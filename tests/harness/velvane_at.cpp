// The program's own startup and main window, on a start address given as
// the last argument: lets tests and benchmarks load pages served locally.
//   velvane-at [--tray-library=NAME]... [--gapplication-service] URL
// Each --tray-library replaces the usual tray library names;
// --gapplication-service is the program's own, given by D-Bus activation.
// With VELVANE_AT_MOCK_CAPTURE=1 the engine's mock capture devices stand in
// for microphone, camera and screen (the program itself never offers them).
// Like the program it links no WebKitGTK: for that setting it loads the
// library itself.
#include <dlfcn.h>
#include <glib-object.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "app/run.h"
#include "settings/xdg_environment.h"

namespace {

struct WebKitCalls {
  GType (*view_type)();
  gpointer (*settings_of)(gpointer view);
  void (*enable_mock_capture)(gpointer settings, gboolean enabled);
};
WebKitCalls webkit;

gboolean use_mock_capture(GSignalInvocationHint*, guint, const GValue* params, gpointer) {
  gpointer view = g_value_get_object(&params[0]);
  webkit.enable_mock_capture(webkit.settings_of(view), TRUE);
  return TRUE;  // stay hooked: every view
}

// Every view's first load starts before any page script can ask.
void hook_mock_capture() {
  void* library = dlopen("libwebkit2gtk-4.1.so.0", RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
  if (!library) {
    std::fprintf(stderr, "velvane-at: %s\n", dlerror());
    std::exit(2);
  }
  webkit.view_type = reinterpret_cast<GType (*)()>(dlsym(library, "webkit_web_view_get_type"));
  webkit.settings_of =
      reinterpret_cast<gpointer (*)(gpointer)>(dlsym(library, "webkit_web_view_get_settings"));
  webkit.enable_mock_capture = reinterpret_cast<void (*)(gpointer, gboolean)>(
      dlsym(library, "webkit_settings_set_enable_mock_capture_devices"));
  const GType view = webkit.view_type();
  g_type_class_unref(g_type_class_ref(view));
  g_signal_add_emission_hook(g_signal_lookup("load-changed", view), 0, use_mock_capture, nullptr,
                             nullptr);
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
    hook_mock_capture();
  }
  velvane::run_application(argv[i], std::move(tray_libraries), mode);
}
