#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace velvane {

enum class OriginKind { Local, Remote };

// Where a command comes from, as the host saw it (never as the page said).
struct Requester {
  std::string window_label;
  std::string webview_label;
  OriginKind kind = OriginKind::Remote;
  std::string origin;      // scheme://host[:port], or "null"
  bool top_frame = false;  // the window's top-level document, not a frame in it
};

// Which pages a grant admits: local content, or the top-level documents of
// the listed remote origins.
struct Grant {
  OriginKind kind = OriginKind::Local;
  std::vector<std::string> remote_origins;  // exact origins, for a remote grant
  std::vector<std::string> window_labels;   // glob patterns
  std::vector<std::string> webview_labels;  // glob patterns
};

struct GrantedCommand {
  std::string name;
  std::vector<Grant> grants;
};

using PermissionTable = std::vector<GrantedCommand>;

// The application's table: every command it grants, with the service's own
// origin (that of the start address) allowed the open command in "main";
// none when the service origin is empty.
PermissionTable permission_table(std::string_view service_origin);

inline constexpr std::string_view kOpenCommand = "plugin:shell|open";

// A glob pattern ("*", "?", "[...]") against a whole label.
bool label_matches(std::string_view pattern, std::string_view label);

// The grant that lets `requester` run `command`, or the refusal
// "Command <name> not allowed by ACL".
Result<Grant> check_permission(const PermissionTable& table, std::string_view command,
                               const Requester& requester);

}  // namespace velvane
