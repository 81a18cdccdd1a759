#include "settings/config_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string>
#include <system_error>

#include "settings/config_dir.h"
#include "settings/config_text.h"
#include "settings/stale_temporaries.h"

namespace velvane {

namespace fs = std::filesystem;

namespace {

Error os_error(const char* what) { return Error{std::string(what) + ": " + std::strerror(errno)}; }

// Owns a file descriptor; closes it on scope exit unless released.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

Result<std::string> read_file(const fs::path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return os_error("open");
  std::string text;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return os_error("read");
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  return text;
}

// Follows symbolic links to the file that a save must replace, so the link
// itself survives the rename.
fs::path resolve_links(fs::path path) {
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!fs::is_symlink(path, ec)) break;
    fs::path target = fs::read_symlink(path, ec);
    if (ec) break;
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  return path;
}

Outcome write_all(int fd, std::string_view contents) {
  while (!contents.empty()) {
    ssize_t n = ::write(fd, contents.data(), contents.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return os_error("write");
    contents.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// Creates a fresh file next to `target` with 0666 before the umask.
Result<std::pair<int, fs::path>> create_temporary(const fs::path& target) {
  std::random_device seed;
  std::mt19937_64 rng(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path tmp = target;
    tmp += std::string(kTemporaryInfix) + std::to_string(rng() % 1000000000);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return std::pair{fd, tmp};
    if (errno != EEXIST) return os_error("create temporary file");
  }
  return Error{"create temporary file: no free name"};
}

// The replacement takes the owner and mode of the file it replaces: a save
// run as root on another user's file must leave that user able to read it.
// The owner's read and write are added: an unreadable file was replaced by
// the defaults, and should not stay unreadable.
// An owner the process may not give stays its own (the group is still kept
// where it can be); that is no reason to fail the save.
Outcome keep_owner_and_mode(int fd, const fs::path& target) {
  struct stat existing {};
  if (::stat(target.c_str(), &existing) != 0 || !S_ISREG(existing.st_mode)) return {};
  // Before fchmod: a change of owner clears the set-id bits.
  if (::fchown(fd, existing.st_uid, existing.st_gid) != 0 &&
      ::fchown(fd, static_cast<uid_t>(-1), existing.st_gid) != 0) {
    // Neither owner nor group could be given: the file stays the process's.
  }
  if (::fchmod(fd, replacement_mode(existing.st_mode)) != 0) return os_error("keep file mode");
  return {};
}

Outcome fill_temporary(int fd, const fs::path& target, std::string_view contents) {
  if (auto kept = keep_owner_and_mode(fd, target); !kept) return kept;
  if (auto written = write_all(fd, contents); !written) return written;
  if (::fsync(fd) != 0) return os_error("flush");
  return {};
}

// Makes the rename durable. Until this succeeds a crash may bring back the
// old file, so a failure here is a failed save.
Outcome sync_directory(const fs::path& dir) {
  Fd fd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return os_error("open directory");
  if (::fsync(fd.get()) != 0) return os_error("flush directory");
  return {};
}

}  // namespace

fs::path config_path() {
  const fs::path dir = settings_dir(process_config_environment());
  std::error_code ignored;
  fs::create_directories(dir, ignored);  // default permissions are 0777 before the umask
  return dir / "config.json";
}

Outcome write_file_atomically(const fs::path& path, std::string_view contents) {
  const fs::path target = resolve_links(path);
  remove_stale_temporaries(target);
  auto created = create_temporary(target);
  if (!created) return created.error();
  auto [raw_fd, tmp] = *created;
  Fd fd(raw_fd);

  Outcome status = fill_temporary(fd.get(), target, contents);
  if (status && ::close(fd.release()) != 0) status = os_error("close");
  if (status && ::rename(tmp.c_str(), target.c_str()) != 0) status = os_error("rename");
  if (!status) {
    ::unlink(tmp.c_str());
    return status;
  }
  return sync_directory(target.parent_path());
}

Outcome save_config(const AppConfig& config) {
  return write_file_atomically(config_path(), render_config(config));
}

AppConfig load_config() {
  auto text = read_file(config_path());
  if (!text || !is_valid_utf8(*text)) {
    AppConfig defaults;
    (void)save_config(defaults);
    return defaults;
  }
  auto parsed = parse_config(*text);
  return parsed ? *parsed : AppConfig{};
}

}  // namespace velvane
