#include "platform/web/web_origin.h"

#include <gtest/gtest.h>

namespace velvane::platform {
namespace {

TEST(WebOrigin, AsPagesReportTheirOrigin) {
  const struct {
    const char* address;
    const char* origin;
  } cases[] = {
      {"https://chatgpt.com/", "https://chatgpt.com"},
      {"https://chatgpt.com:443/c/1?q#f", "https://chatgpt.com"},
      {"http://chatgpt.com:80/", "http://chatgpt.com"},
      {"https://chatgpt.com:8443/", "https://chatgpt.com:8443"},
      {"http://127.0.0.1:38519/links", "http://127.0.0.1:38519"},
      {"HTTPS://ChatGPT.com/", "https://chatgpt.com"},
      {"http://[::1]:3000/", "http://[::1]:3000"},
      {"https://user:secret@chatgpt.com/", "https://chatgpt.com"},
      {"velvane://localhost/index.html", "velvane://localhost"},
      {"about:blank", ""},
      {"data:text/html,x", ""},
      {"not an address", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(web_origin(c.address), c.origin) << c.address;
}

}  // namespace
}  // namespace velvane::platform
