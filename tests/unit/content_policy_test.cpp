// Both decisions on URLs read by parse_url, as the shell hands them over:
// host and scheme come from the parser, never from the text.

#include "policy/content_policy.h"

#include <gtest/gtest.h>

#include "platform/glib/url_parser.h"

namespace velvane {
namespace {

struct Case {
  const char* text;
  bool navigation;
  bool popup;
};

constexpr Case kCases[] = {
    // The service and its sign-in providers, on both lists.
    {"https://chatgpt.com/", true, true},
    {"https://chatgpt.com/c/1#%", true, true},
    {"https://a.b.chatgpt.com/", true, true},
    {"https://auth.openai.com/authorize?client_id=x", true, true},
    {"https://auth0.com/", true, true},
    {"https://accounts.google.com/o/oauth2/auth", true, true},
    {"https://appleid.apple.com/auth/authorize", true, true},
    {"https://login.live.com/oauth20_authorize.srf", true, true},
    {"https://login.microsoftonline.com/common/oauth2", true, true},
    {"HTTPS://CHATGPT.COM/", true, true},
    // Loaded in the window, never opened as a popup.
    {"https://www.googleapis.com/x", true, false},
    {"https://fonts.gstatic.com/s/x.woff2", true, false},
    {"https://files.oaiusercontent.com/file-1", true, false},
    {"https://challenges.cloudflare.com/turnstile", true, false},
    {"about:blank", true, false},
    {"data:text/html,<p>chatgpt.com</p>", true, false},
    {"DATA:text/plain,x", true, false},
    {"blob:https://evil.example/5a4f", true, false},
    // Lookalikes and hosts hidden in other parts of the URL.
    {"https://chatgpt.com@evil.example/", false, false},
    {"https://chatgpt.com:password@evil.example/", false, false},
    {"https://user:chatgpt.com@evil.example/", false, false},
    {"https://evil.example/?chatgpt.com", false, false},
    {"https://evil.example/#chatgpt.com", false, false},
    {"https://evil.example/?%", false, false},
    {"https://chatgpt.com.evil.example/", false, false},
    {"https://chatgpt.com;.evil.example/", false, false},
    {"https://xchatgpt.com/", false, false},
    {"https://hatgpt.com/", false, false},
    {"https://evil.example/@chatgpt.com/", false, false},
    {"https://evil.example\\@chatgpt.com/", false, false},
    {"foo://chatgpt%2ecom/", false, false},
    {"https://[::1]/", false, false},
    {"http://[::ffff:7f00:1]:8080/", false, false},
    {"javascript:/.//chatgpt.com", false, false},
    {"non-spec:/.//", false, false},
    {"mailto:someone@chatgpt.com", false, false},
    {"file:///home/chatgpt.com", false, false},
    // Local files, whatever host the URL names.
    {"file://chatgpt.com/etc/passwd", false, false},
    {"FILE://accounts.google.com/etc/passwd", false, false},
    {"file://auth.openai.com/", false, false},
    {"file://localhost/etc/passwd", false, false},
    {"https://evil.example/", false, false},
};

TEST(ContentPolicy, DecidesOnTheParsedHostAndScheme) {
  const DomainPolicy policy = domain_policy_for("chatgpt.com");
  for (const Case& c : kCases) {
    auto url = platform::parse_url(c.text);
    ASSERT_TRUE(url.ok()) << c.text << ": " << url.error().message;
    EXPECT_EQ(allow_navigation(policy, *url), c.navigation) << c.text;

    ::testing::internal::CaptureStderr();
    const PopupDecision popup = allow_popup(policy, *url, WindowFeatures{});
    const std::string logged = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(popup, c.popup ? PopupDecision::Allow : PopupDecision::Deny) << c.text;
    EXPECT_EQ(logged, c.popup ? "" : "[webview] blocked popup to: " + url->text + "\n");
  }
}

TEST(ContentPolicy, ListsInTheirOrderWithTheServiceHostFirst) {
  const DomainPolicy policy = domain_policy_for("chatgpt.com");
  EXPECT_EQ(policy.navigation, (std::array<std::string, 11>{
                                   "chatgpt.com", "openai.com", "auth0.com", "google.com",
                                   "googleapis.com", "gstatic.com", "apple.com", "live.com",
                                   "microsoftonline.com", "oaiusercontent.com", "cloudflare.com"}));
  EXPECT_EQ(policy.popups, (std::array<std::string, 7>{"google.com", "apple.com", "live.com",
                                                       "microsoftonline.com", "openai.com",
                                                       "chatgpt.com", "auth0.com"}));
}

TEST(ContentPolicy, ServiceHostOfTheStartAddress) {
  const DomainPolicy local = domain_policy_for("127.0.0.1");
  EXPECT_TRUE(allow_navigation(local, *platform::parse_url("http://127.0.0.1:8080/x")));
  EXPECT_FALSE(allow_navigation(local, *platform::parse_url("http://localhost:8080/x")));
  EXPECT_FALSE(allow_navigation(local, *platform::parse_url("https://chatgpt.com/")));
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(allow_popup(local, *platform::parse_url("http://127.0.0.1:1/"), {}),
            PopupDecision::Allow);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

  // A start address without a host gives the service no domain at all.
  const DomainPolicy hostless = domain_policy_for("");
  EXPECT_FALSE(allow_navigation(hostless, *platform::parse_url("sc:opaque")));
  EXPECT_FALSE(allow_navigation(hostless, *platform::parse_url("https://example./")));
}

}  // namespace
}  // namespace velvane
