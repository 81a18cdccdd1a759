/*
 * Exercises where the settings live and how they are loaded and saved, using real files under a
 * temporary XDG_CONFIG_HOME. Tests arrange config.json, its mode, its owner or its neighbours,
 * call load_config or save_config, and then inspect the directory. Those that plant files call
 * config_path first, since it creates the directory they write into. Permission cases go through
 * run_unprivileged, because root passes the checks they depend on, and some are skipped unless
 * root can set them up.
 */
#include "settings/config_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

#include "settings/config_dir.h"
#include "settings/config_text.h"
#include "support/temp_dir.h"

namespace velvane {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

// The order is XDG_CONFIG_HOME, then HOME, then the passwd entry, with ".config" appended to the
// last two. An empty value counts as unset, and a relative XDG_CONFIG_HOME is ignored, as the XDG
// base directory specification demands.
TEST(UserConfigDir, ResolutionOrder) {
  struct Case {
    const char* name;
    std::optional<std::string> xdg, home, passwd;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"absolute XDG_CONFIG_HOME", "/x/cfg", "/home/u", "/pw", "/x/cfg"},
      {"relative XDG_CONFIG_HOME ignored", "rel/cfg", "/home/u", "/pw", "/home/u/.config"},
      {"empty XDG_CONFIG_HOME ignored", "", "/home/u", "/pw", "/home/u/.config"},
      {"HOME", std::nullopt, "/home/u", "/pw", "/home/u/.config"},
      {"empty HOME falls to passwd", std::nullopt, "", "/pw", "/pw/.config"},
      {"no HOME falls to passwd", std::nullopt, std::nullopt, "/pw", "/pw/.config"},
      {"nothing", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"empty passwd home", std::nullopt, std::nullopt, "", std::nullopt},
  };
  for (const auto& c : cases) {
    // The passwd entry is supplied as a function, so a test can replace the system lookup. It
    // captures the row by reference, which is fine because env does not outlive the iteration.
    ConfigEnvironment env{c.xdg, c.home, [&c] { return c.passwd; }};
    auto dir = user_config_dir(env);
    // EXPECT_EQ does not stop the test, so the check below is still needed before either optional
    // is dereferenced.
    EXPECT_EQ(dir.has_value(), c.want.has_value()) << c.name;
    if (dir && c.want) {
      EXPECT_EQ(*dir, fs::path(*c.want)) << c.name;
    }
  }
  // With no source at all, not even a lookup function, the settings fall back to the current
  // directory.
  EXPECT_EQ(settings_dir({std::nullopt, std::nullopt, nullptr}), fs::path("./velvane-linux"));
  EXPECT_EQ(settings_dir({"/x", std::nullopt, nullptr}), fs::path("/x/velvane-linux"));
}

// Points the settings at a fresh XDG_CONFIG_HOME for each test.
class ConfigFileTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so home_ exists and is fresh by now. The final
  // 1 overwrites an inherited value; without it a test could read and replace the settings of
  // whoever runs it.
  void SetUp() override { setenv("XDG_CONFIG_HOME", home_.path().c_str(), 1); }
  void TearDown() override { unsetenv("XDG_CONFIG_HOME"); }

  fs::path dir() const { return home_.path() / "velvane-linux"; }
  fs::path file() const { return dir() / "config.json"; }
  // Directory iteration has no fixed order, so the names are sorted to let tests compare the whole
  // listing. Comparing all of it also exposes temporaries left behind.
  std::vector<std::string> dir_entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  // A file in the settings directory last modified `seconds_ago`.
  void write_aged(const std::string& name, int seconds_ago) const {
    write_text(dir() / name, "partial");
    // Both the access and the modification time are set. A failing ASSERT_EQ below returns from
    // this helper alone, not from the calling test.
    const timespec when{std::time(nullptr) - seconds_ago, 0};
    const timespec times[2] = {when, when};
    ASSERT_EQ(utimensat(AT_FDCWD, (dir() / name).c_str(), times, 0), 0);
  }

  TempDir home_;
};

TEST_F(ConfigFileTest, ConfigPathCreatesTheDirectory) {
  EXPECT_EQ(config_path(), file());
  EXPECT_TRUE(fs::is_directory(dir()));
}

TEST_F(ConfigFileTest, FirstRunWritesTheDefaults) {
  EXPECT_EQ(load_config(), AppConfig{});
  EXPECT_EQ(read_text(file()), render_config(AppConfig{}));
  // A new file should get 0666 less the umask, for example 0644 under umask 022. The umask can
  // only be read by setting it, so the lambda sets 0 and puts the old value straight back.
  EXPECT_EQ((fs::status(file()).permissions() & fs::perms::all), fs::perms(0666 & ~[] {
              mode_t m = umask(0);
              umask(m);
              return m;
            }()));
}

// Content that does not parse is kept on disk, so a user's typing mistake does not cost them the
// file. "{}" and "[]" do parse, to the defaults, and must not be rewritten either.
TEST_F(ConfigFileTest, InvalidDocumentsFallBackAndStayUntouched) {
  using namespace std::string_literals;
  // The s suffix keeps embedded NULs: "{}\0"s has three bytes, while a plain literal would end at
  // the NUL and test an ordinary "{}".
  for (std::string text :
       {""s, "{"s, "{\"start_minimized\": true} x"s, "\xEF\xBB\xBF{}"s, "{}"s, "[]"s, "{}\0"s,
        "{\"start_minimized\":true}\0garbage"s, "{\"start_minimized\":true,\"a\":1,\"a\":1}"s}) {
    config_path();
    write_text(file(), text);
    EXPECT_EQ(load_config(), AppConfig{}) << text;
    EXPECT_EQ(read_text(file()), text);
  }
}

// 1e400 is too large for a double, but under a key the settings do not use it must not cost the
// valid start_minimized beside it.
TEST_F(ConfigFileTest, OversizedNumberUnderAnUnknownKeyIsSkipped) {
  const std::string text = R"({"start_minimized":true,"other":1e400})";
  config_path();
  write_text(file(), text);
  AppConfig minimized;
  minimized.start_minimized = true;
  EXPECT_EQ(load_config(), minimized);
  EXPECT_EQ(read_text(file()), text);
}

// The byte 0xFF never occurs in UTF-8, so this file counts as unreadable text, not as a malformed
// document. Unlike those in the test above, it is overwritten with the defaults.
TEST_F(ConfigFileTest, UnreadableFilesAreReplacedByDefaults) {
  config_path();
  write_text(file(), "{\"global_hotkey\": \"\xFF\"}");
  EXPECT_EQ(load_config(), AppConfig{});
  EXPECT_EQ(read_text(file()), render_config(AppConfig{}));
}

TEST_F(ConfigFileTest, SaveThenLoadRoundTripsAndDropsUnknownKeys) {
  config_path();
  write_text(file(), R"({"window_width": 1100, "theme": "dark", "start_minimized": true})");
  AppConfig loaded = load_config();
  EXPECT_TRUE(loaded.start_minimized);
  loaded.window_x = 12;
  ASSERT_TRUE(save_config(loaded).ok());
  EXPECT_EQ(read_text(file()), render_config(loaded));
  // Saving renders only the known fields, so "theme" is gone after the first save.
  EXPECT_EQ(read_text(file()).find("theme"), std::string::npos);
  EXPECT_EQ(load_config(), loaded);
}

// The mode comes from the old file, not from the umask: a file its user made private stays 0600.
// The listing shows that no temporary remains.
TEST_F(ConfigFileTest, SaveKeepsTheModeOfAnExistingFile) {
  config_path();
  write_text(file(), "{}");
  fs::permissions(file(), fs::perms(0600));
  ASSERT_TRUE(save_config(AppConfig{}).ok());
  EXPECT_EQ(fs::status(file()).permissions() & fs::perms::all, fs::perms(0600));
  EXPECT_EQ(dir_entries(), std::vector<std::string>{"config.json"});
}

// The result is the existing permission bits with 0600 added: 0077 becomes 0677, and 04000 becomes
// 04600 with its set-user-ID bit kept.
TEST(ReplacementMode, KeepsTheModeWithTheOwnersReadAndWrite) {
  const struct {
    mode_t existing, replacement;
  } cases[] = {
      {0000, 0600},   {0400, 0600},    {0200, 0600}, {0100, 0700}, {0444, 0644},
      {0077, 0677},   {0600, 0600},    {0640, 0640}, {0755, 0755}, {02750, 02750},
      {04000, 04600}, {0100644, 0644},  // the file type bits of st_mode are not mode bits
  };
  for (const auto& c : cases) {
    EXPECT_EQ(replacement_mode(c.existing), c.replacement) << std::oct << c.existing;
  }
}

// A file its owner may not read loads as the defaults, which replace it; the
// replacement is readable and writable by that owner, so the next start
// reads it. Run as the file's owner without root, who reads any file.
TEST_F(ConfigFileTest, UnreadableFileIsReplacedByOneItsOwnerCanRead) {
  config_path();
  // Replacing a file needs write permission on its directory, so the unprivileged user gets it
  // here. Otherwise the save would fail whatever the file's mode.
  fs::permissions(dir(), fs::perms(0777));
  for (const mode_t mode : {mode_t{0000}, mode_t{0200}, mode_t{0044}}) {
    write_text(file(), R"({"start_minimized": true})");
    if (geteuid() == 0) {
      ASSERT_EQ(::chown(file().c_str(), 65534, 65534), 0);
    }
    // The mode is set last, because without root a file of mode 0000 could not be opened for
    // writing the text.
    ASSERT_EQ(::chmod(file().c_str(), mode), 0);
    const fs::path path = file();
    // Each number marks the step that went wrong, and it comes back as the status checked below.
    // The first step confirms that the file really is unreadable, without which the rest would
    // prove nothing.
    const int status = testing::run_unprivileged([&] {
      if (::access(path.c_str(), R_OK) == 0) return 1;  // not the fault being shown
      if (load_config() != AppConfig{}) return 2;
      if (::access(path.c_str(), R_OK | W_OK) != 0) return 3;
      AppConfig minimized;
      minimized.start_minimized = true;
      if (!save_config(minimized).ok() || load_config() != minimized) return 4;
      return 0;
    });
    EXPECT_EQ(status, 0) << std::oct << mode;
    struct stat saved {};
    ASSERT_EQ(::stat(file().c_str(), &saved), 0);
    // The old bits survive beside the owner's new ones: 0044 becomes 0644.
    EXPECT_EQ(saved.st_mode & 07777, mode | 0600) << std::oct << mode;
  }
  fs::permissions(dir(), fs::perms(0755));
}

// Run as root on another user's settings (sudo with that user's HOME), a
// save leaves the file that user's, with its mode, readable by them.
TEST_F(ConfigFileTest, SaveAsRootKeepsTheOwnerAndModeOfTheFile) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
  config_path();
  struct Case {
    uid_t uid;
    gid_t gid;
    mode_t mode;
  };
  // The rows change user and group separately, so keeping just one of them would fail. The last
  // row adds the set-group-ID bit.
  for (const Case& c : {Case{65534, 65534, 0640}, Case{65534, 0, 0604}, Case{0, 65534, 0660},
                        Case{65534, 65534, 02750}}) {
    write_text(file(), "{}");
    ASSERT_EQ(::chown(file().c_str(), c.uid, c.gid), 0);
    // The mode must follow the owner: on Linux, chown clears the set-group-ID bit of a
    // group-executable file, which would undo 02750. A save that restored them in the other order
    // would lose the bit the same way.
    ASSERT_EQ(::chmod(file().c_str(), c.mode), 0);
    ASSERT_TRUE(save_config(AppConfig{}).ok());
    struct stat saved {};
    ASSERT_EQ(::stat(file().c_str(), &saved), 0);
    EXPECT_EQ(saved.st_uid, c.uid) << std::oct << c.mode;
    EXPECT_EQ(saved.st_gid, c.gid) << std::oct << c.mode;
    EXPECT_EQ(saved.st_mode & 07777, c.mode) << std::oct << c.mode;
    EXPECT_EQ(read_text(file()), render_config(AppConfig{}));
  }
  // Its user can still read it.
  const fs::path path = file();
  EXPECT_EQ(testing::run_unprivileged([&] { return ::access(path.c_str(), R_OK) == 0 ? 0 : 1; }),
            0);
}

// An owner the saving user may not give is not a failure: the file becomes
// theirs, with the old mode.
TEST_F(ConfigFileTest, SaveByAnotherUserKeepsTheModeAndTakesTheFile) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to set up a file the saving user does not own";
  config_path();
  // Renaming over a file depends on the directory's permissions, not on the file's owner, so this
  // lets the other user replace root's file.
  fs::permissions(dir(), fs::perms(0777));
  write_text(file(), "{}");
  ASSERT_EQ(::chmod(file().c_str(), 0646), 0);  // root's, writable by the saving user
  const int status =
      testing::run_unprivileged([] { return save_config(AppConfig{}).ok() ? 0 : 1; });
  fs::permissions(dir(), fs::perms(0755));
  EXPECT_EQ(status, 0);
  struct stat saved {};
  ASSERT_EQ(::stat(file().c_str(), &saved), 0);
  // The file was root's, so a different owner shows that it was replaced, not written in place.
  EXPECT_NE(saved.st_uid, 0u);
  EXPECT_EQ(saved.st_mode & 07777, 0646u);
  EXPECT_EQ(read_text(file()), render_config(AppConfig{}));
}

TEST_F(ConfigFileTest, SaveThroughASymlinkReplacesItsTargetAndKeepsTheLink) {
  config_path();
  const fs::path real = home_.path() / "dotfiles" / "velvane.json";
  fs::create_directories(real.parent_path());
  write_text(real, "{}");
  // A relative link resolves from the directory holding it, so this leads from velvane-linux up to
  // home_ and into dotfiles.
  fs::create_symlink("../dotfiles/velvane.json", file());

  AppConfig config;
  config.compact_mode = true;
  ASSERT_TRUE(save_config(config).ok());
  // Renaming onto the link itself would have turned it into a regular file and left the real one
  // stale.
  EXPECT_TRUE(fs::is_symlink(file()));
  EXPECT_EQ(read_text(real), render_config(config));
  EXPECT_EQ(load_config(), config);
}

TEST_F(ConfigFileTest, FailedSaveLeavesTheOldFileAndNoTemporary) {
  config_path();
  // A directory where the file should be: the rename over it fails.
  fs::create_directory(file());
  // The entry keeps the directory from being empty, and its survival shows that the failed save
  // did not clear the obstacle away.
  write_text(file() / "keep", "x");
  auto saved = save_config(AppConfig{});
  ASSERT_FALSE(saved.ok());
  EXPECT_FALSE(saved.error().message.empty());
  EXPECT_EQ(read_text(file() / "keep"), "x");
  EXPECT_EQ(dir_entries(), std::vector<std::string>{"config.json"});
}

// A temporary goes only if its name is "config.json.tmp-" followed by nothing but digits and it is
// old enough. Two minutes counts as stale; a file written just now may belong to a running save.
TEST_F(ConfigFileTest, SaveRemovesOnlyStaleTemporaries) {
  config_path();
  write_aged("config.json.tmp-123", 120);
  write_aged("config.json.tmp-456", 0);  // another instance's save in progress
  for (const char* unrelated : {"notes.txt", "config.json.tmp-", "config.json.tmp-12x",
                                "config.json.tmp-1.bak", "other.json.tmp-5"}) {
    write_aged(unrelated, 120);
  }
  // A directory bearing a temporary's name must stay, and must not make the save fail.
  fs::create_directory(dir() / "config.json.tmp-789");
  ASSERT_TRUE(save_config(AppConfig{}).ok());
  EXPECT_EQ(dir_entries(),
            (std::vector<std::string>{"config.json", "config.json.tmp-", "config.json.tmp-1.bak",
                                      "config.json.tmp-12x", "config.json.tmp-456",
                                      "config.json.tmp-789", "notes.txt", "other.json.tmp-5"}));
}

TEST_F(ConfigFileTest, StaleTemporaryThatCannotBeRemovedChangesNothingElse) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to own a file the saving user cannot remove";
  config_path();
  // In a sticky directory only a file's owner may remove it.
  fs::permissions(dir(), fs::perms(01777));
  write_aged("config.json.tmp-123", 120);
  const int status =
      testing::run_unprivileged([] { return save_config(AppConfig{}).ok() ? 0 : 1; });
  fs::permissions(dir(), fs::perms(0755));
  // Cleaning up is a side task: the save reports success although the old temporary stays.
  EXPECT_EQ(status, 0);
  EXPECT_EQ(read_text(file()), render_config(AppConfig{}));
  EXPECT_EQ(dir_entries(), (std::vector<std::string>{"config.json", "config.json.tmp-123"}));
}

TEST_F(ConfigFileTest, ReadOnlyDirectoryReturnsAnErrorAndKeepsTheFile) {
  config_path();
  write_text(file(), "{\"compact_mode\": true}");
  // Without write permission on the directory no temporary can be created there, so the save has
  // to fail before it touches config.json.
  fs::permissions(dir(), fs::perms(0555));
  const int status = testing::run_unprivileged([] {
    auto saved = save_config(AppConfig{});
    if (saved.ok()) return 1;
    return saved.error().message.find("Permission denied") == std::string::npos ? 2 : 0;
  });
  fs::permissions(dir(), fs::perms(0755));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(read_text(file()), "{\"compact_mode\": true}");
  EXPECT_EQ(dir_entries(), std::vector<std::string>{"config.json"});
}

}  // namespace
}  // namespace velvane
