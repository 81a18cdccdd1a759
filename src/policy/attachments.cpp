/*
 * Picks what a paste should read from the clipboard, turns the text of file lists into local
 * paths, and words the refusal of a file. Both list parsers split their text into trimmed lines
 * and pass the candidates through one file: address check, which drops what it does not accept
 * without reporting it. Everything works on its arguments alone: no file is touched and no state
 * is kept.
 */
#include "policy/attachments.h"

#include <algorithm>

namespace velvane::policy {

namespace {

bool has(const std::vector<std::string>& targets, std::string_view target) {
  return std::find(targets.begin(), targets.end(), target) != targets.end();
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> percent_decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Two digits must follow: in "a%2" the sign is at 1, and 1 + 2 reaches the size 3, so the
    // whole text is refused.
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hex_value(text[i + 1]);
    const int low = hex_value(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    // "%2F" gives 2 * 16 + 15 = 47, a slash.
    const char c = static_cast<char>(high * 16 + low);
    // A NUL would cut the path short for C calls that take it.
    if (c == '\0') return std::nullopt;
    out += c;
    i += 2;
  }
  return out;
}

std::string_view trimmed(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
    line.remove_suffix(1);
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  return line;
}

// The lines are views into `text`, which must outlive them. A final newline adds no empty line:
// "a\n" gives one.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    lines.push_back(trimmed(text.substr(0, end)));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// `prefix` must be in lower case, since only `text` is folded, and only its ASCII letters.
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const char a = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    if (a != prefix[i]) return false;
  }
  return true;
}

}  // namespace

// The order of these tests decides, not that of `targets`; only among other images does the first
// one offered win.
ClipboardChoice choose_clipboard_target(const std::vector<std::string>& targets) {
  if (has(targets, kCopiedFilesTarget)) {
    return {ClipboardTake::CopiedFiles, std::string(kCopiedFilesTarget)};
  }
  if (has(targets, kUriListTarget)) return {ClipboardTake::UriList, std::string(kUriListTarget)};
  if (has(targets, kPngTarget)) return {ClipboardTake::Png, std::string(kPngTarget)};
  for (const std::string& target : targets) {
    if (target.starts_with("image/") && target.size() > 6) {
      return {ClipboardTake::OtherImage, target};
    }
  }
  return {};
}

std::optional<std::string> local_path_from_file_uri(std::string_view uri) {
  if (!starts_with_ignoring_case(uri, "file:")) return std::nullopt;
  std::string_view rest = uri.substr(5);
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && host != "localhost") return std::nullopt;
    rest.remove_prefix(slash);
  }
  if (!rest.starts_with('/')) return std::nullopt;
  // Tested before decoding: a bare # starts a fragment, while %23 belongs to the file's name.
  if (rest.find_first_of("?#") != std::string_view::npos) return std::nullopt;
  auto path = percent_decoded(rest);
  if (!path || path->size() < 2) return std::nullopt;  // "/" is no file
  return path;
}

std::vector<std::string> local_paths_from_uri_list(std::string_view text) {
  std::vector<std::string> paths;
  for (std::string_view line : lines_of(text)) {
    if (line.empty() || line.front() == '#') continue;
    if (auto path = local_path_from_file_uri(line)) paths.push_back(std::move(*path));
  }
  return paths;
}

std::vector<std::string> local_paths_from_copied_files(std::string_view text) {
  const auto lines = lines_of(text);
  if (lines.empty() || (lines.front() != "copy" && lines.front() != "cut")) return {};
  std::vector<std::string> paths;
  // Starts past the verb; "copy" and "cut" give the same paths.
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (auto path = local_path_from_file_uri(lines[i])) paths.push_back(std::move(*path));
  }
  return paths;
}

// Trailing slashes go first, so "/a/b/" gives "b"; "/" alone gives an empty name.
std::string base_name(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::optional<std::string> attachment_refusal(const FileFacts& facts) {
  // Comes first because the other facts may still hold their defaults when the file could not be
  // looked at.
  if (!facts.readable) return "cannot be read: " + facts.problem;
  if (facts.folder) return std::string("a folder");
  // A file of exactly the limit passes.
  if (facts.size > kMaxAttachmentBytes) return std::string("larger than 512 MiB");
  return std::nullopt;
}

std::string not_attached_line(Gesture gesture, std::string_view path, std::string_view reason) {
  return std::string(gesture == Gesture::Paste ? "[paste]" : "[drop]") +
         " not attached: " + base_name(path) + ": " + std::string(reason) + "\n";
}

}  // namespace velvane::policy
