#include "policy/open_scope.h"

#include <gtest/gtest.h>

#include "policy/address_limits.h"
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

TEST(OpenCommand, PlansTheLaunchOrRefuses) {
  const std::string scope_error =
      "Scoped command argument at position 0 was found, but failed regex validation "
      "^((mailto:\\w+)|(tel:\\w+)|(https?://\\w+)).+";
  const char* control_error = "invalid args for command open: path holds a control character";
  const char* long_error = "invalid args for command open: address too long";
  // Addresses of the longest length one argument carries, and one byte more.
  const std::string web = "https://example.org/";
  const std::string longest = web + std::string(policy::kLongestArgument - web.size(), 'a');
  const auto path = [](const std::string& address, const char* rest = "") {
    return R"({"path": ")" + address + "\"" + rest + "}";
  };
  const std::string fits = path(longest), fits_with = path(longest, R"(, "with": "firefox")");
  const std::string too_long = path(longest + "a");
  const std::string too_long_with = path(longest + "a", R"(, "with": "firefox")");
  const std::string huge_with_control = path(std::string(10 << 20, 'a') + "\\n");
  using Argv = std::vector<std::string>;
  const struct {
    const char* args;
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
      {fits.c_str(), std::nullopt, nullptr},
      {fits_with.c_str(), Argv{"firefox", longest}, nullptr},
      {too_long.c_str(), std::nullopt, long_error},
      {too_long_with.c_str(), std::nullopt, long_error},
      {huge_with_control.c_str(), std::nullopt, long_error},
      {R"({"path": 42})", std::nullopt, "invalid args for command open: path must be a string"},
      {R"({})", std::nullopt, "invalid args for command open: path must be a string"},
      {R"([])", std::nullopt, "invalid args for command open: expected an object"},
      {R"({"path": "https://example.org/", "with": 1})", std::nullopt,
       "invalid args for command open: with must be a string"},
  };
  for (const auto& c : cases) {
    auto request = parse_open_request(c.args);
    auto launch = request ? plan_open(*request) : Result<OpenLaunch>(request.error());
    if (c.error) {
      ASSERT_FALSE(launch) << std::string(c.args).substr(0, 80);
      EXPECT_EQ(launch.error().message, c.error) << std::string(c.args).substr(0, 80);
    } else {
      ASSERT_TRUE(launch) << std::string(c.args).substr(0, 80) << ": " << launch.error().message;
      EXPECT_EQ(launch->address, request->path);
      EXPECT_TRUE(launch->argv == c.argv) << std::string(c.args).substr(0, 80);
    }
  }
}

TEST(AddressLimits, OneArgumentCarriesLessThan128KiB) {
  EXPECT_TRUE(policy::fits_one_argument(""));
  EXPECT_TRUE(policy::fits_one_argument(std::string(131071, 'a')));  // and its NUL
  EXPECT_FALSE(policy::fits_one_argument(std::string(131072, 'a')));
  EXPECT_FALSE(policy::fits_one_argument(std::string(10 << 20, 'a')));
}

// Characters are counted as code points, and a sequence is kept whole or
// left out whole.
TEST(AddressLimits, ShortenedToTwoHundredCharacters) {
  const std::string a199(199, 'a'), a200(200, 'a');
  const auto times = [](const std::string& text, int n) {
    std::string all;
    for (int i = 0; i < n; ++i) all += text;
    return all;
  };
  const struct {
    std::string address, shown;
  } cases[] = {
      {"", ""},
      {"https://example.org/", "https://example.org/"},
      {a200, a200},
      {a200 + "b", a200 + "…"},
      {a199 + "é", a199 + "é"},            // 200 characters in 201 bytes
      {a199 + "éb", a199 + "é…"},          // not cut after the é's first byte
      {a199 + "b€", a199 + "b…"},          // nor its 3-byte successor kept
      {times("€", 200), times("€", 200)},  // 600 bytes, 200 characters
      {times("😀", 201), times("😀", 200) + "…"},
      {a199 + "\xFF" + "bc", a199 + "\xFF" + "…"},  // a stray byte is one character
      {a199 + "\xE2\x82", a199 + "\xE2" + "…"},     // a truncated sequence, byte by byte
  };
  for (const auto& c : cases) {
    EXPECT_EQ(policy::shortened_address(c.address), c.shown) << c.address;
  }
  EXPECT_EQ(policy::shortened_address(std::string(10 << 20, 'a')), a200 + "…");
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
