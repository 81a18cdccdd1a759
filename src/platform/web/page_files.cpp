/*
 * Carries pasted or dropped files into the page through calls to a script in a separate script
 * world. Each send() starts a Transfer that owns itself and works through its attachments in
 * order: begin, then for each accepted one file, its chunks and fileDone or fileFailed, and at
 * last finish. The next step starts only when the page has answered true to the one before, so at
 * most one piece is under way per transfer. The transfers share the cancellable of their
 * PageFiles, whose destruction stops them all.
 */
#include "platform/web/page_files.h"

#include <gio/gio.h>

#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>

namespace velvane::platform {

namespace {

using nlohmann::json;

// The size of the pieces read and handed over: small enough that neither
// the window nor the page stalls on one (a 100 MiB file measured: the
// window's loop waits at most ~10 ms, the page's frames ~25 ms; 3 MiB
// pieces doubled both).
constexpr gsize kPieceBytes = 1024 * 1024;

// Has to name everything on_info() reads, as GIO fills in only the attributes asked for.
constexpr const char* kFileAttributes = G_FILE_ATTRIBUTE_STANDARD_TYPE
    "," G_FILE_ATTRIBUTE_STANDARD_SIZE "," G_FILE_ATTRIBUTE_TIME_MODIFIED;

// Why a file could not be read, in a few words: GIO's own messages repeat
// the whole path.
std::string problem_of(const GError* error) {
  // Error codes have a meaning only within their domain, so the domain is checked before the code.
  // The caller must pass a real error, never null.
  if (error->domain == G_IO_ERROR) {
    switch (error->code) {
      case G_IO_ERROR_NOT_FOUND:
        return "no such file";
      case G_IO_ERROR_PERMISSION_DENIED:
        return "permission denied";
      default:
        break;
    }
  }
  return error->message;
}

// One paste's or drop's files on their way to the page, one step at a time;
// it deletes itself when done, stopped or cancelled.
class Transfer {
 public:
  // Holds its own references to the view and the cancellable, because a pending step can outlive
  // the PageFiles that started it.
  Transfer(WebKitWebView* view, GCancellable* cancellable, policy::Gesture gesture, long id,
           std::vector<Attachment> attachments, std::function<void()> elsewhere)
      : view_(GObjectPtr<WebKitWebView>::retain(view)),
        cancellable_(GObjectPtr<GCancellable>::retain(cancellable)),
        gesture_(gesture),
        id_(id),
        attachments_(std::move(attachments)),
        refused_(std::move(elsewhere)) {}

  // Once the page accepts the start, `refused_` is dropped, so a document that goes away later
  // ends the transfer without running that callback.
  void start() {
    call("begin(" + std::to_string(id_) + ", " +
             (gesture_ == policy::Gesture::Paste ? "'paste'" : "'drop'") + ")",
         [this] {
           refused_ = nullptr;
           next_attachment();
         });
  }

 private:
  // Valid only after next_attachment() has raised `next_` to at least 1; with `next_` at 1 this is
  // attachment 0.
  Attachment& current() { return attachments_[next_ - 1]; }

  // Runs a call of the page's script; `then` follows once it answered true.
  // A document that is gone (false, or no answer) ends the transfer.
  void call(const std::string& call, std::function<void()> then) {
    // There is one slot for the continuation, so a second call must not be made before the first
    // has been answered.
    then_ = std::move(then);
    const std::string script = "window.__quorvelFiles && __quorvelFiles." + call;
    webkit_web_view_evaluate_javascript(
        view_.get(), script.c_str(), static_cast<gssize>(script.size()), kFilesWorld, nullptr,
        cancellable_.get(),
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* self = static_cast<Transfer*>(data);
          GError* error = nullptr;
          auto value = GObjectPtr<JSCValue>::adopt(
              webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error));
          GErrorPtr owned(error);
          // Without the script the expression yields undefined, which is no boolean and so ends
          // the transfer like false does. A thrown error or a cancelled call gives no value at
          // all, and then `refused_` is not run either.
          if (!value || !jsc_value_is_boolean(value.get()) || !jsc_value_to_boolean(value.get())) {
            // Refused at the start by a live document: the focus is in a frame.
            if (value && self->refused_) self->refused_();
            delete self;
            return;
          }
          // Moved out of the member first, because the continuation may store a new `then_`
          // through another call() or delete the whole transfer while it is still running.
          auto then = std::move(self->then_);
          then();
        },
        this);
  }

  void not_attached(const std::string& reason) {
    std::fputs(policy::not_attached_line(gesture_, current().path, reason).c_str(), stderr);
  }

  void next_attachment() {
    if (next_ == attachments_.size()) {
      // The transfer is deleted exactly once: here if the page answers true, otherwise by call()
      // itself.
      call("finish(" + std::to_string(id_) + ")", [this] { delete this; });
      return;
    }
    // Raised before the work begins, so a skipped or failed attachment is never tried twice. With
    // two attachments `next_` goes 0, 1, 2, and the following call sends finish.
    ++next_;
    Attachment& attachment = current();
    if (attachment.bytes) {
      // Bytes held in memory have no file time, so the current time stands in, turned from
      // microseconds into milliseconds.
      announce(g_get_real_time() / 1000, [this] { send_held_bytes(); });
      return;
    }
    file_ = GObjectPtr<GFile>::adopt(g_file_new_for_path(attachment.path.c_str()));
    g_file_query_info_async(
        file_.get(), kFileAttributes, G_FILE_QUERY_INFO_NONE, G_PRIORITY_DEFAULT,
        cancellable_.get(),
        [](GObject* source, GAsyncResult* result, gpointer data) {
          static_cast<Transfer*>(data)->on_info(G_FILE(source), result);
        },
        this);
  }

  void on_info(GFile* file, GAsyncResult* result) {
    GError* error = nullptr;
    auto info = GObjectPtr<GFileInfo>::adopt(g_file_query_info_finish(file, result, &error));
    GErrorPtr owned(error);
    // cancelled() may have deleted this object, so nothing of it may be touched after it returns
    // true.
    if (cancelled(error)) return;
    policy::FileFacts facts;
    if (!info) {
      facts.readable = false;
      facts.problem = problem_of(error);
    } else {
      facts.folder = g_file_info_get_file_type(info.get()) == G_FILE_TYPE_DIRECTORY;
      facts.size = static_cast<std::uint64_t>(g_file_info_get_size(info.get()));
      // GIO gives whole seconds and the page gets milliseconds: 1700000000 becomes 1700000000000.
      // Kept in a member until the file is open and announced.
      modified_ms_ = static_cast<std::int64_t>(g_file_info_get_attribute_uint64(
                         info.get(), G_FILE_ATTRIBUTE_TIME_MODIFIED)) *
                     1000;
    }
    // A refused file has not been announced yet, so the page needs no word of it and the transfer
    // moves straight on.
    if (auto refusal = policy::attachment_refusal(facts)) {
      not_attached(*refusal);
      next_attachment();
      return;
    }
    g_file_read_async(
        file, G_PRIORITY_DEFAULT, cancellable_.get(),
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* self = static_cast<Transfer*>(data);
          GError* error = nullptr;
          GFileInputStream* stream = g_file_read_finish(G_FILE(source), result, &error);
          GErrorPtr owned(error);
          if (self->cancelled(error)) return;
          if (!stream) {
            self->not_attached("cannot be read: " + problem_of(error));
            self->next_attachment();
            return;
          }
          self->stream_ = GObjectPtr<GInputStream>::adopt(G_INPUT_STREAM(stream));
          // Announced only once the file is open, so one that cannot be opened never appears in
          // the page.
          self->announce(self->modified_ms_, [self] { self->read_piece(); });
        },
        this);
  }

  // Tells the page a file begins: its base name, type and time.
  void announce(std::int64_t modified_ms, std::function<void()> then) {
    Attachment& attachment = current();
    // Drops arrive with an empty name and type. Filling them in the same way as for the drag's
    // list makes the file match the entry shown during the drag.
    if (attachment.name.empty()) attachment.name = policy::base_name(attachment.path);
    if (attachment.type.empty()) attachment.type = PageFiles::type_for_name(attachment.name);
    // dump() writes each string as a quoted and escaped literal, so a quotation mark in a file
    // name does not end the argument early.
    call("file(" + std::to_string(id_) + ", " + json(attachment.name).dump() + ", " +
             json(attachment.type).dump() + ", " + std::to_string(modified_ms) + ")",
         std::move(then));
  }

  void send_held_bytes() {
    gsize size = 0;
    const auto* data = static_cast<const guchar*>(g_bytes_get_data(current().bytes.get(), &size));
    // Reached after the last piece, and at once for empty data. The offset is reset for the next
    // held attachment, and the bytes are released before the page confirms.
    if (offset_ >= size) {
      offset_ = 0;
      current().bytes.reset();
      call("fileDone(" + std::to_string(id_) + ")", [this] { next_attachment(); });
      return;
    }
    const gsize piece = std::min(kPieceBytes, size - offset_);
    // The continuation runs from a later turn of the main loop, after the offset below has moved
    // on. With 2.5 MiB the pieces are 1, 1 and 0.5 MiB, and the fourth round sends fileDone.
    send_piece(data + offset_, piece, [this] { send_held_bytes(); });
    offset_ += piece;
  }

  void read_piece() {
    g_input_stream_read_bytes_async(
        stream_.get(), kPieceBytes, G_PRIORITY_DEFAULT, cancellable_.get(),
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* self = static_cast<Transfer*>(data);
          GError* error = nullptr;
          BytesPtr bytes(g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error));
          GErrorPtr owned(error);
          if (self->cancelled(error)) return;
          if (!bytes) {
            self->stream_.reset();
            self->not_attached("cannot be read: " + problem_of(error));
            // The page already knows this file and may hold pieces of it, so it has to be told of
            // the failure, unlike with the refusals before announce().
            self->call("fileFailed(" + std::to_string(self->id_) + ")",
                       [self] { self->next_attachment(); });
            return;
          }
          gsize size = 0;
          const auto* piece = static_cast<const guchar*>(g_bytes_get_data(bytes.get(), &size));
          // An empty read without an error is the end of the stream. A shorter piece than asked
          // for is not, so reading goes on after it.
          if (size == 0) {
            self->stream_.reset();
            self->call("fileDone(" + std::to_string(self->id_) + ")",
                       [self] { self->next_attachment(); });
            return;
          }
          self->send_piece(piece, size, [self] { self->read_piece(); });
        },
        this);
  }

  void send_piece(const guchar* data, gsize size, std::function<void()> then) {
    // Encoding copies the data before returning, so the caller's buffer need not outlive this
    // call. Base64 has neither quotes nor backslashes and fits between single quotes as it is; a
    // full piece of 1048576 bytes becomes 1398104 characters.
    GCharPtr text(g_base64_encode(data, size));
    call("chunk(" + std::to_string(id_) + ", '" + text.get() + "')", std::move(then));
  }

  // After a cancelled step nothing goes on: the view or its window is gone.
  bool cancelled(GError* error) {
    if (!error || !g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return false;
    // The caller must return at once when this gives true. The error it passed is owned by a local
    // of the caller, not by the transfer, and is still freed properly.
    delete this;
    return true;
  }

  GObjectPtr<WebKitWebView> view_;
  GObjectPtr<GCancellable> cancellable_;
  policy::Gesture gesture_;
  long id_;
  std::vector<Attachment> attachments_;
  std::size_t next_ = 0;  // the attachment after the current one
  GObjectPtr<GFile> file_;
  GObjectPtr<GInputStream> stream_;
  std::int64_t modified_ms_ = 0;
  gsize offset_ = 0;
  std::function<void()> then_;
  std::function<void()> refused_;  // until the page took the start
};

}  // namespace

PageFiles::PageFiles(WebKitWebView* view)
    : view_(view), cancellable_(GObjectPtr<GCancellable>::adopt(g_cancellable_new())) {}

// Pending steps then end with a cancelled error or without a value, and each transfer deletes
// itself in its own callback.
PageFiles::~PageFiles() { g_cancellable_cancel(cancellable_.get()); }

// Returns before anything has reached the page. Several transfers can overlap, and the id in each
// call tells the page which one it belongs to.
void PageFiles::send(policy::Gesture gesture, long id, std::vector<Attachment> attachments,
                     std::function<void()> elsewhere) {
  (new Transfer(view_, cancellable_.get(), gesture, id, std::move(attachments),
                std::move(elsewhere)))
      ->start();
}

void PageFiles::drag_started(long id, const std::vector<DraggedEntry>& entries) {
  json list = json::array();
  // Pairs that begin with a string make a JSON object, so each entry becomes {"name": "a.txt",
  // "type": "text/plain"}.
  for (const auto& entry : entries) list.push_back({{"name", entry.name}, {"type", entry.type}});
  const std::string script = "window.__quorvelFiles && __quorvelFiles.dragStarted(" +
                             std::to_string(id) + ", " + list.dump() + ")";
  // No callback and no cancellable: the answer is not needed, and a document without the script
  // ignores the call.
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                      kFilesWorld, nullptr, nullptr, nullptr, nullptr);
}

void PageFiles::drag_ended(long id) {
  const std::string script =
      "window.__quorvelFiles && __quorvelFiles.dragEnded(" + std::to_string(id) + ")";
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                      kFilesWorld, nullptr, nullptr, nullptr, nullptr);
}

std::string PageFiles::type_for_name(const std::string& name) {
  gboolean uncertain = FALSE;
  // Guesses from the name alone, without reading the file, so it can be used while a drag is still
  // over the view. An uncertain or merely generic result is returned as an empty type.
  GCharPtr content_type(g_content_type_guess(name.c_str(), nullptr, 0, &uncertain));
  if (!content_type || uncertain) return "";
  GCharPtr mime(g_content_type_get_mime_type(content_type.get()));
  if (!mime || std::string(mime.get()) == "application/octet-stream") return "";
  return mime.get();
}

}  // namespace velvane::platform
