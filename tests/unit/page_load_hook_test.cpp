/*
 * Checks what run_page_load_scripts hands to a window on each page load event, using a fake that
 * records the scripts. A finished load gets two scripts in a fixed order, and a started one gets
 * none.
 */
#include "app/page_load_hook.h"

#include <gtest/gtest.h>

#include "app/page_scripts.h"
#include "support/fake_shell.h"

namespace velvane {
namespace {

using platform::PageLoadEvent;

TEST(PageLoadHook, StartedDoesNothing) {
  testing::FakeWindow window;
  run_page_load_scripts(window, PageLoadEvent::Started);
  EXPECT_TRUE(window.calls.empty());
}

// A failed evaluation of the first script must not keep the second from being handed over, so the
// recorded list is the same for the three outcomes.
TEST(PageLoadHook, EveryFinishedLoadHandsVirtualizationThenCodeCopy) {
  const std::vector<std::string> both{std::string(kVirtualizeMessagesScript),
                                      std::string(kCodeCopyScript)};
  struct Case {
    const char* name;
    std::function<Outcome(const std::string&)> outcome;
  };
  const Case cases[] = {
      {"both handed over", [](const std::string&) { return Outcome{}; }},
      {"the first fails",
       [](const std::string& s) {
         return s == kVirtualizeMessagesScript ? Outcome{Error{"gone"}} : Outcome{};
       }},
      {"both fail", [](const std::string&) { return Outcome{Error{"gone"}}; }},
  };
  for (const auto& c : cases) {
    testing::FakeWindow window;
    window.evaluate_outcome = c.outcome;
    run_page_load_scripts(window, PageLoadEvent::Finished);
    EXPECT_EQ(window.scripts, both) << c.name;
    // A reload or a new document: the same again, in the same order.
    run_page_load_scripts(window, PageLoadEvent::Started);
    run_page_load_scripts(window, PageLoadEvent::Finished);
    EXPECT_EQ(window.scripts.size(), 4u) << c.name;
    // The recorder still holds the first load's two scripts; entries from index 2 belong to the
    // second load. A hook that ran once per window would leave a reloaded document without them.
    EXPECT_EQ(std::vector(window.scripts.begin() + 2, window.scripts.end()), both) << c.name;
  }
}

}  // namespace
}  // namespace velvane
