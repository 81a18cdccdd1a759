#include "settings/xdg_environment.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace velvane {
namespace {

TEST(XdgEnvironment, RelativeDirectoriesCountAsUnset) {
  struct Case {
    const char* name;
    const char* value;
    std::optional<std::string> kept;
  };
  const Case cases[] = {
      {"XDG_CONFIG_HOME", "/home/u/cfg", "/home/u/cfg"},
      {"XDG_CONFIG_HOME", "rel/cfg", std::nullopt},
      {"XDG_CONFIG_HOME", "./cfg", std::nullopt},
      {"XDG_CONFIG_HOME", "~/cfg", std::nullopt},
      {"XDG_CONFIG_HOME", "", std::nullopt},
      {"XDG_DATA_HOME", "data", std::nullopt},
      {"XDG_CACHE_HOME", "cache", std::nullopt},
      {"XDG_STATE_HOME", "state", std::nullopt},
      {"XDG_RUNTIME_DIR", "run", std::nullopt},
      {"XDG_RUNTIME_DIR", "/run/user/0", "/run/user/0"},
      {"XDG_DATA_DIRS", "/usr/local/share:/usr/share", "/usr/local/share:/usr/share"},
      {"XDG_DATA_DIRS", "share:/usr/share::rel", "/usr/share"},
      {"XDG_DATA_DIRS", "rel:other", std::nullopt},
      {"XDG_DATA_DIRS", "", std::nullopt},
      {"XDG_CONFIG_DIRS", "/etc/xdg:etc", "/etc/xdg"},
      {"XDG_CONFIG_DIRS", ":/etc/xdg:", "/etc/xdg"},
      // Not a base-directory variable: left alone.
      {"XDG_SESSION_TYPE", "x11", "x11"},
      {"HOME", "rel", "rel"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(without_relative_dirs(c.name, c.value), c.kept) << c.name << "=" << c.value;
  }
}

TEST(XdgEnvironment, DropsThemFromTheProcessEnvironment) {
  setenv("XDG_CONFIG_HOME", "rel/cfg", 1);
  setenv("XDG_CACHE_HOME", "/abs/cache", 1);
  setenv("XDG_DATA_DIRS", "share:/usr/share", 1);
  setenv("XDG_CONFIG_DIRS", "etc", 1);
  unsetenv("XDG_STATE_HOME");
  drop_relative_xdg_dirs();
  EXPECT_EQ(std::getenv("XDG_CONFIG_HOME"), nullptr);
  EXPECT_STREQ(std::getenv("XDG_CACHE_HOME"), "/abs/cache");
  EXPECT_STREQ(std::getenv("XDG_DATA_DIRS"), "/usr/share");
  EXPECT_EQ(std::getenv("XDG_CONFIG_DIRS"), nullptr);
  EXPECT_EQ(std::getenv("XDG_STATE_HOME"), nullptr);
  for (const char* name : {"XDG_CACHE_HOME", "XDG_DATA_DIRS"}) unsetenv(name);
}

}  // namespace
}  // namespace velvane
