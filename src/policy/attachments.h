#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velvane::policy {

// The largest file the service takes as an attachment: 512 MiB.
inline constexpr std::uint64_t kMaxAttachmentBytes = 512ull * 1024 * 1024;

// The clipboard targets that say what a paste should hand the page.
inline constexpr std::string_view kCopiedFilesTarget = "x-special/gnome-copied-files";
inline constexpr std::string_view kUriListTarget = "text/uri-list";
inline constexpr std::string_view kPngTarget = "image/png";

// What a paste takes from the clipboard, given the targets its owner offers.
enum class ClipboardTake {
  Engine,     // nothing for the program: the engine pastes text and markup itself
  CopiedFiles,  // files copied in a file manager (x-special/gnome-copied-files)
  UriList,    // a text/uri-list that may name local files
  Png,        // image/png, handed over byte for byte
  OtherImage, // another image type, converted to PNG
};

struct ClipboardChoice {
  ClipboardTake take = ClipboardTake::Engine;
  std::string target;  // the target to read; empty for Engine
};

// Files first (a file manager's own list, then a URI list), then a PNG as
// offered, then any other image/* target; otherwise the engine's paste.
ClipboardChoice choose_clipboard_target(const std::vector<std::string>& targets);

// The local paths among the file: addresses of a text/uri-list (lines, "#"
// comments, CR LF or LF). Other schemes, other hosts and malformed
// addresses are left out.
std::vector<std::string> local_paths_from_uri_list(std::string_view text);

// The same for x-special/gnome-copied-files: a first line "copy" or "cut",
// then one address a line. Anything else gives no paths.
std::vector<std::string> local_paths_from_copied_files(std::string_view text);

// The local path a file: address names ("file:///a%20b", "file://localhost/a"),
// or nothing.
std::optional<std::string> local_path_from_file_uri(std::string_view uri);

// The last component of `path`: what a page may learn of a local file.
std::string base_name(std::string_view path);

// What the program learned of a file before handing it over.
struct FileFacts {
  bool readable = true;     // false: `problem` says why it could not be looked at
  std::string problem;
  bool folder = false;
  std::uint64_t size = 0;
};

// Why the file is not handed over, or nothing when it is.
std::optional<std::string> attachment_refusal(const FileFacts& facts);

// The gesture that brought files to the page, as its diagnostics name it.
enum class Gesture { Paste, Drop };

// The one line on standard error for a file not handed over, newline included:
// "[paste] not attached: <base name>: <reason>\n".
std::string not_attached_line(Gesture gesture, std::string_view path, std::string_view reason);

}  // namespace velvane::policy
