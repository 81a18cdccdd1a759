#include "platform/url_opener.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "support/process.h"
#include "support/temp_dir.h"

namespace velvane::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Stand-in launchers on a PATH of their own: each records its arguments, its
// session and where its standard streams lead.
class UrlOpenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", bin_.path().c_str(), 1);
  }
  void TearDown() override { setenv("PATH", saved_path_.c_str(), 1); }

  void stand_in(const std::string& name) {
    const fs::path script = bin_.path() / name;
    write_text(
        script,
        "#!/bin/sh\n"
        "out=" +
            (out_.path() / "record").string() +
            "\n"
            "streams=$(/usr/bin/readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2)\n"
            "{ echo \"" +
            name +
            "\"; printf '%s\\n' \"$@\";\n"
            "  echo $(/usr/bin/cut -d' ' -f6 /proc/$$/stat) $$; echo \"$streams\"; } > $out.tmp\n"
            "/bin/mv $out.tmp $out\n");
    fs::permissions(script, fs::perms::owner_all);
  }
  std::string record() {
    const fs::path file = out_.path() / "record";
    wait_until([&] { return fs::exists(file); }, 10s);
    return fs::exists(file) ? read_text(file) : "";
  }

  TempDir bin_, out_;
  std::string saved_path_;
};

TEST_F(UrlOpenerTest, HandsTheAddressToXdgOpenDetached) {
  stand_in("xdg-open");
  stand_in("gio");
  ASSERT_TRUE(platform::open_url("https://example.org/a b?q=1;x"));
  const std::string seen = record();
  std::istringstream lines(seen);
  std::string launcher, address, sid, pid, in, out, err;
  std::getline(lines, launcher);
  std::getline(lines, address);
  lines >> sid >> pid >> in >> out >> err;
  EXPECT_EQ(launcher, "xdg-open");
  EXPECT_EQ(address, "https://example.org/a b?q=1;x");
  EXPECT_EQ(sid, pid) << "not the leader of a session of its own";
  EXPECT_EQ(in + out + err, "/dev/null/dev/null/dev/null");
}

TEST_F(UrlOpenerTest, FallsBackToTheNextLauncher) {
  stand_in("gio");
  ASSERT_TRUE(platform::open_url("mailto:someone@example.org"));
  const std::string seen = record();
  EXPECT_EQ(seen.substr(0, seen.find("\n", seen.find("mailto:"))),
            "gio\nopen\nmailto:someone@example.org");
}

TEST_F(UrlOpenerTest, FailsWhenNoLauncherStarts) {
  auto opened = platform::open_url("https://example.org/");
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().message, "no launcher worked, at least one error");
}

TEST_F(UrlOpenerTest, NeverPassesWhatReadsAsAnOption) {
  stand_in("xdg-open");
  EXPECT_FALSE(platform::open_url("--help"));
  EXPECT_FALSE(platform::open_url(""));
  EXPECT_FALSE(fs::exists(out_.path() / "record"));
}

}  // namespace
}  // namespace velvane::testing
