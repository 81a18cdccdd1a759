/*
 * Asks WebKit to parse an address and returns its serialised origin, or an empty string where
 * WebKit gives no origin or no text for it.
 */
#include "platform/web_origin.h"

#include <webkit2/webkit2.h>

#include "platform/gobject_ptr.h"

namespace velvane::platform {

std::string web_origin(std::string_view address) {
  const std::string text(address);
  WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(text.c_str());
  if (!origin) return {};
  GCharPtr serialised(webkit_security_origin_to_string(origin));
  webkit_security_origin_unref(origin);
  return serialised ? std::string(serialised.get()) : std::string();
}

}  // namespace velvane::platform
