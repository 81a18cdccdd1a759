// The program's web processes run in the engine's sandbox: a mount namespace
// of their own that does not hold the user's home, and a filtering proxy in
// place of the session bus. Where the engine's bubblewrap or dbus proxy
// cannot run, the program runs without the sandbox, says so in one line and
// loads its page all the same.

#include <gio/gio.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "e2e/program_fixture.h"
#include "support/http_server.h"
#include "support/temp_dir.h"

namespace velvane::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kServicePage =
    "<!doctype html><title>service</title><p>The service.</p>"
    "<script>addEventListener('load', () => fetch('/report/loaded'));</script>";
constexpr const char* kProbeName = "org.velvane.SandboxTest.Probe";
constexpr const char* kNotice = "[webview] web pages run without the sandbox: ";

std::string mount_namespace(pid_t pid) {
  std::error_code error;
  return fs::read_symlink("/proc/" + std::to_string(pid) + "/ns/mnt", error).string();
}

std::optional<std::string> environment_value(pid_t pid, const std::string& key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
  for (std::string entry; std::getline(in, entry, '\0');) {
    if (entry.starts_with(key + "=")) return entry.substr(key.size() + 1);
  }
  return std::nullopt;
}

// The socket path of a "unix:path=..." bus address.
std::string socket_path(const std::string& address) {
  constexpr std::string_view kPrefix = "unix:path=";
  if (!address.starts_with(kPrefix)) return {};
  return address.substr(kPrefix.size(), address.find(',') - kPrefix.size());
}

struct Connection {
  GDBusConnection* bus = nullptr;
  ~Connection() {
    if (bus) g_object_unref(bus);
  }
};

GDBusConnection* connect_to(const std::string& address, Connection& holder) {
  holder.bus = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  return holder.bus;
}

std::optional<bool> name_has_owner(GDBusConnection* bus, const char* name) {
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
      nullptr);
  if (!reply) return std::nullopt;
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned != FALSE;
}

class WebSandboxTest : public DesktopTest {
 protected:
  // The program on the test's bus, once its page has loaded; its web
  // processes are then running.
  std::unique_ptr<Process> start_loaded(std::vector<std::string> argv,
                                        std::map<std::string, std::string> extra_env) {
    auto program = start_on_bus(std::move(argv), std::move(extra_env));
    EXPECT_TRUE(wait_until([&] { return server_.seen("/report/loaded"); }, 60s))
        << program->stderr_text();
    EXPECT_TRUE(wait_until([&] { return !web_processes_of(program->pid()).empty(); }, 10s));
    return program;
  }

  HttpServer server_{[](const HttpRequest&) { return HttpServer::html(kServicePage); }};
};

TEST_F(WebSandboxTest, WebProcessesAreConfined) {
  const fs::path secret = home_.path() / "secret.txt";
  write_text(secret, "not for web pages");
  Connection test_side;
  ASSERT_NE(connect_to(bus_.address(), test_side), nullptr);
  GVariant* requested = g_dbus_connection_call_sync(
      test_side.bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "RequestName", g_variant_new("(su)", kProbeName, 4u), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  ASSERT_NE(requested, nullptr);
  g_variant_unref(requested);
  ASSERT_EQ(name_has_owner(test_side.bus, kProbeName), true);

  // A session's runtime directory, where the engine puts its proxy's socket;
  // without one it uses the cache directory, which it then mounts over it.
  const fs::path runtime = home_.path() / "run";
  fs::create_directory(runtime);
  fs::permissions(runtime, fs::perms(0700));
  auto program =
      start_loaded({VELVANE_AT_BINARY, server_.url("/")}, {{"XDG_RUNTIME_DIR", runtime.string()}});
  ASSERT_EQ(program->stderr_text().find(kNotice), std::string::npos)
      << "the sandbox cannot run here: " << program->stderr_text();
  const auto web = web_processes_of(program->pid());
  ASSERT_FALSE(web.empty());
  const std::string program_root = "/proc/" + std::to_string(program->pid()) + "/root";
  ASSERT_TRUE(fs::exists(program_root + secret.string()));

  for (pid_t pid : web) {
    SCOPED_TRACE("web process " + std::to_string(pid));
    const std::string root = "/proc/" + std::to_string(pid) + "/root";
    EXPECT_NE(mount_namespace(pid), "");
    EXPECT_NE(mount_namespace(pid), mount_namespace(program->pid()));
    // It sees the system's libraries, not the user's files.
    EXPECT_TRUE(fs::exists(root + "/usr/lib"));
    EXPECT_FALSE(fs::exists(root + secret.string()));

    // Its session bus is the engine's proxy, which hides the bus's names;
    // the bus itself is out of its reach.
    const auto address = environment_value(pid, "DBUS_SESSION_BUS_ADDRESS");
    ASSERT_TRUE(address.has_value());
    EXPECT_NE(*address, bus_.address());
    EXPECT_FALSE(fs::exists(root + socket_path(bus_.address())));
    const std::string inside = socket_path(*address);
    ASSERT_FALSE(inside.empty()) << *address;
    ASSERT_TRUE(fs::is_socket(root + inside)) << *address;
    Connection web_side;
    ASSERT_NE(connect_to("unix:path=" + root + inside, web_side), nullptr);
    EXPECT_EQ(name_has_owner(web_side.bus, kProbeName), false);
    EXPECT_EQ(name_has_owner(web_side.bus, "org.freedesktop.DBus"), true);
  }
  EXPECT_FALSE(group_processes_named(program->pid(), "xdg-dbus-proxy").empty());
  EXPECT_EQ(program->stderr_text(), "");
}

// A private directory under `parent` whose path is `length` characters long.
fs::path directory_of_length(const fs::path& parent, std::size_t length) {
  const std::size_t base = parent.string().size() + 1;
  const fs::path dir = parent / std::string(length - base, 'r');
  fs::create_directories(dir);
  fs::permissions(dir, fs::perms(0700));
  return dir;
}

// The engine makes its bus proxies' sockets in the runtime directory; the
// longest path a socket address holds is 107 bytes, 79 characters of
// directory for the longer of the two socket names. It makes the directory
// in the sandbox and binds paths below it.
TEST_F(WebSandboxTest, ARuntimeDirectoryTheSandboxCannotUseLeavesThePagesUnconfined) {
  const fs::path fits = directory_of_length(home_.path(), 79);
  const fs::path too_long = directory_of_length(home_.path(), 130);
  const fs::path file = home_.path() / "runtime-file";
  write_text(file, "not a directory");
  struct Case {
    fs::path runtime;
    std::string why;  // after the notice; empty: confined, nothing said
  };
  const Case cases[] = {
      {fits, ""},
      {too_long,
       "the runtime directory's path is too long for the engine's bus proxy: its socket would "
       "take 157 bytes, a socket address holds 107: " +
           too_long.string() + "/webkitgtk/bus-proxy-XXXXXX"},
      {file, "the runtime directory is not a directory: " + file.string()},
  };
  ASSERT_EQ(fits.string().size(), 79u);
  ASSERT_EQ(too_long.string().size(), 130u);
  for (const auto& c : cases) {
    SCOPED_TRACE("runtime directory " + c.runtime.string());
    const std::size_t loads = server_.count("/report/loaded");
    auto program = start_on_bus({VELVANE_AT_BINARY, server_.url("/")},
                                {{"XDG_RUNTIME_DIR", c.runtime.string()}});
    // The engine ends the program when a web process dies at its start.
    wait_until(
        [&] { return server_.count("/report/loaded") > loads || program->wait(0ms).has_value(); },
        60s);
    ASSERT_GT(server_.count("/report/loaded"), loads) << program->stderr_text();
    ASSERT_TRUE(wait_until([&] { return !web_processes_of(program->pid()).empty(); }, 10s));
    for (pid_t pid : web_processes_of(program->pid())) {
      EXPECT_EQ(mount_namespace(pid) != mount_namespace(program->pid()), c.why.empty());
    }
    EXPECT_FALSE(program->wait(0ms).has_value()) << "the program should keep running";
    // GLib's dconf client warns of a runtime directory it cannot use, sandbox or not.
    const std::string err = program->stderr_text();
    std::string ours;
    for (std::size_t at = 0; at < err.size();) {
      const std::size_t end = std::min(err.find('\n', at), err.size());
      const std::string line = err.substr(at, end - at);
      if (line.starts_with("[")) ours += line + "\n";
      at = end + 1;
    }
    EXPECT_EQ(ours, c.why.empty() ? "" : std::string(kNotice) + c.why + "\n") << err;
    if (c.why.empty()) {
      EXPECT_EQ(err, "");
    }
    program->terminate_group(5s);
  }
}

// The engine binds the paths these variables name as they are written: a
// relative one lands on the sandbox's own directories ("." over its root,
// "lib" over /lib), and no web process could start.
TEST_F(WebSandboxTest, RelativePathsTheEngineWouldBindLeaveThePagesUnconfined) {
  const fs::path work = home_.path() / "work";
  fs::create_directories(work / "lib");
  struct Case {
    const char* name;
    const char* value;
    const char* path;
  };
  const Case cases[] = {
      {"LD_LIBRARY_PATH", "/usr/local/lib:.", "."},
      {"GST_PLUGIN_PATH", "lib", "lib"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.value);
    auto env = desktop_env(home_.path());
    env["DBUS_SESSION_BUS_ADDRESS"] = bus_.address();
    env[c.name] = c.value;
    const std::size_t loads = server_.count("/report/loaded");
    Process program({.argv = {VELVANE_AT_BINARY, server_.url("/")},
                     .env = env,
                     .output_dir = home_.path(),
                     .working_dir = work});
    wait_until(
        [&] { return server_.count("/report/loaded") > loads || program.wait(0ms).has_value(); },
        60s);
    ASSERT_GT(server_.count("/report/loaded"), loads) << program.stderr_text();
    EXPECT_EQ(program.stderr_text(), std::string(kNotice) + c.name +
                                         " holds a relative path, which the sandbox cannot "
                                         "hold: " +
                                         c.path + "\n");
    program.terminate_group(5s);
  }
}

// The engine closes the network for a local X display, abstract sockets
// with it, and gives the web processes the display's socket in
// /tmp/.X11-unix: an X server that has none there (as one started with
// "-nolisten unix", or in a container of its own) cannot be reached.
TEST_F(WebSandboxTest, AnXServerWithoutASocketFileLeavesThePagesUnconfined) {
  TempDir server_dir;
  std::map<std::string, std::string> server_env;
  if (const char* path = std::getenv("PATH")) server_env["PATH"] = path;
  Process server({{"Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                   "-nolisten", "unix", "-ac"},
                  server_env,
                  server_dir.path()});
  std::string number;
  ASSERT_TRUE(wait_until(
      [&] {
        std::ifstream in(server_dir.path() / "stdout.txt");
        return std::getline(in, number) && !number.empty();
      },
      30s));
  ASSERT_FALSE(fs::exists("/tmp/.X11-unix/X" + number));

  auto program = start_on_bus({VELVANE_AT_BINARY, server_.url("/")}, {{"DISPLAY", ":" + number}});
  wait_until([&] { return server_.seen("/report/loaded") || program->wait(0ms).has_value(); }, 60s);
  ASSERT_TRUE(server_.seen("/report/loaded")) << program->stderr_text();
  ASSERT_TRUE(wait_until([&] { return !web_processes_of(program->pid()).empty(); }, 10s));
  for (pid_t pid : web_processes_of(program->pid())) {
    EXPECT_EQ(mount_namespace(pid), mount_namespace(program->pid()));
  }
  const std::string err = program->stderr_text();
  EXPECT_TRUE(err.starts_with(std::string(kNotice) +
                              "the X display's socket is not there: "
                              "/tmp/.X11-unix/X" +
                              number + "\n"))
      << err;
  program->terminate_group(5s);
}

// As over ssh: a bus address that leads nowhere, and nothing in the
// environment that quiets accessibility.
TEST_F(WebSandboxTest, WithoutASessionBusTheWebProcessesAddNothingToTheTrayLine) {
  const fs::path runtime = home_.path() / "run";
  fs::create_directory(runtime);
  fs::permissions(runtime, fs::perms(0700));
  auto env = desktop_env(home_.path());
  env.erase("NO_AT_BRIDGE");
  env.erase("WEBKIT_A11Y_BUS_ADDRESS");
  env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + (home_.path() / "no-bus").string();
  env["XDG_RUNTIME_DIR"] = runtime.string();
  auto program = std::make_unique<Process>(
      Process::Options{{VELVANE_AT_BINARY, server_.url("/")}, env, home_.path()});
  ASSERT_TRUE(wait_until([&] { return server_.seen("/report/loaded"); }, 60s))
      << program->stderr_text();
  ASSERT_TRUE(wait_until([&] { return !web_processes_of(program->pid()).empty(); }, 10s));
  for (pid_t pid : web_processes_of(program->pid())) {
    EXPECT_NE(mount_namespace(pid), mount_namespace(program->pid()));
  }
  // The warnings came as the page loaded; a little longer for any straggler.
  std::this_thread::sleep_for(2s);
  EXPECT_EQ(program->stderr_text(),
            "[tray] setup failed: no D-Bus session bus: Could not connect: No such file or "
            "directory\n");
}

// The program in a mount namespace of its own where `file` is mounted over
// `helper`, one of the engine's helpers or their directory.
std::vector<std::string> with_helper_replaced(const std::string& helper, const std::string& file,
                                              const std::string& address) {
  return {"unshare",
          "--mount",
          "--propagation",
          "private",
          "/bin/sh",
          "-c",
          "mount --bind \"$1\" \"$2\" && shift 2 && exec \"$@\"",
          "sh",
          file,
          helper,
          VELVANE_AT_BINARY,
          address};
}

TEST_F(WebSandboxTest, WithoutRunnableHelpersThePageLoadsUnconfinedAndOneLineSaysWhy) {
  if (geteuid() != 0) GTEST_SKIP() << "hiding the engine's helpers takes root";
  const fs::path no_namespaces = home_.path() / "bwrap-without-namespaces";
  write_text(no_namespaces,
             "#!/bin/sh\necho 'bwrap: No permissions to create a new namespace' >&2\nexit 1\n");
  fs::permissions(no_namespaces, fs::perms(0755));
  const fs::path empty = home_.path() / "empty";
  fs::create_directory(empty);
  struct Case {
    const char* helper;
    std::string file;  // mounted over the helper
    const char* why;   // in the line on standard error
  };
  const Case cases[] = {
      // Neither installed.
      {"/usr/bin", empty.string(), "/usr/bin/bwrap"},
      {"/usr/bin/bwrap", "/dev/null", "/usr/bin/bwrap"},
      {"/usr/bin/xdg-dbus-proxy", "/dev/null", "/usr/bin/xdg-dbus-proxy"},
      {"/usr/bin/bwrap", no_namespaces.string(), "bwrap: No permissions to create a new namespace"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.helper) + " as " + c.file);
    const std::size_t loads = server_.count("/report/loaded");
    auto program = start_on_bus(with_helper_replaced(c.helper, c.file, server_.url("/")));
    ASSERT_TRUE(wait_until([&] { return server_.count("/report/loaded") > loads; }, 60s))
        << program->stderr_text();
    ASSERT_TRUE(wait_until([&] { return !web_processes_of(program->pid()).empty(); }, 10s));
    for (pid_t pid : web_processes_of(program->pid())) {
      EXPECT_EQ(mount_namespace(pid), mount_namespace(program->pid()));
    }
    EXPECT_FALSE(program->wait(0ms).has_value()) << "the program should keep running";

    const std::string err = program->stderr_text();
    EXPECT_TRUE(err.starts_with(kNotice)) << err;
    EXPECT_NE(err.find(c.why), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_TRUE(err.ends_with("\n")) << err;
    program->terminate_group(5s);
  }
}

}  // namespace
}  // namespace velvane::testing
