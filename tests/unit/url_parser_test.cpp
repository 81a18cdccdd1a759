// parse_url against the web-platform-tests URL data: the WHATWG scheme and
// hostname of every serialised URL, and no crash on any text of the files.

#include "platform/glib/url_parser.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>

namespace velvane::platform {
namespace {

using nlohmann::json;

bool is_surrogate_escape(std::string_view text, std::size_t at, char first, char last) {
  if (text.size() < at + 6 || text.substr(at, 2) != "\\u") return false;
  const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(text[at + 3])));
  return std::toupper(static_cast<unsigned char>(text[at + 2])) == 'D' && c >= first && c <= last;
}

// The data holds lone UTF-16 surrogates, which a browser turns into U+FFFD
// before parsing (as the expected hrefs show) and the JSON reader refuses.
std::string replace_lone_surrogates(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '\\') {
      out += text[i++];
    } else if (is_surrogate_escape(text, i, '8', 'B') &&
               is_surrogate_escape(text, i + 6, 'C', 'F')) {
      out += text.substr(i, 12);
      i += 12;
    } else if (is_surrogate_escape(text, i, '8', 'F')) {
      out += "\\uFFFD";
      i += 6;
    } else {
      out += text.substr(i, 2);
      i += 2;
    }
  }
  return out;
}

json read_data(const std::string& name) {
  std::ifstream in(std::string(VELVANE_WPT_URL_DIR) + "/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return json::parse(replace_lone_surrogates(text.str()));
}

TEST(UrlParser, GivesTheStandardSchemeAndHostOfEverySerialisedUrl) {
  std::set<std::string> hrefs;
  for (const json& entry : read_data("urltestdata.json")) {
    if (!entry.is_object() || entry.value("failure", false)) continue;
    const std::string href = entry["href"];
    if (!hrefs.insert(href).second) continue;
    auto url = parse_url(href);
    ASSERT_TRUE(url.ok()) << href << ": " << url.error().message;
    std::string protocol = entry["protocol"];
    protocol.pop_back();  // the colon
    EXPECT_EQ(url->scheme, protocol) << href;
    EXPECT_EQ(url->host, entry["hostname"]) << href;
    EXPECT_EQ(url->text, href);
  }
  EXPECT_EQ(hrefs.size(), 289u);
}

TEST(UrlParser, GivesTheStandardAsciiFormOfHosts) {
  for (const json& entry : read_data("toascii.json")) {
    if (!entry.is_object() || entry["output"].is_null()) continue;
    const std::string host = entry["output"];
    auto url = parse_url("https://" + host + "/x");
    ASSERT_TRUE(url.ok()) << host;
    EXPECT_EQ(url->host, host);
  }
}

TEST(UrlParser, SurvivesEveryTextOfTheData) {
  std::vector<std::string> texts;
  for (const json& entry : read_data("urltestdata.json")) {
    if (!entry.is_object()) continue;
    texts.push_back(entry["input"]);
    if (entry.contains("href")) texts.push_back(entry["href"]);
  }
  for (const json& entry : read_data("toascii.json")) {
    if (entry.is_object()) texts.push_back("https://" + entry["input"].get<std::string>() + "/");
  }
  for (const std::string& text : texts) {
    auto url = parse_url(text);
    if (url) {
      EXPECT_FALSE(url->scheme.empty()) << text;
    }
  }
}

TEST(UrlParser, RefusesTextNoSerialisationProduces) {
  for (const char* text :
       {"", "chatgpt.com", "//chatgpt.com/", "1http://a/", "https:chatgpt.com",
        "https:///chatgpt.com/", "https://chat gpt.com/", "https://chatgpt.com\t/",
        "https://xn--ida\xc3\xb1.com/", "https://chatgpt%2ecom/", "https://[chatgpt.com]/",
        "https://[::1/", "https://chatgpt.com:x/", "foo://a|b/"}) {
    EXPECT_FALSE(parse_url(text).ok()) << text;
  }
}

}  // namespace
}  // namespace velvane::platform
