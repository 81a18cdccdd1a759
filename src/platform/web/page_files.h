#pragma once

#include <glib.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/glib/gobject_ptr.h"
#include "policy/attachments.h"

namespace velvane::platform {

// The isolated world where the attach-files script takes pasted and
// dropped files.
inline constexpr const char* kFilesWorld = "quorvel-files";

using BytesPtr = FreeingPtr<GBytes, g_bytes_unref>;

// A file for the page: one on disk, or bytes the program holds (a pasted
// image) with the name and type the page sees.
struct Attachment {
  std::string path;
  BytesPtr bytes;
  std::string name;
  std::string type;
};

// A drag's file as the page sees it before the drop.
struct DraggedEntry {
  std::string name;
  std::string type;
};

// Hands files to the top document of one web view: reads each off the UI
// thread in pieces (GIO's asynchronous calls) and passes the pieces to the
// attach-files script, which builds the page's `File`s and dispatches its
// event. A file on disk that is a folder, larger than the service takes or
// unreadable is left out with one line on standard error. Everything still
// on its way stops when this object goes, and when the document changes.
class PageFiles {
 public:
  explicit PageFiles(WebKitWebView* view);
  ~PageFiles();
  PageFiles(const PageFiles&) = delete;
  PageFiles& operator=(const PageFiles&) = delete;

  // A fresh id for a transfer, or for a drag and the drop that ends it.
  long next_id() { return ++last_id_; }

  // A paste goes to the element focused when this is called; a drop to
  // where the engine's drop of the drag `id` came down. When the focus is
  // in a frame, which the script does not reach, the paste is not the
  // page's: nothing is read and `elsewhere` runs instead.
  void send(policy::Gesture gesture, long id, std::vector<Attachment> attachments,
            std::function<void()> elsewhere = {});

  void drag_started(long id, const std::vector<DraggedEntry>& entries);
  void drag_ended(long id);

  // The type a browser gives a file of this name: from its extension,
  // empty when unknown.
  static std::string type_for_name(const std::string& name);

 private:
  WebKitWebView* view_;  // outlives this object
  GObjectPtr<GCancellable> cancellable_;
  long last_id_ = 0;
};

}  // namespace velvane::platform
