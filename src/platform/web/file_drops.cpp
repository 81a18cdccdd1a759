#include "platform/web/file_drops.h"

#include "policy/attachments.h"

namespace velvane::platform {

FileDrops::FileDrops(WebKitWebView* view, PageFiles& files) : files_(files) {
  // Before the engine's own handlers, which run last.
  connections_.push_back(
      connect_signal(view, "drag-data-received", G_CALLBACK(on_data_received), this));
  connections_.push_back(connect_signal(view, "drag-drop", G_CALLBACK(on_drop), this));
  connections_.push_back(connect_signal(view, "drag-leave", G_CALLBACK(on_leave), this));
}

FileDrops::~FileDrops() {
  connections_.clear();
  if (leave_idle_) g_source_remove(leave_idle_);
}

// The engine asks for each of a drag's targets when it comes over the view;
// its URI list says which local files it carries.
void FileDrops::on_data_received(GtkWidget*, GdkDragContext* context, gint, gint,
                                 GtkSelectionData* data, guint, guint, gpointer p) {
  auto* self = static_cast<FileDrops*>(p);
  if (context == self->context_ || !data || gtk_selection_data_get_length(data) < 0) return;
  GCharPtr target(gdk_atom_name(gtk_selection_data_get_target(data)));
  if (!target || std::string_view(target.get()) != policy::kUriListTarget) return;
  const auto* bytes = gtk_selection_data_get_data(data);
  auto paths = policy::local_paths_from_uri_list(
      std::string_view(reinterpret_cast<const char*>(bytes),
                       static_cast<std::size_t>(gtk_selection_data_get_length(data))));
  if (paths.empty()) return;
  if (self->leave_idle_) {  // the drag before left, and this one came at once
    g_source_remove(self->leave_idle_);
    self->leave_idle_ = 0;
    self->files_.drag_ended(self->id_);
  }
  self->forget();
  self->context_ = context;
  self->paths_ = std::move(paths);
  self->id_ = self->files_.next_id();
  std::vector<DraggedEntry> entries;
  for (const auto& path : self->paths_) {
    std::string name = policy::base_name(path);
    std::string type = PageFiles::type_for_name(name);
    entries.push_back({std::move(name), std::move(type)});
  }
  self->files_.drag_started(self->id_, entries);
}

gboolean FileDrops::on_drop(GtkWidget*, GdkDragContext* context, gint, gint, guint, gpointer p) {
  auto* self = static_cast<FileDrops*>(p);
  if (context == self->context_ && !self->dropped_) {
    self->dropped_ = true;
    std::vector<Attachment> attachments;
    for (const auto& path : self->paths_) attachments.push_back(Attachment{path, nullptr, "", ""});
    self->files_.send(policy::Gesture::Drop, self->id_, std::move(attachments));
  }
  return FALSE;  // the engine goes on with the drop, which the page's script holds
}

// GTK sends a leave before every drop: whether the drag really left is
// known once the drop would have come.
void FileDrops::on_leave(GtkWidget*, GdkDragContext* context, guint, gpointer p) {
  auto* self = static_cast<FileDrops*>(p);
  if (context != self->context_ || self->leave_idle_) return;
  self->leave_idle_ = g_idle_add(
      [](gpointer p) -> gboolean {
        auto* self = static_cast<FileDrops*>(p);
        self->leave_idle_ = 0;
        // After a drop too: the page's script keeps the drag for the drop
        // until its files are in.
        self->files_.drag_ended(self->id_);
        self->forget();
        return G_SOURCE_REMOVE;
      },
      self);
}

void FileDrops::forget() {
  context_ = nullptr;
  paths_.clear();
  dropped_ = false;
}

}  // namespace velvane::platform
