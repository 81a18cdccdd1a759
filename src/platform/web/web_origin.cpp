/*
 * Reduces an address to its origin text by way of WebKit's own parser, with an empty string for
 * failure.
 */
#include "platform/web/web_origin.h"

#include <webkit2/webkit2.h>

#include <memory>

#include "platform/glib/gobject_ptr.h"

namespace velvane::platform {

std::string web_origin(std::string_view address) {
  const std::string text(address);
  FreeingPtr<WebKitSecurityOrigin, webkit_security_origin_unref> origin(
      webkit_security_origin_new_for_uri(text.c_str()));
  if (!origin) return {};
  // WebKit serialises opaque origins as "about://", "data://".
  const char* host = webkit_security_origin_get_host(origin.get());
  if (!host || !*host) return {};
  GCharPtr serialised(webkit_security_origin_to_string(origin.get()));
  return serialised ? std::string(serialised.get()) : std::string();
}

}  // namespace velvane::platform
