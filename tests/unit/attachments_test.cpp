/*
 * Pins down what a paste or drop hands over and what it refuses. Clipboard targets, file addresses
 * and file facts go in as plain values, and a choice, a list of paths or a line of text comes
 * back, so no clipboard, window or real file is needed. The path readers build on one another's
 * rules: a lone address must be acceptable before a list can yield its path. Refusal reasons then
 * become part of the line shown for the gesture.
 */
#include "policy/attachments.h"

#include <gtest/gtest.h>

namespace velvane::policy {
namespace {

using Paths = std::vector<std::string>;

// A fixed preference settles the choice, not the order offered: a URI list beats a PNG named
// before it. The subtype must exist and the slash must follow "image", so "image/" and
// "imagex/png" fall to the engine with an empty target.
TEST(Attachments, ChoosesWhatAPasteTakes) {
  struct Case {
    std::vector<std::string> targets;
    ClipboardTake take;
    std::string target;
  };
  const Case cases[] = {
      // A file manager's copy: its own list wins over the URI list and text.
      {{"TARGETS", "x-special/gnome-copied-files", "text/uri-list", "UTF8_STRING"},
       ClipboardTake::CopiedFiles, "x-special/gnome-copied-files"},
      {{"text/plain", "text/uri-list"}, ClipboardTake::UriList, "text/uri-list"},
      // Files before a picture of them.
      {{"image/png", "text/uri-list"}, ClipboardTake::UriList, "text/uri-list"},
      // A PNG as offered, even when other image types come first.
      {{"image/bmp", "image/jpeg", "image/png"}, ClipboardTake::Png, "image/png"},
      {{"TARGETS", "image/bmp", "image/x-icon"}, ClipboardTake::OtherImage, "image/bmp"},
      // A browser's copied image: the picture, not its markup.
      {{"text/html", "image/png"}, ClipboardTake::Png, "image/png"},
      // Text and markup are the engine's.
      {{"UTF8_STRING", "text/plain", "text/html", "STRING"}, ClipboardTake::Engine, ""},
      {{"image/"}, ClipboardTake::Engine, ""},
      {{"imagex/png"}, ClipboardTake::Engine, ""},
      {{}, ClipboardTake::Engine, ""},
  };
  for (const Case& c : cases) {
    const ClipboardChoice choice = choose_clipboard_target(c.targets);
    EXPECT_EQ(choice.take, c.take) << ::testing::PrintToString(c.targets);
    EXPECT_EQ(choice.target, c.target) << ::testing::PrintToString(c.targets);
  }
}

// The scheme matches in any case and the host must be empty or localhost. Escapes decode to bytes,
// so %C3%A9 becomes é, and %2e%2E stays "..", since the path is not normalised. A decoded NUL, a
// broken escape, a query or a bare root gives no path at all.
TEST(Attachments, LocalPathsOfFileAddresses) {
  struct Case {
    std::string uri;
    std::optional<std::string> path;
  };
  const Case cases[] = {
      {"file:///home/ann/a.png", "/home/ann/a.png"},
      {"file://localhost/tmp/x", "/tmp/x"},
      {"FILE:///tmp/x", "/tmp/x"},
      {"file:/tmp/x", "/tmp/x"},
      {"file:///tmp/two%20words%C3%A9.txt", "/tmp/two wordsé.txt"},
      {"file:///tmp/%2e%2E", "/tmp/.."},
      {"file://otherhost/tmp/x", std::nullopt},
      {"file://localhost", std::nullopt},
      {"file:///", std::nullopt},
      {"file:///tmp/a%00b", std::nullopt},
      {"file:///tmp/bad%zz", std::nullopt},
      {"file:///tmp/cut%2", std::nullopt},
      {"file:///tmp/x?query", std::nullopt},
      {"file:relative/x", std::nullopt},
      {"https://example.com/a.png", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(local_path_from_file_uri(c.uri), c.path) << c.uri;
}

// Both readers get the same text, so a row shows where they differ. The URI-list reader skips
// "copy" as a line that is no file address, while the copied-files reader needs "copy" or "cut"
// first.
TEST(Attachments, UriListsAndCopiedFiles) {
  struct Case {
    std::string text;
    Paths from_uri_list;
    Paths from_copied_files;
  };
  const Case cases[] = {
      {"file:///a\r\nfile:///b%20c\r\n", {"/a", "/b c"}, {}},
      {"# a comment\nhttps://x.org/y\nfile:///only\n\n", {"/only"}, {}},
      {"copy\nfile:///tmp/a.png\nfile:///tmp/b", {"/tmp/a.png", "/tmp/b"},
       {"/tmp/a.png", "/tmp/b"}},
      {"cut\r\nfile:///tmp/moved\r\n", {"/tmp/moved"}, {"/tmp/moved"}},
      // Without its action line it is no copied-files list.
      {"file:///tmp/a", {"/tmp/a"}, {}},
      {"paste\nfile:///tmp/a", {"/tmp/a"}, {}},
      {"", {}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(local_paths_from_uri_list(c.text), c.from_uri_list) << c.text;
    EXPECT_EQ(local_paths_from_copied_files(c.text), c.from_copied_files) << c.text;
  }
}

// The size limit is inclusive: exactly kMaxAttachmentBytes passes and one byte more is refused.
TEST(Attachments, WhatIsNotHandedOverAndItsLine) {
  struct Case {
    FileFacts facts;
    std::optional<std::string> refusal;
  };
  const Case cases[] = {
      {{true, "", false, 0}, std::nullopt},
      {{true, "", false, kMaxAttachmentBytes}, std::nullopt},
      {{true, "", false, kMaxAttachmentBytes + 1}, "larger than 512 MiB"},
      {{true, "", true, 4096}, "a folder"},
      {{false, "Permission denied", false, 0}, "cannot be read: Permission denied"},
  };
  for (const Case& c : cases) EXPECT_EQ(attachment_refusal(c.facts), c.refusal);

  EXPECT_EQ(not_attached_line(Gesture::Paste, "/home/ann/big.iso", "larger than 512 MiB"),
            "[paste] not attached: big.iso: larger than 512 MiB\n");
  // The trailing slash must not leave an empty name: the last non-empty component, Photos, is
  // shown.
  EXPECT_EQ(not_attached_line(Gesture::Drop, "/home/ann/Photos/", "a folder"),
            "[drop] not attached: Photos: a folder\n");
  EXPECT_EQ(base_name("plain"), "plain");
}

}  // namespace
}  // namespace velvane::policy
