#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "platform/web_engine.h"

namespace velvane::platform {

namespace {

// Below the program, in the install tree and the build tree alike.
constexpr const char* kModulePath = "engine/velvane-web-engine.so";

// Resolved once; the module stays loaded for the life of the process.
WebEngineEntry module_entry = nullptr;

std::unique_ptr<WebEngine> make_from_module(const WebEngineSettings& settings) {
  return std::unique_ptr<WebEngine>(module_entry(&settings));
}

std::string own_directory() {
  char self[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return ".";
  std::string path(self, static_cast<std::size_t>(length));
  return path.substr(0, path.rfind('/'));
}

}  // namespace

Result<WebEngineFactory> load_web_engine_module() {
  if (!module_entry) {
    const std::string path = own_directory() + "/" + kModulePath;
    // The engine's libraries as if the program were linked to them: bound
    // lazily and visible to all (the module's own symbols are hidden).
    void* module = dlopen(path.c_str(), RTLD_LAZY | RTLD_GLOBAL | RTLD_NODELETE);
    if (!module) {
      const char* why = dlerror();
      return Error{why ? why : path + ": cannot be loaded"};
    }
    module_entry = reinterpret_cast<WebEngineEntry>(dlsym(module, kWebEngineEntry));
    if (!module_entry) return Error{path + ": no " + kWebEngineEntry};
  }
  return &make_from_module;
}

}  // namespace velvane::platform
