/*
 * Routes a paste either to the page as files or to the engine. learn_targets() asks for the
 * clipboard's targets ahead of time, at construction and at each owner change; paste() uses that
 * choice, or asks afresh if the answer is still out, then fetches the chosen target and sends
 * paths or a PNG through files_. Clipboard requests and image conversion are asynchronous, so
 * their state carries a weak reference to alive_, and an answer that arrives after this object is
 * gone does nothing.
 */
#include "platform/web/clipboard_paste.h"

#include <cstdio>
#include <string>
#include <vector>

#include "platform/web/browser_keys.h"
#include "policy/browser_keys.h"

namespace velvane::platform {

namespace {

// What a clipboard answer needs: the paste still there, and what was asked.
struct Answer {
  // Expires with the ClipboardPaste, whose alive_ is the owning side.
  std::weak_ptr<ClipboardPaste*> paste;
  unsigned offer = 0;
  policy::ClipboardChoice choice;
};

// A count of zero or less, as when the owner gives no answer, yields an empty list without reading
// `atoms`.
std::vector<std::string> target_names(GdkAtom* atoms, gint count) {
  std::vector<std::string> names;
  for (gint i = 0; i < count; ++i) {
    GCharPtr name(gdk_atom_name(atoms[i]));
    if (name) names.emplace_back(name.get());
  }
  return names;
}

// An image of another type as PNG, on a worker thread.
struct Conversion {
  std::weak_ptr<ClipboardPaste*> paste;
  BytesPtr image;
  std::string type;
  BytesPtr png;
  std::string problem;
};

// Runs on the worker thread and so keeps to the image, type and result fields, leaving `paste`
// alone. It fills in either png or problem.
void convert_to_png(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* work = static_cast<Conversion*>(data);
  GError* error = nullptr;
  auto loader = GObjectPtr<GdkPixbufLoader>::adopt(
      gdk_pixbuf_loader_new_with_mime_type(work->type.c_str(), &error));
  gsize size = 0;
  const auto* bytes = static_cast<const guchar*>(g_bytes_get_data(work->image.get(), &size));
  GdkPixbuf* pixbuf = nullptr;
  if (loader && gdk_pixbuf_loader_write(loader.get(), bytes, size, &error) &&
      gdk_pixbuf_loader_close(loader.get(), &error)) {
    // The loader owns the pixbuf, so it is not released here and stays valid for the save below
    // while `loader` lives.
    pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  } else if (loader) {
    // A loader has to be closed before it is released. Passing null keeps the first error, which
    // is the one reported below.
    gdk_pixbuf_loader_close(loader.get(), nullptr);
  }
  gchar* png = nullptr;
  gsize png_size = 0;
  if (pixbuf && gdk_pixbuf_save_to_buffer(pixbuf, &png, &png_size, "png", &error, nullptr)) {
    work->png = BytesPtr(g_bytes_new_take(png, png_size));
  } else {
    // Without an error there was simply no pixbuf to be had from the data, hence the fixed text.
    work->problem = error ? error->message : "not an image";
  }
  if (error) g_error_free(error);
  // TRUE means the work ran, not that it succeeded; the callback tells the two apart by whether
  // png is set.
  g_task_return_boolean(task, TRUE);
}

}  // namespace

struct ClipboardPaste::Guard {
  // The raw pointer is used after the lock is released, so callers must run on the thread that
  // destroys the ClipboardPaste.
  static ClipboardPaste* get(const std::weak_ptr<ClipboardPaste*>& weak) {
    auto strong = weak.lock();
    return strong ? *strong : nullptr;
  }
};

ClipboardPaste::ClipboardPaste(GtkWindow* window, WebKitWebView* view, PageFiles& files)
    : view_(view),
      files_(files),
      clipboard_(gtk_widget_get_clipboard(GTK_WIDGET(window), GDK_SELECTION_CLIPBOARD)),
      alive_(std::make_shared<ClipboardPaste*>(this)),
      key_(connect_signal(window, "key-press-event", G_CALLBACK(on_key), this)),
      owner_change_(connect_signal(clipboard_, "owner-change", G_CALLBACK(on_owner_change), this)) {
  // "owner-change" tells of later changes only, so what the clipboard already holds has to be
  // asked for here.
  learn_targets();
}

ClipboardPaste::~ClipboardPaste() = default;

bool ClipboardPaste::offers_files() const {
  // An unknown offer counts as files: paste() can still fall back to the engine, but a key already
  // let through cannot be called back.
  return !known_ || choice_.take != policy::ClipboardTake::Engine;
}

void ClipboardPaste::on_owner_change(GtkClipboard*, GdkEvent*, gpointer data) {
  static_cast<ClipboardPaste*>(data)->learn_targets();
}

// Asks the clipboard's owner what it offers, so that a paste key can be
// decided on at once when it comes.
void ClipboardPaste::learn_targets() {
  known_ = false;
  ++offer_;
  gtk_clipboard_request_targets(
      clipboard_,
      [](GtkClipboard*, GdkAtom* atoms, gint count, gpointer data) {
        std::unique_ptr<Answer> answer(static_cast<Answer*>(data));
        ClipboardPaste* self = Guard::get(answer->paste);
        // Drops answers to an outdated offer. If the owner changes twice quickly, requests 4 and 5
        // are both out; the answer to 4 finds offer_ at 5 and leaves known_ false until the answer
        // to 5 comes.
        if (!self || self->offer_ != answer->offer) return;
        self->choice_ = policy::choose_clipboard_target(target_names(atoms, count));
        self->known_ = true;
      },
      new Answer{alive_, offer_, {}});
}

gboolean ClipboardPaste::on_key(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* self = static_cast<ClipboardPaste*>(data);
  // The window sees keys meant for its other widgets too; unless the web view has the focus, the
  // paste belongs to one of those.
  if (!policy::is_paste_key(key_chord(event)) || !gtk_widget_has_focus(GTK_WIDGET(self->view_))) return FALSE;
  if (!self->offers_files()) return FALSE;  // the engine's paste, keys and all
  self->paste();
  return TRUE;
}

void ClipboardPaste::paste() {
  if (known_) {
    paste_choice(choice_);
    return;
  }
  // The offer is not known yet: ask for it now and decide on its answer.
  gtk_clipboard_request_targets(
      clipboard_,
      [](GtkClipboard*, GdkAtom* atoms, gint count, gpointer data) {
        std::unique_ptr<Answer> answer(static_cast<Answer*>(data));
        ClipboardPaste* self = Guard::get(answer->paste);
        // Acts on this answer without storing it; known_ and choice_ are left to learn_targets().
        if (self) self->paste_choice(policy::choose_clipboard_target(target_names(atoms, count)));
      },
      new Answer{alive_, offer_, {}});
}

void ClipboardPaste::paste_choice(const policy::ClipboardChoice& choice) {
  if (choice.take == policy::ClipboardTake::Engine) {
    engine_paste();
    return;
  }
  // The choice travels along in the Answer, because choice_ may describe a newer offer by the time
  // the contents arrive.
  gtk_clipboard_request_contents(
      clipboard_, gdk_atom_intern(choice.target.c_str(), FALSE),
      [](GtkClipboard*, GtkSelectionData* data, gpointer pending) {
        std::unique_ptr<Answer> answer(static_cast<Answer*>(pending));
        ClipboardPaste* self = Guard::get(answer->paste);
        if (self) self->take_contents(answer->choice, data);
      },
      new Answer{alive_, offer_, choice});
}

void ClipboardPaste::take_contents(const policy::ClipboardChoice& choice, GtkSelectionData* data) {
  // GTK marks a failed retrieval with a negative length; missing data is treated the same way.
  const gint length = data ? gtk_selection_data_get_length(data) : -1;
  if (length < 0) {
    engine_paste();  // the owner changed its offer meanwhile
    return;
  }
  const auto* bytes = gtk_selection_data_get_data(data);
  const std::string_view text(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
  using policy::ClipboardTake;
  if (choice.take == ClipboardTake::CopiedFiles || choice.take == ClipboardTake::UriList) {
    const auto paths = choice.take == ClipboardTake::CopiedFiles
                           ? policy::local_paths_from_copied_files(text)
                           : policy::local_paths_from_uri_list(text);
    if (paths.empty()) {
      engine_paste();  // addresses of no local file: text for the engine
      return;
    }
    std::vector<Attachment> attachments;
    // A file is described by its path alone, with no bytes, name or type; the image attachments
    // below are the reverse, with an empty path.
    for (const auto& path : paths) attachments.push_back(Attachment{path, nullptr, "", ""});
    files_.send(policy::Gesture::Paste, files_.next_id(), std::move(attachments),
                engine_paste_later());
    return;
  }
  // Copies the bytes, since the selection data is GTK's and does not outlast this callback, while
  // the image may be needed later.
  BytesPtr image(g_bytes_new(bytes, static_cast<gsize>(length)));
  if (choice.take == ClipboardTake::Png) {
    std::vector<Attachment> attachments;
    attachments.push_back(Attachment{"", std::move(image), "image.png", "image/png"});
    files_.send(policy::Gesture::Paste, files_.next_id(), std::move(attachments),
                engine_paste_later());
    return;
  }
  // Another image type: converted off the UI thread. The paste goes to the
  // element focused when it is ready, as the user sees it.
  auto* work = new Conversion{alive_, std::move(image), choice.target, nullptr, ""};
  auto task = GObjectPtr<GTask>::adopt(g_task_new(
      nullptr, nullptr,
      [](GObject*, GAsyncResult* result, gpointer) {
        // GTask calls this back in the main context the task was created under, not on the worker,
        // so the object may be used again here.
        auto* done = static_cast<Conversion*>(g_task_get_task_data(G_TASK(result)));
        ClipboardPaste* self = Guard::get(done->paste);
        if (!self) return;
        if (!done->png) {
          // A failed conversion ends with this line on stderr; the engine's paste is not tried.
          std::fputs(policy::not_attached_line(policy::Gesture::Paste, "image.png",
                                               "cannot be read: " + done->problem)
                         .c_str(),
                     stderr);
          return;
        }
        std::vector<Attachment> attachments;
        attachments.push_back(Attachment{"", std::move(done->png), "image.png", "image/png"});
        self->files_.send(policy::Gesture::Paste, self->files_.next_id(), std::move(attachments),
                          self->engine_paste_later());
      },
      nullptr));
  // Hands the Conversion to the task, which deletes it when the task itself goes. This must come
  // before the start, as the worker receives this data.
  g_task_set_task_data(task.get(), work, [](gpointer p) { delete static_cast<Conversion*>(p); });
  // The running thread holds its own reference to the task, so `task` may drop its one on return.
  g_task_run_in_thread(task.get(), convert_to_png);
}

// The engine's paste, for a focus in a frame, if this is still there then.
std::function<void()> ClipboardPaste::engine_paste_later() {
  // Holds a weak reference instead of `this`, so the function can be kept and called after the
  // object is gone.
  return [paste = std::weak_ptr<ClipboardPaste*>(alive_)] {
    if (ClipboardPaste* self = Guard::get(paste)) self->engine_paste();
  };
}

void ClipboardPaste::engine_paste() {
  // An editing command, not a replayed key press, so it does not come back through on_key().
  webkit_web_view_execute_editing_command(view_, WEBKIT_EDITING_COMMAND_PASTE);
}

}  // namespace velvane::platform
