// Saves whose last steps fail: the final open or flush of the settings
// directory. Neither can be made to fail on a real file system here, so this
// executable stands in for the C library's open and fsync, passing every
// call through except the one a test arms.

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <string>

#include "settings/config_file.h"
#include "settings/config_text.h"
#include "support/temp_dir.h"

namespace {

// The call that fails next: an open of this directory, or an fsync of a
// descriptor opened on it.
std::string g_failing_directory;
int g_open_errno = 0;
int g_fsync_errno = 0;
int g_directory_fd = -1;

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
  using Open = int (*)(const char*, int, ...);
  static const auto real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "open"));
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  const bool watched =
      !g_failing_directory.empty() && (flags & O_DIRECTORY) && path == g_failing_directory;
  if (watched && g_open_errno != 0) {
    errno = g_open_errno;
    return -1;
  }
  const int fd = real(path, flags, mode);
  if (watched) g_directory_fd = fd;
  return fd;
}

extern "C" int fsync(int fd) {
  using Fsync = int (*)(int);
  static const auto real = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
  if (fd >= 0 && fd == g_directory_fd && g_fsync_errno != 0) {
    errno = g_fsync_errno;
    return -1;
  }
  return real(fd);
}

namespace velvane {
namespace {

namespace fs = std::filesystem;

class ConfigSaveFaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_CONFIG_HOME", home_.path().c_str(), 1);
    g_failing_directory = (home_.path() / "velvane-linux").string();
  }
  void TearDown() override {
    g_failing_directory.clear();
    g_open_errno = g_fsync_errno = 0;
    g_directory_fd = -1;
    unsetenv("XDG_CONFIG_HOME");
  }

  testing::TempDir home_;
};

TEST_F(ConfigSaveFaultTest, FailedDirectoryOpenOrFlushIsAFailedSave) {
  struct Case {
    int open_errno, fsync_errno;
    const char* words;
  };
  for (const Case& c :
       {Case{EMFILE, 0, "Too many open files"}, Case{0, EIO, "Input/output error"}}) {
    g_open_errno = c.open_errno;
    g_fsync_errno = c.fsync_errno;
    g_directory_fd = -1;
    auto saved = save_config(AppConfig{});
    ASSERT_FALSE(saved.ok()) << c.words;
    EXPECT_NE(saved.error().message.find(c.words), std::string::npos) << saved.error().message;
  }
  // The same save with nothing failing succeeds; the check is real.
  g_open_errno = g_fsync_errno = 0;
  EXPECT_TRUE(save_config(AppConfig{}).ok());
  EXPECT_GE(g_directory_fd, 0);
  EXPECT_EQ(testing::read_text(home_.path() / "velvane-linux" / "config.json"),
            render_config(AppConfig{}));
}

}  // namespace
}  // namespace velvane
