#include "platform/session/url_opener.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/temp_dir.h"

namespace velvane::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A desktop for GIO's application look-up, which reads the XDG directories
// once per process: no applications but a stand-in mail client, the default
// for mailto: and nothing else, which writes the address it was given into
// `opened`. The system's MIME database stays visible, as other tests in the
// process need it.
struct GioDesktop {
  static constexpr const char* kVariables[] = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS",
                                               "XDG_CONFIG_DIRS", "XDG_CURRENT_DESKTOP"};
  TempDir root;
  fs::path opened = root.path() / "opened";

  void apply() const {
    setenv("XDG_DATA_HOME", (root.path() / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root.path() / "config").c_str(), 1);
    setenv("XDG_DATA_DIRS", (root.path() / "system").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (root.path() / "none").c_str(), 1);
    unsetenv("XDG_CURRENT_DESKTOP");
  }

  GioDesktop() {
    const fs::path data = root.path() / "data", config = root.path() / "config";
    const fs::path client = root.path() / "mail-client";
    write_text(client, "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + opened.string() + ".tmp\n" +
                           "/bin/mv " + opened.string() + ".tmp " + opened.string() + "\n");
    fs::permissions(client, fs::perms::owner_all);
    fs::create_directories(data / "applications");
    write_text(data / "applications" / "stand-in-mail.desktop",
               "[Desktop Entry]\nType=Application\nName=Stand-in mail\nExec=" + client.string() +
                   " %u\nMimeType=x-scheme-handler/mailto;\n");
    fs::create_directories(config);
    write_text(config / "mimeapps.list",
               "[Default Applications]\nx-scheme-handler/mailto=stand-in-mail.desktop\n");
    fs::create_directories(root.path() / "none");
    fs::create_directories(root.path() / "system");
    fs::create_directory_symlink("/usr/share/mime", root.path() / "system" / "mime");
  }
};

const GioDesktop& gio_desktop() {
  static const GioDesktop desktop;
  return desktop;
}

// Stand-in launchers on a PATH of their own: each records its arguments, its
// session and where its standard streams lead.
class UrlOpenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : GioDesktop::kVariables) {
      if (const char* value = std::getenv(name)) saved_[name] = value;
    }
    gio_desktop().apply();
    saved_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", bin_.path().c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", saved_path_.c_str(), 1);
    for (const char* name : GioDesktop::kVariables) {
      if (saved_.contains(name)) {
        setenv(name, saved_[name].c_str(), 1);
      } else {
        unsetenv(name);
      }
    }
  }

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
  std::map<std::string, std::string> saved_;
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

// With no launcher and no default application, the one line on standard
// error is all the user ever learns; it leaves out what may carry tokens,
// and names no more than 200 characters. An address that no launcher could
// take as its argument is not tried.
TEST_F(UrlOpenerTest, FailsWithOneShortLineWhenNothingOpensTheAddress) {
  const std::string none = "no launcher worked, at least one error";
  const std::string web = "https://example.org/", prefix = "[open] no program could open: ";
  const std::string page = web + std::string(300, 'a');
  const std::string huge = web + std::string(10 << 20, 'b');
  struct Case {
    std::string address;
    std::string line;
    std::string error;
  };
  for (const auto& [address, line, error] : std::vector<Case>{
           {web, prefix + web + "\n", none},
           {web + "a?token=secret#part", prefix + web + "a\n", none},
           {"tel:0123#x", prefix + "tel:0123\n", none},
           {page + "?q=1", prefix + page.substr(0, 200) + "…\n", none},
           {"tel:" + std::string(300, '1'), prefix + "tel:" + std::string(196, '1') + "…\n", none},
           {huge, prefix + huge.substr(0, 200) + "…\n", "address too long"},
           {huge + "?" + huge, prefix + huge.substr(0, 200) + "…\n", "address too long"},
       }) {
    ::testing::internal::CaptureStderr();
    auto opened = platform::open_url(address);
    const std::string written = ::testing::internal::GetCapturedStderr();
    const std::string name = address.substr(0, 40);
    ASSERT_FALSE(opened) << name;
    EXPECT_EQ(opened.error().message, error) << name;
    EXPECT_EQ(written, line) << name;
  }
}

// Even where a launcher exists: the longest address that fits one argument
// reaches it, one byte more is refused before any is started.
TEST_F(UrlOpenerTest, AnAddressLongerThanOneArgumentIsNeverHandedOn) {
  stand_in("xdg-open");
  const std::string web = "https://example.org/";
  const std::string longest = web + std::string(128 * 1024 - 1 - web.size(), 'a');
  ::testing::internal::CaptureStderr();
  auto refused = platform::open_url(longest + "a");
  const std::string written = ::testing::internal::GetCapturedStderr();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "address too long");
  EXPECT_EQ(written, "[open] no program could open: " + longest.substr(0, 200) + "…\n");

  ASSERT_TRUE(platform::open_url(longest));
  const std::string seen = record();
  EXPECT_EQ(seen.substr(0, seen.find('\n', seen.find('\n') + 1)), "xdg-open\n" + longest);
}

// Without any launcher program, GIO's default application for the scheme
// gets the address, and nothing is written.
TEST_F(UrlOpenerTest, FallsBackToTheDefaultApplicationOfTheScheme) {
  const fs::path opened = gio_desktop().opened;
  fs::remove(opened);
  ::testing::internal::CaptureStderr();
  const bool handed_over = bool(platform::open_url("mailto:someone@example.org?subject=Hi"));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(handed_over);
  ASSERT_TRUE(wait_until([&] { return fs::exists(opened); }, 10s));
  EXPECT_EQ(read_text(opened), "mailto:someone@example.org?subject=Hi\n");
}

TEST_F(UrlOpenerTest, NeverPassesWhatReadsAsAnOption) {
  stand_in("xdg-open");
  EXPECT_FALSE(platform::open_url("--help"));
  EXPECT_FALSE(platform::open_url(""));
  EXPECT_FALSE(fs::exists(out_.path() / "record"));
}

}  // namespace
}  // namespace velvane::testing
