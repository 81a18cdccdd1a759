/*
 * Checks the steps between a page asking to open an address and the launch of a program.
 * parse_open_request reads the JSON arguments, and plan_open turns the request into an address and
 * an optional argument list, or an error whose exact text is compared. The scope pattern that
 * plan_open applies is also tested alone through open_scope_admits. OpenGate is separate from
 * both: it keeps the times of admitted opens and limits their rate.
 */
#include "policy/open_scope.h"

#include <gtest/gtest.h>

#include "policy/open_command.h"
#include "policy/open_gate.h"

namespace velvane {
namespace {

// After the scheme the pattern wants one word character and then at least one more character. In
// "tel:12" the 1 is the word character and the 2 the rest; "tel:1" has no rest, and "tel:+4912345"
// has a plus where the word character must be. Word characters are the Unicode ones, so letters,
// digits and letter-like numbers outside ASCII count, while symbols do not.
TEST(OpenScope, AdmitsWebMailAndTelephoneAddressesOnly) {
  const struct {
    const char* address;
    bool admitted;
  } cases[] = {
      {"https://example.org/", true},
      {"http://example.org", true},
      {"https://a/", true},
      {"https://ab", true},
      {"https://a", false},  // no character after the word character
      {"mailto:someone@example.org", true},
      {"mailto:?subject=hi", false},  // no word character after the scheme
      {"http://[::1]/", false},
      {"tel:1", false},
      {"tel:12", true},
      {"tel:+4912345", false},
      {"https://_x", true},                     // the underscore is a word character
      {"https://\xc3\xa9t\xc3\xa9.fr/", true},  // é: a letter
      {"https://\xd9\xa3x", true},              // ARABIC-INDIC DIGIT THREE: Nd
      {"https://\xe2\x85\xa0x", true},          // ROMAN NUMERAL ONE: Nl
      {"https://a\xcc\x81", true},              // a, then a combining acute accent
      {"https://\xe2\x82\xacx", false},         // the euro sign is a symbol
      {"https://\xf0\x9f\x98\x80x", false},     // an emoji is not a word character
      {"https://\xff\xfe", false},              // not UTF-8
      {"https:// x", false},
      {"https:/example.org", false},
      {"HTTPS://example.org/", false},  // case-sensitive
      {"ftp://example.org/", false},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {" https://example.org/", false},                    // anchored at the start
      {"https://example.org/ and then anything\n", true},  // not anchored at the end
      {"tel:1\n", true},                                   // one more character of any kind
      {"", false},
      {"-https://example.org/", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(policy::open_scope_admits(c.address), c.admitted) << c.address;
  }
}

// A missing or null "with" selects the default opener. A named program is matched as a whole, so a
// path to firefox or firefox with an option is refused although plain "firefox" is accepted. The
// address remains a single element of the argument list, spaces and semicolons included, and gio
// gets the extra word "open" before it.
TEST(OpenCommand, PlansTheLaunchOrRefuses) {
  // Held in a named string because the table below stores only its c_str(), which must stay valid
  // until the loop ends.
  const std::string scope_error =
      "Scoped command argument at position 0 was found, but failed regex validation "
      "^((mailto:\\w+)|(tel:\\w+)|(https?://\\w+)).+";
  // Besides the characters below U+0020 this takes in U+007F and the range up to U+009F, here
  // U+0085. U+00A0, the next one after that range, and U+2028 are not control characters and pass.
  const char* control_error = "invalid args for command open: path holds a control character";
  using Argv = std::vector<std::string>;
  const struct {
    const char* args;
    // Read only when error is null; in the refused cases the nullopt is a filler.
    std::optional<Argv> argv;  // nullopt: the default opener
    const char* error;         // or this error
  } cases[] = {
      {R"({"path": "https://example.org/"})", std::nullopt, nullptr},
      {R"({"path": "https://example.org/", "with": null})", std::nullopt, nullptr},
      {R"({"path": "https://example.org/", "with": "firefox"})",
       Argv{"firefox", "https://example.org/"}, nullptr},
      {R"({"path": "mailto:a@b.c", "with": "gio"})", Argv{"gio", "open", "mailto:a@b.c"}, nullptr},
      {R"({"path": "https://example.org/; rm -rf ~", "with": "xdg-open"})",
       Argv{"xdg-open", "https://example.org/; rm -rf ~"}, nullptr},
      {R"({"path": "https://example.org/", "with": "sh"})", std::nullopt,
       "program sh is not allowed to open addresses"},
      {R"({"path": "https://example.org/", "with": "/usr/bin/firefox"})", std::nullopt,
       "program /usr/bin/firefox is not allowed to open addresses"},
      {R"({"path": "https://example.org/", "with": "firefox --new-instance"})", std::nullopt,
       "program firefox --new-instance is not allowed to open addresses"},
      {R"({"path": "--help", "with": "firefox"})", std::nullopt, scope_error.c_str()},
      {R"({"path": "tel:1"})", std::nullopt, scope_error.c_str()},
      // Control characters, refused before the scope, which some would pass.
      {R"({"path": "tel:1\u0000x"})", std::nullopt, control_error},
      {R"({"path": "https://example.org/\u0000"})", std::nullopt, control_error},
      {R"({"path": "https://example.org/a\nb"})", std::nullopt, control_error},
      {R"({"path": "https://example.org/\t"})", std::nullopt, control_error},
      {R"({"path": "https://example.org/\u001f"})", std::nullopt, control_error},
      {R"({"path": "https://example.org/\u007f"})", std::nullopt, control_error},
      {R"({"path": "https://example.org/\u0085"})", std::nullopt, control_error},
      {R"({"path": "mailto:a\r\n@b.c"})", std::nullopt, control_error},
      {R"({"path": "\u0000https://example.org/"})", std::nullopt, control_error},
      {R"({"path": "https://example.org/\u00a0\u2028é"})", std::nullopt, nullptr},
      {R"({"path": 42})", std::nullopt, "invalid args for command open: path must be a string"},
      {R"({})", std::nullopt, "invalid args for command open: path must be a string"},
      {R"([])", std::nullopt, "invalid args for command open: expected an object"},
      {R"({"path": "https://example.org/", "with": 1})", std::nullopt,
       "invalid args for command open: with must be a string"},
  };
  for (const auto& c : cases) {
    auto request = parse_open_request(c.args);
    // A parse error is carried over into the launch result, so one table can hold the errors of
    // both steps.
    auto launch = request ? plan_open(*request) : Result<OpenLaunch>(request.error());
    if (c.error) {
      ASSERT_FALSE(launch) << c.args;
      EXPECT_EQ(launch.error().message, c.error) << c.args;
    } else {
      ASSERT_TRUE(launch) << c.args << ": " << launch.error().message;
      EXPECT_EQ(launch->address, request->path);
      EXPECT_EQ(launch->argv, c.argv) << c.args;
    }
  }
}

// The limit is a sliding second, not a counter reset by the clock. Opens at 0, 0 and 400 ms fill
// it; at 1000 ms the two at 0 are exactly one second old and no longer count, so two more fit
// beside the one at 400. Refused tries take no place: had those at 400 and 999 ms counted, the
// first try at 1000 ms would be refused.
TEST(OpenGate, OnlyUnderActivationAndAtMostThreeInAnySecond) {
  using namespace std::chrono_literals;
  // The time is passed to the gate as an argument, so the steps need no sleeping and hit the
  // one-second edge exactly.
  const policy::OpenGate::Clock::time_point t0{};
  const std::string none(policy::kOpenWithoutActivation), many(policy::kTooManyOpens);
  const struct {
    std::chrono::milliseconds at;
    bool active;
    // At 1300 ms both reasons apply, as 400, 1000 and 1000 fill the second; the expected text
    // shows that missing activation is reported first.
    const char* error;  // nullptr: admitted
  } steps[] = {
      {0ms, false, none.c_str()},  // refused without activation, and not counted
      {0ms, true, nullptr},          {0ms, true, nullptr},
      {400ms, true, nullptr},        {400ms, true, many.c_str()},
      {999ms, true, many.c_str()},   {1000ms, true, nullptr},  // the first two have left the second
      {1000ms, true, nullptr},       {1000ms, true, many.c_str()},
      {1300ms, false, none.c_str()}, {1400ms, true, nullptr},  // the one at 400 ms has left
      {1400ms, true, many.c_str()},  {5000ms, true, nullptr},
  };
  // One gate runs through the whole table, so the rows depend on their order and on times that do
  // not go backwards.
  policy::OpenGate gate;
  for (const auto& step : steps) {
    auto admitted = gate.admit(step.active, t0 + step.at);
    if (step.error) {
      ASSERT_FALSE(admitted) << step.at.count();
      EXPECT_EQ(admitted.error().message, step.error) << step.at.count();
    } else {
      EXPECT_TRUE(admitted) << step.at.count();
    }
  }
}

}  // namespace
}  // namespace velvane
