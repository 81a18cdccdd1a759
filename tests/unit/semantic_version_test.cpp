/*
 * Checks the reading and writing of semantic versions and the identity that build_app_context puts
 * together, whose version is compared in its parsed form.
 */
#include "manifest/semantic_version.h"

#include <gtest/gtest.h>

#include "manifest/app_context.h"

namespace velvane {
namespace {

// Three numbers are required, without leading zeros or a "v" in front. A hyphen must be followed
// by non-empty identifiers separated by dots, so both "1.0.0-" and "1.0.0-a..b" are refused.
TEST(SemanticVersion, Parses) {
  struct Case {
    const char* text;
    std::optional<SemanticVersion> want;
  };
  const Case cases[] = {
      {"1.0.0", SemanticVersion{1, 0, 0, "", ""}},
      {"10.20.30-rc.1+build.5", SemanticVersion{10, 20, 30, "rc.1", "build.5"}},
      {"0.0.1+exp", SemanticVersion{0, 0, 1, "", "exp"}},
      {"1.0", std::nullopt},
      {"01.0.0", std::nullopt},
      {"1.0.0-", std::nullopt},
      {"1.0.0-a..b", std::nullopt},
      {"1.0.0x", std::nullopt},
      {"v1.0.0", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = parse_semantic_version(c.text);
    EXPECT_EQ(got.ok(), c.want.has_value()) << c.text;
    // Both sides are tested before they are dereferenced, since a mismatch above does not end the
    // loop.
    if (got && c.want) {
      EXPECT_EQ(*got, *c.want) << c.text;
      EXPECT_EQ(to_string(*got), c.text);  // written back as read
    }
  }
}

TEST(AppContext, Identity) {
  auto context = build_app_context();
  ASSERT_TRUE(context.ok());
  const AppIdentity& id = context->identity;
  EXPECT_EQ(id.product_name, "Velvane for Linux");
  EXPECT_EQ(id.version, (SemanticVersion{1, 0, 0, "", ""}));
  EXPECT_EQ(id.identifier, "com.brackenfold.velvane");
  EXPECT_EQ(id.package_name, "velvane-linux");
  // The dash is written as its UTF-8 bytes, so the comparison does not hang on the encoding of the
  // source.
  EXPECT_EQ(id.description,
            "Velvane for Linux \xE2\x80\x94 A desktop client for ChatGPT / OpenAI Chat");
}

}  // namespace
}  // namespace velvane
