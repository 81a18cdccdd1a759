#include "policy/download_names.h"

#include <gtest/gtest.h>

#include <set>

namespace velvane {
namespace {

TEST(DownloadNames, SafeFileName) {
  const std::string long_stem(300, 'x');
  const std::string long_utf8 = [] {
    std::string s;
    for (int i = 0; i < 150; ++i) s += "\xC3\xA9";  // é, two bytes each
    return s + ".pdf";
  }();
  struct Case {
    std::string suggested;
    std::string want;
  };
  const Case cases[] = {
      {"report.pdf", "report.pdf"},
      {"Résumé 2024.docx", "Résumé 2024.docx"},
      {"../../.bashrc", "bashrc"},
      {"/etc/passwd", "passwd"},
      {"..\\..\\windows\\evil.bat", "evil.bat"},
      {".hidden", "hidden"},
      {"...", "download"},
      {"..", "download"},
      {"dir/", "download"},
      {"", "download"},
      {"  spaced  .txt ", "spaced  .txt"},
      {"line\nbreak.txt", "line_break.txt"},
      {"tab\there\r.txt", "tab_here_.txt"},
      {"\n", "_"},
      {"bell\x07\x7F.txt", "bell__.txt"},
      {"c1\xC2\x85.txt", "c1_.txt"},
      {"bad\xFF\xC3.txt", "bad__.txt"},
      {long_stem + ".txt", std::string(251, 'x') + ".txt"},
      {long_stem, std::string(255, 'x')},
      // A cut inside a two-byte character moves back to its start.
      {long_utf8,
       [] {
         std::string s;
         for (int i = 0; i < 125; ++i) s += "\xC3\xA9";
         return s + ".pdf";
       }()},
  };
  for (const auto& c : cases) {
    const std::string got = safe_file_name(c.suggested);
    EXPECT_EQ(got, c.want) << ::testing::PrintToString(c.suggested);
    EXPECT_LE(got.size(), kMaxFileNameBytes);
  }
}

TEST(DownloadNames, NumberedFileName) {
  struct Case {
    std::string name;
    unsigned n;
    std::size_t max;
    std::string want;
  };
  const Case cases[] = {
      {"a.txt", 0, 255, "a.txt"},
      {"a.txt", 1, 255, "a (1).txt"},
      {"a.txt", 12, 255, "a (12).txt"},
      {"archive.tar.gz", 2, 255, "archive.tar (2).gz"},
      {"README", 3, 255, "README (3)"},
      {std::string(255, 'x'), 1, 255, std::string(251, 'x') + " (1)"},
      {std::string(250, 'x') + ".txt", 9, 250, std::string(242, 'x') + " (9).txt"},
  };
  for (const auto& c : cases) {
    const std::string got = numbered_file_name(c.name, c.n, c.max);
    EXPECT_EQ(got, c.want) << c.name << " " << c.n;
    EXPECT_LE(got.size(), c.max);
  }
}

TEST(DownloadNames, ClaimsTheFirstFreeName) {
  struct Case {
    std::set<std::string> existing;
    std::string name;
    std::string want;
  };
  const Case cases[] = {
      {{}, "a.txt", "a.txt"},
      {{"a.txt"}, "a.txt", "a (1).txt"},
      {{"a.txt", "a (1).txt"}, "a.txt", "a (2).txt"},
      {{"a.txt", "a (2).txt"}, "a.txt", "a (1).txt"},
      {{"b.txt", "a (1).txt"}, "a.txt", "a.txt"},
  };
  for (const auto& c : cases) {
    std::set<std::string> files = c.existing;
    auto claim = [&](const std::string& candidate) -> Result<bool> {
      return files.insert(candidate).second;  // exclusive creation
    };
    auto got = claim_free_name(c.name, kMaxFileNameBytes, claim);
    ASSERT_TRUE(got.ok()) << c.name;
    EXPECT_EQ(*got, c.want);
    // A second download of the same name at once gets another name.
    auto second = claim_free_name(c.name, kMaxFileNameBytes, claim);
    ASSERT_TRUE(second.ok());
    EXPECT_NE(*second, *got);
    EXPECT_EQ(c.existing.count(*second), 0u);
  }
}

TEST(DownloadNames, ClaimFailureEndsTheSearch) {
  int asked = 0;
  auto got = claim_free_name("a.txt", kMaxFileNameBytes, [&](const std::string&) -> Result<bool> {
    ++asked;
    return Error{"Permission denied"};
  });
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().message, "Permission denied");
  EXPECT_EQ(asked, 1);

  auto never = claim_free_name("a.txt", kMaxFileNameBytes,
                               [](const std::string&) -> Result<bool> { return false; });
  EXPECT_FALSE(never.ok());
}

}  // namespace
}  // namespace velvane
