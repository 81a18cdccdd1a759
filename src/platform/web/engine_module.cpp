// The entry of velvane-web-engine.so, the one symbol it exports
// (platform/web_engine.h).
#include "platform/web/webkit_engine.h"

extern "C" __attribute__((visibility("default"))) velvane::platform::WebEngine*
velvane_make_web_engine(const velvane::platform::WebEngineSettings* settings) {
  return velvane::platform::make_webkit_engine(*settings).release();
}
