/*
 * Decides on the sandbox from a trial run of its helpers and turns a failure into a one-line
 * notice.
 */
#include "policy/web_sandbox.h"

namespace velvane::policy {

namespace {

// Leaves out the newline, which first_line splits at; the carriage return is in, so CRLF endings
// are trimmed too.
constexpr std::string_view kBlanks = " \t\r\f\v";

std::string_view trimmed(std::string_view text) {
  const auto begin = text.find_first_not_of(kBlanks);
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(kBlanks) - begin + 1);
}

}  // namespace

std::string_view first_line(std::string_view text) {
  while (!text.empty()) {
    const auto end = text.find('\n');
    // Without a newline, end is npos and substr takes all the rest.
    if (auto line = trimmed(text.substr(0, end)); !line.empty()) return line;
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return {};
}

SandboxChoice choose_web_sandbox(SandboxLauncher launcher,
                                 const std::function<Outcome()>& run_helpers) {
  // Returns before run_helpers is called, so nothing is started here.
  if (launcher == SandboxLauncher::Flatpak) return {.enabled = true, .notice = {}};
  const Outcome helpers = run_helpers();
  if (helpers) return {.enabled = true, .notice = {}};
  std::string_view why = first_line(helpers.error().message);
  // A blank message still gives the notice a reason.
  if (why.empty()) why = "the sandbox helpers failed";
  return {.enabled = false,
          .notice = "[webview] web pages run without the sandbox: " + std::string(why) + "\n"};
}

}  // namespace velvane::policy
