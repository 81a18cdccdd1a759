/*
 * Shows tray indicators through an appindicator library opened with dlopen, so the program needs
 * no link to it. Adding an indicator runs in a fixed order: load the library and collect its
 * function pointers, check the session bus, write the pictures, then build the Indicator. The
 * loaded library and the picture directory are kept for later indicators, while the bus is checked
 * again for each. An Indicator turns its description into a GTK menu and gives it to the library;
 * a click returns as a GTK signal and reaches the description's on_menu_event with the item's id.
 */
#include "platform/session/appindicator_tray.h"

#include <dlfcn.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <optional>

#include "platform/display_backend.h"
#include "platform/glib/gobject_ptr.h"
#include "platform/session/tray_picture_file.h"

namespace velvane::platform {

namespace {

// The few calls of the library's documented API that the tray makes.
struct AppIndicator;
// The library's header is not included, so its enum values are repeated here as plain ints and
// must stay equal to the library's own.
constexpr int kCategoryApplicationStatus = 0;  // APP_INDICATOR_CATEGORY_APPLICATION_STATUS
constexpr int kStatusActive = 1;               // APP_INDICATOR_STATUS_ACTIVE

// Function pointers filled in by load_appindicator. dlsym knows nothing of types, so each
// signature must match the C declaration by hand; a mismatch would compile and then fail at the
// call.
struct AppIndicatorApi {
  GType (*get_type)();
  AppIndicator* (*new_with_path)(const gchar* id, const gchar* icon_name, int category,
                                 const gchar* icon_theme_path);
  void (*set_status)(AppIndicator*, int status);
  void (*set_menu)(AppIndicator*, GtkMenu* menu);
  void (*set_title)(AppIndicator*, const gchar* title);
};

// One dlopen handle. The library registers GObject types, so it is opened
// with RTLD_NODELETE: closing the handle never unmaps it.
class LoadedLibrary {
 public:
  LoadedLibrary() = default;
  explicit LoadedLibrary(void* handle) : handle_(handle) {}
  // The source is left with null, so that only one object closes the handle.
  LoadedLibrary(LoadedLibrary&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  // After the swap the handle held before sits in `other` and is closed when that object is
  // destroyed.
  LoadedLibrary& operator=(LoadedLibrary&& other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
  }
  ~LoadedLibrary() {
    if (handle_) dlclose(handle_);
  }
  // Needs an open handle: glibc reads a null one as RTLD_DEFAULT and would search the libraries
  // already in the process.
  void* symbol(const char* name) const { return dlsym(handle_, name); }

 private:
  void* handle_ = nullptr;
};

// Looks up one symbol and keeps the first name that was not found in `missing`. A series of calls
// can thus run without checks in between and be judged once at the end.
template <class F>
bool resolve(const LoadedLibrary& library, const char* name, F& out, std::string& missing) {
  out = reinterpret_cast<F>(library.symbol(name));
  if (!out && missing.empty()) missing = name;
  return out != nullptr;
}

struct Loaded {
  LoadedLibrary library;
  AppIndicatorApi api;
};

// Takes the first library that opens and has all five symbols. Each rejected name adds one line to
// `failures`, so if the first is not installed and the second lacks a symbol, the error carries
// both reasons.
Result<Loaded> load_appindicator(const std::vector<std::string>& names) {
  std::string failures;
  for (const auto& name : names) {
    // RTLD_NOW makes unresolved function references fail here, where the next name can still be
    // tried, and not at a later call. RTLD_LOCAL keeps the symbols out of the lookup of libraries
    // loaded afterwards.
    void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
      // dlerror clears its message when read, so it is called once and the result kept.
      const char* why = dlerror();
      failures += "\n" + (why ? std::string(why) : name + ": cannot be loaded");
      continue;
    }
    LoadedLibrary library(handle);
    AppIndicatorApi api{};
    std::string missing;
    resolve(library, "app_indicator_get_type", api.get_type, missing);
    resolve(library, "app_indicator_new_with_path", api.new_with_path, missing);
    resolve(library, "app_indicator_set_status", api.set_status, missing);
    resolve(library, "app_indicator_set_menu", api.set_menu, missing);
    resolve(library, "app_indicator_set_title", api.set_title, missing);
    if (!missing.empty()) {
      failures += "\n" + name + ": undefined symbol: " + missing;
      continue;
    }
    return Loaded{std::move(library), api};
  }
  return Error{"Failed to load ayatana-appindicator3 or appindicator3 dynamic library" + failures};
}

// The library's class record (app-indicator.h, the same in both libraries) as
// far as the two functions a subclass may replace: the GtkStatusIcon it
// falls back to while no panel hosts indicators, and its removal.
struct AppIndicatorClassLayout {
  GObjectClass parent_class;
  // Placeholders that bring the next two members to their offsets: eight pointers, 64 bytes on a
  // 64-bit system. With another count the subclass would clear the wrong slots.
  void (*signals_and_reserved[8])();
  GtkStatusIcon* (*fallback)(AppIndicator*);
  void (*unfallback)(AppIndicator*, GtkStatusIcon*);
};

// A subclass without the fallback. A GtkStatusIcon needs an X11 tray; on a
// Wayland display it has no widget and floods standard error with
// criticals. The indicator still appears once a panel host turns up.
GType indicator_without_fallback_type(GType parent) {
  // A type name can be registered only once per process, so the result is kept. A 0 is not kept
  // and leads to a new try at the next call.
  static GType type = 0;
  if (type) return type;
  GTypeQuery query{};
  g_type_query(parent, &query);
  // The class initialiser below writes through AppIndicatorClassLayout; a smaller class record
  // would be overrun. The 0 returned here sends new_indicator to the library's ordinary
  // constructor.
  if (query.type == 0 || query.class_size < sizeof(AppIndicatorClassLayout)) return 0;
  type = g_type_register_static_simple(
      parent, "VelvaneIndicatorWithoutFallback", query.class_size,
      [](gpointer klass, gpointer) {
        // GObject has copied the parent's class record into this one by now, so the two inherited
        // functions are replaced for the subclass alone.
        auto* layout = static_cast<AppIndicatorClassLayout*>(klass);
        layout->fallback = nullptr;
        layout->unfallback = nullptr;
      },
      query.instance_size, nullptr, GTypeFlags{});
  return type;
}

// Returns a new reference, which the caller adopts. The subclass is used only on native Wayland;
// elsewhere, or when it cannot be registered, the library's own constructor runs with its fallback
// intact.
AppIndicator* new_indicator(const AppIndicatorApi& api, const std::string& id,
                            const std::string& icon_name, const std::filesystem::path& icon_dir) {
  if (on_native_wayland()) {
    if (GType type = indicator_without_fallback_type(api.get_type())) {
      // What app_indicator_new_with_path sets, on the subclass.
      return static_cast<AppIndicator*>(
          g_object_new(type, "id", id.c_str(), "category", "ApplicationStatus", "icon-name",
                       icon_name.c_str(), "icon-theme-path", icon_dir.c_str(), nullptr));
    }
  }
  return api.new_with_path(id.c_str(), icon_name.c_str(), kCategoryApplicationStatus,
                           icon_dir.c_str());
}

// One indicator with its GTK menu; the library exports the menu.
class Indicator {
 public:
  Indicator(const AppIndicatorApi& api, TrayIndicator description, const std::string& icon_name,
            const std::filesystem::path& icon_dir)
      : description_(std::move(description)) {
    menu_ = GObjectPtr<GtkWidget>::retain(gtk_menu_new());
    for (const auto& entry : description_.menu) {
      if (std::holds_alternative<TraySeparator>(entry)) {
        gtk_menu_shell_append(GTK_MENU_SHELL(menu_.get()), gtk_separator_menu_item_new());
        continue;
      }
      const auto& item = std::get<TrayMenuItem>(entry);
      GtkWidget* widget = gtk_menu_item_new_with_label(item.label.c_str());
      gtk_widget_set_sensitive(widget, item.enabled);
      gtk_menu_shell_append(GTK_MENU_SHELL(menu_.get()), widget);
      // GTK keeps the bare address as signal data. Each Activation has its own allocation, so the
      // address holds while the vector grows.
      activations_.push_back(std::make_unique<Activation>(Activation{this, item.id}));
      connections_.push_back(
          connect_signal(widget, "activate", G_CALLBACK(on_activate), activations_.back().get()));
    }
    // GTK 3 creates menu items hidden; without this the menu would have no visible entries.
    gtk_widget_show_all(menu_.get());

    indicator_ =
        GObjectPtr<AppIndicator>::adopt(new_indicator(api, description_.id, icon_name, icon_dir));
    api.set_menu(indicator_.get(), GTK_MENU(menu_.get()));
    // The library has no tooltip; the item's title is where panels look for one.
    api.set_title(indicator_.get(), description_.tooltip.c_str());
    // Activated last, once menu and title are set, so that the indicator does not go on show half
    // filled.
    api.set_status(indicator_.get(), kStatusActive);
  }

  // The connections carry pointers into activations_, so they are cut before anything else is
  // released.
  ~Indicator() { connections_.clear(); }
  Indicator(const Indicator&) = delete;
  Indicator& operator=(const Indicator&) = delete;

 private:
  struct Activation {
    Indicator* owner;
    std::string id;
  };

  static void on_activate(GtkMenuItem*, gpointer data) {
    auto* activation = static_cast<Activation*>(data);
    const auto& handler = activation->owner->description_.on_menu_event;
    if (handler) handler(activation->id);
  }

  TrayIndicator description_;
  GObjectPtr<GtkWidget> menu_;
  GObjectPtr<AppIndicator> indicator_;
  std::vector<std::unique_ptr<Activation>> activations_;
  std::vector<SignalConnection> connections_;
};

// The indicator lives on the session bus; without one the library only
// prints warnings, so say so once instead.
Outcome session_bus_reachable() {
  // Asks for GLib's shared session connection, blocking until it is there or has failed, and drops
  // the reference again: only the outcome matters here.
  GError* raw_error = nullptr;
  auto bus =
      GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
  GErrorPtr error(raw_error);
  if (!bus) return Error{std::string("no D-Bus session bus: ") + (error ? error->message : "")};
  return {};
}

class AppIndicatorTray final : public Tray {
 public:
  AppIndicatorTray(TrayPictures pictures, std::string icon_name, std::vector<std::string> libraries)
      : pictures_(std::move(pictures)),
        icon_name_(std::move(icon_name)),
        libraries_(std::move(libraries)) {}

  // Indicators are released while the library is still held in loaded_.
  ~AppIndicatorTray() override { indicators_.clear(); }

  Outcome add_indicator(TrayIndicator description) override {
    // Kept only on success: after a failure the next call goes through the names again.
    if (!loaded_) {
      auto loaded = load_appindicator(libraries_);
      if (!loaded) return loaded.error();
      loaded_.emplace(std::move(*loaded));
    }
    if (auto bus = session_bus_reachable(); !bus) return bus;
    if (!icon_dir_) {
      auto dir = private_runtime_dir();
      if (!dir) return dir.error();
      auto written = write_tray_pictures(pictures_, *dir, icon_name_);
      if (!written) return written.error();
      // Set only after the pictures are written, so a failed write is tried again with the next
      // indicator.
      icon_dir_ = *dir;
    }
    indicators_.push_back(
        std::make_unique<Indicator>(loaded_->api, std::move(description), icon_name_, *icon_dir_));
    return {};
  }

 private:
  TrayPictures pictures_;
  std::string icon_name_;
  std::vector<std::string> libraries_;
  std::optional<Loaded> loaded_;
  std::optional<std::filesystem::path> icon_dir_;
  std::vector<std::unique_ptr<Indicator>> indicators_;
};

}  // namespace

// Versioned names come before the bare ".so" ones, which distributions usually ship only with
// development files.
std::vector<std::string> appindicator_library_names() {
  return {"libayatana-appindicator3.so.1", "libappindicator3.so.1", "libayatana-appindicator3.so",
          "libappindicator3.so"};
}

std::unique_ptr<Tray> make_appindicator_tray(TrayPictures pictures, std::string icon_name,
                                             std::vector<std::string> libraries) {
  if (libraries.empty()) libraries = appindicator_library_names();
  return std::make_unique<AppIndicatorTray>(std::move(pictures), std::move(icon_name),
                                            std::move(libraries));
}

}  // namespace velvane::platform
