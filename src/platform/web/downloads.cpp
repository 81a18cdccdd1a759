#include "platform/web/downloads.h"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/session/url_opener.h"
#include "policy/download_names.h"

namespace velvane::platform {

namespace {

constexpr std::string_view kPartSuffix = ".part";
// The engine writes an HTTP download to "<destination>.wkdownload" first
// and replaces whatever has that name.
constexpr std::string_view kEngineSuffix = ".wkdownload";

std::string in_directory(const std::string& directory, const std::string& name) {
  GCharPtr path(g_build_filename(directory.c_str(), name.c_str(), nullptr));
  return path.get();
}

bool exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

Error error_from_errno(const std::string& what) {
  return Error{what + ": " + std::strerror(errno)};
}

// Claims `name` for a download: free when neither it nor the engine's
// temporary names exist, and its ".part" could be created exclusively.
Result<bool> claim_part(const std::string& directory, const std::string& name) {
  const std::string final_path = in_directory(directory, name);
  const std::string part = final_path + std::string(kPartSuffix);
  if (exists(final_path) || exists(part + std::string(kEngineSuffix))) return false;
  const int fd = open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    if (errno == EEXIST) return false;
    return error_from_errno(name);
  }
  close(fd);
  return true;
}

// Gives the complete ".part" file the name `name`, never replacing a file.
Result<bool> move_into(const std::string& part, const std::string& directory,
                       const std::string& name) {
  const std::string target = in_directory(directory, name);
  if (renameat2(AT_FDCWD, part.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  if (errno == EEXIST) return false;
  if (errno != EINVAL && errno != ENOSYS) return error_from_errno(name);
  // File systems without RENAME_NOREPLACE: a hard link fails on an existing
  // name just as well.
  if (link(part.c_str(), target.c_str()) == 0) {
    unlink(part.c_str());
    return true;
  }
  if (errno == EEXIST) return false;
  if (errno != EPERM && errno != EOPNOTSUPP) return error_from_errno(name);
  // Neither (FAT and the like): look, then move.
  if (exists(target)) return false;
  if (rename(part.c_str(), target.c_str()) != 0) return error_from_errno(name);
  return true;
}

// What a download leaves behind under its temporary name: its own file and
// the engine's partial file beside it.
void remove_leftovers(const std::string& part) {
  g_unlink(part.c_str());
  g_unlink((part + std::string(kEngineSuffix)).c_str());
}

}  // namespace

std::string download_directory() {
  const char* configured = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (configured && *configured) return configured;
  return in_directory(g_get_home_dir(), "Downloads");
}

bool is_download_handover(const GError* error) {
  return g_error_matches(error, WEBKIT_POLICY_ERROR,
                         WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
}

struct Downloads::Active {
  Downloads* owner = nullptr;
  GObjectPtr<WebKitDownload> download;
  std::string directory;
  std::string base;  // the safe form of the suggested name
  std::string name;  // the name claimed, then the final one
  std::string part;  // empty until claimed, and once gone
  std::string failure;
  std::vector<SignalConnection> connections;
};

Downloads::Downloads(WebKitWebContext* context, DesktopNotifier& notifier)
    : notifier_(notifier),
      started_(connect_signal(context, "download-started", G_CALLBACK(on_started), this)) {}

Downloads::~Downloads() {
  started_.disconnect();
  for (auto& [download, active] : active_) {
    active->connections.clear();
    webkit_download_cancel(download);
    if (!active->part.empty()) remove_leftovers(active->part);
  }
}

void Downloads::on_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  auto* self = static_cast<Downloads*>(data);
  auto active = std::make_unique<Active>();
  active->owner = self;
  active->download = GObjectPtr<WebKitDownload>::retain(download);
  Active* raw = active.get();
  active->connections.push_back(
      connect_signal(download, "decide-destination", G_CALLBACK(on_decide_destination), raw));
  active->connections.push_back(connect_signal(download, "failed", G_CALLBACK(on_failed), raw));
  active->connections.push_back(connect_signal(download, "finished", G_CALLBACK(on_finished), raw));
  self->active_[download] = std::move(active);
}

gboolean Downloads::on_decide_destination(WebKitDownload* download, gchar* suggested,
                                          gpointer data) {
  auto& active = *static_cast<Active*>(data);
  active.directory = download_directory();
  active.base = safe_file_name(suggested ? suggested : "");
  if (g_mkdir_with_parents(active.directory.c_str(), 0755) != 0) {
    active.failure = error_from_errno(active.directory).message;
    webkit_download_cancel(download);
    return TRUE;
  }
  // Room for the temporary names after the claimed one.
  const std::size_t room = kMaxFileNameBytes - kPartSuffix.size() - kEngineSuffix.size();
  auto claimed = claim_free_name(active.base, room, [&](const std::string& candidate) {
    return claim_part(active.directory, candidate);
  });
  if (!claimed) {
    active.failure = claimed.error().message;
    webkit_download_cancel(download);
    return TRUE;
  }
  active.name = *claimed;
  active.part = in_directory(active.directory, active.name) + std::string(kPartSuffix);
  // The ".part" is this download's own empty reservation.
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, active.part.c_str());
  return TRUE;
}

void Downloads::on_failed(WebKitDownload*, GError* error, gpointer data) {
  auto& active = *static_cast<Active*>(data);
  if (active.failure.empty()) active.failure = error && error->message ? error->message : "failed";
}

void Downloads::on_finished(WebKitDownload* download, gpointer data) {
  auto& active = *static_cast<Active*>(data);
  // The engine reports a body the server broke off as finished; shorter
  // than its announced length, it is a failure.
  WebKitURIResponse* response = webkit_download_get_response(download);
  const guint64 announced = response ? webkit_uri_response_get_content_length(response) : 0;
  if (active.failure.empty() && announced > 0 &&
      webkit_download_get_received_data_length(download) < announced) {
    active.failure = "the server ended the transfer early";
  }
  active.owner->done(active);  // "finished" follows "failed" too
}

void Downloads::done(Active& active) {
  if (active.failure.empty() && !active.part.empty()) {
    const std::string part = active.part;
    auto moved = [&](const std::string& name) { return move_into(part, active.directory, name); };
    // The name claimed, unless a file took it meanwhile; then the next free one.
    auto placed = move_into(part, active.directory, active.name);
    Result<std::string> name = !placed   ? Result<std::string>(placed.error())
                               : *placed ? Result<std::string>(active.name)
                                         : claim_free_name(active.base, kMaxFileNameBytes, moved);
    if (name) {
      active.part.clear();
      active.name = *name;
    } else {
      active.failure = name.error().message;
    }
  }
  if (!active.part.empty()) remove_leftovers(active.part);

  if (active.failure.empty()) {
    GCharPtr folder(g_filename_to_uri(active.directory.c_str(), nullptr, nullptr));
    const std::string folder_uri = folder ? folder.get() : "";
    notifier_.show(
        {"Download finished", active.name}, [folder_uri] { (void)open_url(folder_uri); }, nullptr);
  } else {
    const std::string& name = active.name.empty() ? active.base : active.name;
    const std::string what = name.empty() ? active.failure : name + ": " + active.failure;
    notifier_.show({"Download failed", what}, nullptr, nullptr);
  }
  active_.erase(active.download.get());
}

}  // namespace velvane::platform
