#include "platform/glib/url_parser.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <string>

#include "platform/glib/gobject_ptr.h"

namespace velvane::platform {

namespace {

// The schemes the WHATWG parser gives an authority of its own rules.
bool is_special(std::string_view scheme) {
  constexpr std::array<std::string_view, 6> kSpecial{"ftp", "file", "http", "https", "ws", "wss"};
  return std::find(kSpecial.begin(), kSpecial.end(), scheme) != kSpecial.end();
}

bool is_serialised_text(std::string_view text) {
  // Serialised URLs are printable ASCII; only opaque paths keep blanks.
  return std::all_of(text.begin(), text.end(),
                     [](unsigned char c) { return c >= 0x20 && c < 0x7f; });
}

bool is_ipv6_text(std::string_view inside) {
  return !inside.empty() && std::all_of(inside.begin(), inside.end(), [](unsigned char c) {
    return g_ascii_isxdigit(c) || c == ':' || c == '.';
  });
}

// WHATWG's forbidden host code points that can occur in printable ASCII;
// domains of special schemes also never hold "%" once serialised.
bool is_host_text(std::string_view host, bool special) {
  const std::string_view forbidden = special ? " #/:<>?@[\\]^|%" : " #/:<>?@[\\]^|";
  return host.find_first_of(forbidden) == std::string_view::npos;
}

bool is_port_text(std::string_view port) {
  return std::all_of(port.begin(), port.end(), [](unsigned char c) { return g_ascii_isdigit(c); });
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = g_ascii_tolower(c);
  return out;
}

// The host as serialised, taken from the authority by hand: GUri rewrites
// hosts (it decodes %-escapes of unreserved characters even when asked to
// keep the encoding, and its relaxed mode cuts a host at ";").
Result<std::string> host_of(std::string_view rest, bool special) {
  // A backslash ends a special URL's authority as a slash does.
  const auto end = rest.find_first_of(special ? "/?#\\" : "/?#");
  std::string_view authority = rest.substr(0, end);
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }

  std::string_view host = authority;
  std::string_view port;
  if (host.starts_with('[')) {
    const auto close = host.find(']');
    if (close == std::string_view::npos || !is_ipv6_text(host.substr(1, close - 1))) {
      return Error{"malformed IPv6 address"};
    }
    port = host.substr(close + 1);
    host = host.substr(0, close + 1);
  } else {
    if (const auto colon = host.find(':'); colon != std::string_view::npos) {
      port = host.substr(colon);
      host = host.substr(0, colon);
    }
    if (!is_host_text(host, special)) return Error{"malformed host"};
  }
  if (!port.empty() && (!port.starts_with(':') || !is_port_text(port.substr(1)))) {
    return Error{"malformed port"};
  }
  return special ? lower_ascii(host) : std::string(host);
}

}  // namespace

Result<Url> parse_url(std::string_view text) {
  if (!is_serialised_text(text)) return Error{"control or non-ASCII character in URL"};
  const std::string owned(text);
  GCharPtr raw_scheme(g_uri_parse_scheme(owned.c_str()));
  if (!raw_scheme) return Error{"URL without a scheme"};

  Url url;
  url.text = owned;
  url.scheme = lower_ascii(raw_scheme.get());
  const bool special = is_special(url.scheme);
  std::string_view rest = text.substr(url.scheme.size() + 1);
  if (!rest.starts_with("//")) {
    if (special) return Error{"URL of a special scheme without an authority"};
    return url;  // no host: opaque path, or a path that merely starts with "/"
  }
  auto host = host_of(rest.substr(2), special);
  if (!host) return host.error();
  if (special && host->empty() && url.scheme != "file") return Error{"URL without a host"};
  url.host = std::move(*host);
  return url;
}

}  // namespace velvane::platform
