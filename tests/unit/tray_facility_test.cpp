// The tray facility without a display: the libraries it tries, the private
// directory and the picture file it points the indicator at.

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "manifest/app_context.h"
#include "platform/session/appindicator_tray.h"
#include "platform/session/tray_picture_file.h"
#include "support/temp_dir.h"

namespace velvane::platform {
namespace {

namespace fs = std::filesystem;

TEST(AppIndicatorTray, TriesTheFourNamesInOrder) {
  EXPECT_EQ(appindicator_library_names(),
            (std::vector<std::string>{"libayatana-appindicator3.so.1", "libappindicator3.so.1",
                                      "libayatana-appindicator3.so", "libappindicator3.so"}));
}

TEST(AppIndicatorTray, NoLibraryIsAnErrorWithEveryLoadingError) {
  const std::vector<std::string> names = {"libvelvane-absent-a.so.1", "libvelvane-absent-b.so.1",
                                          "libvelvane-absent-c.so", "/nonexistent/libd.so"};
  // Making the tray reports nothing about the libraries; the failure shows once an indicator is
  // added.
  auto tray = make_appindicator_tray(TrayPictures{}, "icon", names);
  TrayIndicator indicator;
  indicator.id = "main-tray";
  Outcome added = tray->add_indicator(std::move(indicator));
  ASSERT_FALSE(added.ok());
  std::vector<std::string> lines;
  std::string text = added.error().message;
  // Splits at newlines and keeps the last line, which has none after it: for "a\nb" the second
  // search finds nothing, end becomes 3, "b" is stored, and start = 4 ends the loop. A newline at
  // the end of the message would add an empty line and break the count below.
  for (std::size_t start = 0, end; start <= text.size(); start = end + 1) {
    end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
  }
  // One heading and one line for each of the four names. This has to stop the test on failure, as
  // the lines are indexed below.
  ASSERT_EQ(lines.size(), 5u) << text;
  EXPECT_EQ(lines[0], "Failed to load ayatana-appindicator3 or appindicator3 dynamic library");
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_NE(lines[i + 1].find(names[i]), std::string::npos) << lines[i + 1];
  }
}

// The environment belongs to the whole process, so both variables are put back after each test for
// those that follow.
class PrivateDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* key : {"XDG_RUNTIME_DIR", "XDG_CACHE_HOME"}) {
      // Only variables that were set are stored; a key absent from the map tells TearDown to unset
      // the variable rather than set it to an empty string.
      if (const char* v = std::getenv(key)) saved_[key] = v;
    }
    // Keeps the fallback directory inside the temporary root, away from the user's real cache.
    setenv("XDG_CACHE_HOME", (root_.path() / "cache").c_str(), 1);
  }
  void TearDown() override {
    for (const char* key : {"XDG_RUNTIME_DIR", "XDG_CACHE_HOME"}) {
      if (saved_.contains(key)) {
        setenv(key, saved_[key].c_str(), 1);
      } else {
        unsetenv(key);
      }
    }
  }
  static unsigned mode(const fs::path& p) {
    // lstat describes a symlink itself and not its target, so a link handed back as the private
    // directory would not pass for a 0700 directory. Should the call fail, the zeroed struct
    // yields mode 0.
    struct stat st {};
    lstat(p.c_str(), &st);
    return st.st_mode & 07777;
  }
  testing::TempDir root_;
  std::map<std::string, std::string> saved_;
};

TEST_F(PrivateDirTest, RuntimeDirectoryOrAPrivateCacheDirectory) {
  const fs::path runtime = root_.path() / "run";
  const fs::path cache_dir = root_.path() / "cache" / "velvane-linux" / "tray";
  fs::create_directories(runtime);
  struct Case {
    const char* name;
    std::function<void()> prepare;
    fs::path want;
  };
  // The order matters, since each case starts from what the ones before it left: the second widens
  // the directory the first had made, and the third swaps that directory for a symlink while
  // XDG_RUNTIME_DIR still points at its parent.
  const Case cases[] = {
      {"runtime dir, made private", [&] { setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1); },
       runtime / "velvane-linux"},
      {"existing one narrowed to 0700", [&] { chmod((runtime / "velvane-linux").c_str(), 0755); },
       runtime / "velvane-linux"},
      {"a symlink in its place is not followed",
       [&] {
         // The directory has to go first, as a symlink cannot be created under a name that exists.
         fs::remove_all(runtime / "velvane-linux");
         fs::create_directories(root_.path() / "elsewhere");
         fs::create_directory_symlink(root_.path() / "elsewhere", runtime / "velvane-linux");
       },
       cache_dir},
      {"a relative runtime dir is ignored", [&] { setenv("XDG_RUNTIME_DIR", "run", 1); },
       cache_dir},
      {"unset", [&] { unsetenv("XDG_RUNTIME_DIR"); }, cache_dir},
  };
  for (const auto& c : cases) {
    c.prepare();
    auto dir = private_runtime_dir();
    ASSERT_TRUE(dir.ok()) << c.name << ": " << dir.error().message;
    EXPECT_EQ(*dir, c.want) << c.name;
    EXPECT_EQ(mode(*dir), 0700u) << c.name;
  }
  EXPECT_EQ(mode(root_.path() / "elsewhere"), mode(root_.path()));  // left alone
}

TEST_F(PrivateDirTest, TrayPicturesLieInTheIconThemeLayout) {
  auto context = build_app_context();
  ASSERT_TRUE(context.ok()) << context.error().message;
  const TrayPictures pictures{context->tray_picture, context->tray_picture_sizes};
  const fs::path dir = root_.path() / "tray";
  const fs::path top = dir / "velvane-linux-tray.png";
  fs::create_directory(dir);
  // Leaves a file with other bytes under the final name, so the first pass has to replace it and
  // the second finds its own result.
  testing::write_text(top, "left by another build");
  // A new file moved into place would normally bring another inode number, so an unchanged one
  // after the second pass shows that the file stayed.
  auto inode = [](const fs::path& p) {
    struct stat st {};
    lstat(p.c_str(), &st);
    return st.st_ino;
  };
  ino_t first = 0;
  for (int start = 0; start < 2; ++start) {
    auto written = write_tray_pictures(pictures, dir, "velvane-linux-tray");
    ASSERT_TRUE(written.ok()) << written.error().message;
    EXPECT_EQ(*written, top);
    EXPECT_EQ(testing::read_text(top), *context->tray_picture.bytes());
    // Another file's bytes are replaced; the same bytes are left in place.
    if (start == 0) first = inode(top);
  }
  EXPECT_EQ(inode(top), first);
  // The main picture lies at the top of the directory and is 512 pixels wide; each smaller one has
  // its own folder, for example hicolor/16x16/apps for 16.
  std::vector<std::pair<fs::path, int>> want = {{"velvane-linux-tray.png", 512}};
  for (int side : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const std::string size = std::to_string(side) + "x" + std::to_string(side);
    want.emplace_back(fs::path("hicolor") / size / "apps" / "velvane-linux-tray.png", side);
    // Each level is checked, because all three folders are made by the call under test and none
    // may be open to other users.
    for (const fs::path& folder :
         {dir / "hicolor", dir / "hicolor" / size, dir / "hicolor" / size / "apps"}) {
      EXPECT_EQ(mode(folder), 0700u) << folder;
    }
  }
  // Reading the files back through gdk-pixbuf proves that they are whole images, and that each
  // size went into the folder named after it.
  for (const auto& [file, side] : want) {
    GdkPixbuf* read = gdk_pixbuf_new_from_file((dir / file).c_str(), nullptr);
    ASSERT_NE(read, nullptr) << file;
    EXPECT_EQ(gdk_pixbuf_get_width(read), side) << file;
    EXPECT_EQ(gdk_pixbuf_get_height(read), side) << file;
    g_object_unref(read);
  }

  // Nothing to unpack, as the picture or as a size, is an error.
  const fs::path elsewhere = root_.path() / "elsewhere";
  fs::create_directory(elsewhere);
  // An empty picture fails on its own here, and below it fails as a size even though the main
  // picture is good.
  EXPECT_FALSE(write_tray_pictures({PackedPng(), {}}, elsewhere, "tray").ok());
  EXPECT_FALSE(write_tray_pictures({context->tray_picture, {PackedPng()}}, elsewhere, "tray").ok());
}

}  // namespace
}  // namespace velvane::platform
