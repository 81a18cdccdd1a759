#include "policy/web_sandbox.h"

#include <gtest/gtest.h>

namespace velvane::policy {
namespace {

constexpr std::string_view kNotice = "[webview] web pages run without the sandbox: ";

TEST(WebSandbox, OnWhenTheHelpersRunOffWithOneLineWhenTheyFail) {
  struct Case {
    SandboxLauncher launcher;
    Outcome helpers;
    bool enabled;
    std::string why;  // in the notice; empty: no notice
    int runs;         // of the helpers
  };
  const Case cases[] = {
      {SandboxLauncher::Bubblewrap, Outcome{}, true, "", 1},
      // Flatpak's own sandbox needs neither helper.
      {SandboxLauncher::Flatpak, Outcome{}, true, "", 0},
      {SandboxLauncher::Flatpak, Error{"no bwrap here"}, true, "", 0},
      {SandboxLauncher::Bubblewrap,
       Error{"Failed to execute child process \"/usr/bin/bwrap\" (No such file or directory)"},
       false, "Failed to execute child process \"/usr/bin/bwrap\" (No such file or directory)", 1},
      // bwrap's own error output: its first line is the reason.
      {SandboxLauncher::Bubblewrap,
       Error{"\n  bwrap: No permissions to create new namespace\r\nsee the kernel's settings\n"},
       false, "bwrap: No permissions to create new namespace", 1},
      {SandboxLauncher::Bubblewrap, Error{""}, false, "the sandbox helpers failed", 1},
      {SandboxLauncher::Bubblewrap, Error{" \n\t\n"}, false, "the sandbox helpers failed", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.helpers ? "helpers ran" : c.helpers.error().message);
    int runs = 0;
    const SandboxChoice choice = choose_web_sandbox(c.launcher, [&] {
      ++runs;
      return c.helpers;
    });
    EXPECT_EQ(choice.enabled, c.enabled);
    EXPECT_EQ(choice.notice, c.why.empty() ? "" : std::string(kNotice) + c.why + "\n");
    EXPECT_EQ(runs, c.runs);
  }
}

TEST(WebSandbox, FirstLine) {
  struct Case {
    std::string_view text;
    std::string_view want;
  };
  const Case cases[] = {
      {"one", "one"},     {"one\ntwo", "one"},       {"\n\n  one  \ntwo", "one"},
      {"one\r\n", "one"}, {"\t \r\n\vtwo\n", "two"}, {"", ""},
      {"\n \n", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(first_line(c.text), c.want) << c.text;
}

}  // namespace
}  // namespace velvane::policy
