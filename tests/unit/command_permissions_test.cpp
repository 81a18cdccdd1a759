/*
 * Checks which web content may run which command. permission_table builds the grants for one
 * service origin, and check_permission then holds a requester against the grants of the command it
 * names, looking at the kind of origin, the labels and, for a remote page, the exact origin and
 * whether it is the top frame. The last tests take two parts of that decision alone: origin_kind,
 * which sorts origins into local and remote, and label_matches, which compares labels with glob
 * patterns.
 */
#include "manifest/command_permissions.h"

#include <gtest/gtest.h>

#include <set>

#include "manifest/assets.h"

namespace velvane {
namespace {

// Used both to build the table and as the origin of the service's requester, so the two agree
// unless a case changes the requester.
constexpr const char* kService = "https://chatgpt.com";

// A command added to or dropped from the table must change the total, its group's count and the
// size of the name set here; the group counts add up to 89.
TEST(PermissionTable, GrantsTheEightyNineCommandsToLocalContentInMain) {
  const PermissionTable table = permission_table(kService);
  EXPECT_EQ(table.size(), 89u);
  std::set<std::string> names;
  std::map<std::string, int> per_group;
  for (const auto& command : table) {
    names.insert(command.name);
    // Groups by the text before the bar: plugin:window|inner_size counts under plugin:window.
    per_group[command.name.substr(0, command.name.find('|'))]++;
    // Must stop the test, because front() on an empty vector is undefined.
    ASSERT_FALSE(command.grants.empty());
    const Grant& local = command.grants.front();
    EXPECT_EQ(local.kind, OriginKind::Local) << command.name;
    EXPECT_EQ(local.window_labels, std::vector<std::string>{"main"}) << command.name;
    EXPECT_TRUE(local.webview_labels.empty()) << command.name;
    // The open command carries one more grant than the others, after the local one.
    EXPECT_EQ(command.grants.size(), command.name == kOpenCommand ? 2u : 1u) << command.name;
  }
  EXPECT_EQ(names.size(), 89u) << "a command is listed twice";
  EXPECT_EQ(per_group, (std::map<std::string, int>{{"plugin:app", 7},
                                                   {"plugin:event", 4},
                                                   {"plugin:image", 5},
                                                   {"plugin:menu", 22},
                                                   {"plugin:path", 8},
                                                   {"plugin:resources", 1},
                                                   {"plugin:tray", 11},
                                                   {"plugin:webview", 4},
                                                   {"plugin:window", 26},
                                                   {"plugin:shell", 1}}));
}

TEST(PermissionCheck, AdmitsOnlyWhatTheTableGrants) {
  const PermissionTable table = permission_table(kService);
  // The fields are window label, web view label, kind of origin, origin and whether the request
  // comes from the top frame.
  const Requester local_main{"main", "main", OriginKind::Local, std::string(kAssetOrigin), true};
  const Requester service_main{"main", "main", OriginKind::Remote, kService, true};
  // Takes the requester by value, so a case changes its own copy and the two base requesters stay
  // as they are for the next one.
  auto with = [](Requester r, auto change) {
    change(r);
    return r;
  };
  // Being in a sub-frame doesn't matter for local content but rules out the service's page. The
  // last case keeps its kind as Remote while carrying the asset origin, so the kind in the
  // requester must decide, not the origin text.
  const struct {
    const char* command;
    Requester requester;
    bool granted;
  } cases[] = {
      // The application's own content in the main window may use every grant.
      {"plugin:window|inner_size", local_main, true},
      {"plugin:shell|open", local_main, true},
      {"plugin:app|version", local_main, true},
      {"plugin:window|inner_size", with(local_main, [](Requester& r) { r.top_frame = false; }),
       true},
      // ... but not in another window.
      {"plugin:window|inner_size", with(local_main, [](Requester& r) { r.window_label = "other"; }),
       false},
      {"plugin:shell|open",
       with(local_main, [](Requester& r) { r.window_label = r.webview_label = "mains"; }), false},
      {"plugin:shell|open", with(local_main, [](Requester& r) { r.window_label = "MAIN"; }), false},
      // The grants name windows, not web views.
      {"plugin:shell|open", with(local_main, [](Requester& r) { r.window_label = "other"; }),
       false},
      // Nothing that changes a window, and no shortcut, whoever asks.
      {"plugin:window|set_size", local_main, false},
      {"plugin:window|close", local_main, false},
      {"plugin:window|set_always_on_top", local_main, false},
      {"plugin:global-shortcut|register", local_main, false},
      {"plugin:shell|execute", local_main, false},
      {"plugin:webview|create_webview", local_main, false},
      {"", local_main, false},
      // The service's top-level page in main: the open command and nothing else.
      {"plugin:shell|open", service_main, true},
      {"plugin:window|inner_size", service_main, false},
      {"plugin:app|name", service_main, false},
      {"plugin:shell|open", with(service_main, [](Requester& r) { r.top_frame = false; }), false},
      {"plugin:shell|open", with(service_main, [](Requester& r) { r.window_label = "popup"; }),
       false},
      // Any other origin, however alike.
      {"plugin:shell|open",
       with(service_main, [](Requester& r) { r.origin = "http://chatgpt.com"; }), false},
      {"plugin:shell|open",
       with(service_main, [](Requester& r) { r.origin = "https://chatgpt.com:8443"; }), false},
      {"plugin:shell|open",
       with(service_main, [](Requester& r) { r.origin = "https://auth.chatgpt.com"; }), false},
      {"plugin:shell|open", with(service_main, [](Requester& r) { r.origin = "null"; }), false},
      // The asset origin claimed by a remote page is still remote.
      {"plugin:window|inner_size",
       with(service_main, [](Requester& r) { r.origin = std::string(kAssetOrigin); }), false},
  };
  for (const auto& c : cases) {
    auto answer = check_permission(table, c.command, c.requester);
    EXPECT_EQ(answer.ok(), c.granted)
        << c.command << " from " << c.requester.origin << " in " << c.requester.window_label;
    if (!answer) {
      // Compared as a whole: the same wording answers a command that has no entry in the table and
      // a requester that its grants don't cover.
      EXPECT_EQ(answer.error().message,
                "Command " + std::string(c.command) + " not allowed by ACL");
    }
  }
}

// One matching label is enough: pop-1 gets in by its window and view-1 by its web view. view-12
// fails because the question mark stands for exactly one character.
TEST(PermissionCheck, WindowOrWebViewLabelPatternMatches) {
  const PermissionTable table = {
      {"plugin:test|run", {Grant{OriginKind::Local, {}, {"pop-*"}, {"view-?"}}}}};
  // Kind, origin and frame are fixed to values that pass, which leaves the labels to decide.
  auto granted = [&](const char* window, const char* view) {
    return check_permission(table, "plugin:test|run",
                            Requester{window, view, OriginKind::Local, "velvane://localhost", true})
        .ok();
  };
  EXPECT_TRUE(granted("pop-1", "x"));
  EXPECT_TRUE(granted("x", "view-1"));
  EXPECT_FALSE(granted("x", "view-12"));
  EXPECT_FALSE(granted("main", "main"));
}

// The scheme alone doesn't make an origin local: another host or an added port turns it remote.
TEST(PermissionCheck, OriginKindComesFromTheAssetOrigin) {
  EXPECT_EQ(origin_kind("velvane://localhost"), OriginKind::Local);
  for (const char* remote :
       {"https://chatgpt.com", "velvane://other", "velvane://localhost:1", "null", ""}) {
    EXPECT_EQ(origin_kind(remote), OriginKind::Remote) << remote;
  }
}

// Without wildcards the pattern must equal the label, so main matches neither main2 nor xmain. A
// star may stand for nothing, which is why popup-* accepts popup- but not popup, where the hyphen
// is missing.
TEST(LabelPattern, GlobMatchesTheWholeLabel) {
  const struct {
    const char* pattern;
    const char* label;
    bool matches;
  } cases[] = {
      {"main", "main", true},
      {"main", "main2", false},
      {"main", "xmain", false},
      {"main*", "main2", true},
      {"*", "", true},
      {"*", "anything", true},
      {"ma?n", "main", true},
      {"ma?n", "man", false},
      {"[mn]ain", "nain", true},
      {"popup-*", "popup-", true},
      {"popup-*", "popup", false},
      {"", "", true},
      {"", "main", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(label_matches(c.pattern, c.label), c.matches) << c.pattern << " ~ " << c.label;
  }
}

}  // namespace
}  // namespace velvane
