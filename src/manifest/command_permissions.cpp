/*
 * Decides whether a requester may run a command: finds the command's entry in the table and
 * returns the first grant that admits the requester. Whatever matches nothing is refused, so an
 * unlisted command and an unfit page get the same error.
 */
#include "manifest/command_permissions.h"

#include <fnmatch.h>

#include <algorithm>

namespace velvane {

namespace {

bool any_matches(const std::vector<std::string>& patterns, std::string_view label) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [&](const std::string& pattern) { return label_matches(pattern, label); });
}

bool admits(const Grant& grant, const Requester& requester) {
  if (grant.kind != requester.kind) return false;
  // A remote grant also needs the top frame and an exact origin from its list; a local one depends
  // on the labels alone.
  if (grant.kind == OriginKind::Remote) {
    if (!requester.top_frame) return false;
    if (std::find(grant.remote_origins.begin(), grant.remote_origins.end(), requester.origin) ==
        grant.remote_origins.end()) {
      return false;
    }
  }
  // One matching label of either sort is enough. With both lists empty the grant admits nobody,
  // since any_of over nothing is false.
  return any_matches(grant.window_labels, requester.window_label) ||
         any_matches(grant.webview_labels, requester.webview_label);
}

}  // namespace

bool label_matches(std::string_view pattern, std::string_view label) {
  // The copies supply the null-terminated strings fnmatch needs. With flags 0, a "*" also matches
  // a slash.
  return fnmatch(std::string(pattern).c_str(), std::string(label).c_str(), 0) == 0;
}

Result<Grant> check_permission(const PermissionTable& table, std::string_view command,
                               const Requester& requester) {
  const auto entry = std::find_if(table.begin(), table.end(),
                                  [&](const GrantedCommand& c) { return c.name == command; });
  if (entry != table.end()) {
    for (const Grant& grant : entry->grants) {
      if (admits(grant, requester)) return grant;
    }
  }
  return Error{"Command " + std::string(command) + " not allowed by ACL"};
}

}  // namespace velvane
