/*
 * Registers global shortcuts with the desktop portal over D-Bus. One worker thread owns a GLib
 * main context, the bus connection and the list of registrations. The public call packs its
 * arguments into a job, posts it to that context and blocks on a future until the worker has run
 * it. The worker connects on the first job, then opens a portal session for each shortcut and
 * binds the key in it, running the same context while it waits for answers. Press and release
 * signals arrive on that thread too and are matched by session path and id, so the list needs no
 * lock.
 */
#include "platform/session/portal_shortcut_registry.h"

#include <X11/Xlib.h>
#include <gio/gio.h>
#include <pthread.h>

#include <future>
#include <thread>
#include <vector>

#include "platform/glib/bus_subscription.h"
#include "platform/glib/gobject_ptr.h"

namespace velvane::platform {

namespace {

constexpr const char* kThreadName = "portal-keys";
constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kShortcutsInterface = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* kHostRegistryInterface = "org.freedesktop.host.portal.Registry";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
constexpr const char* kSessionInterface = "org.freedesktop.portal.Session";

using VariantPtr = FreeingPtr<GVariant, g_variant_unref>;
using ContextPtr = FreeingPtr<GMainContext, g_main_context_unref>;
using LoopPtr = FreeingPtr<GMainLoop, g_main_loop_unref>;

// A timeout on one main context that raises a flag; removed with the object.
class Deadline {
 public:
  Deadline(GMainContext* context, std::chrono::milliseconds after)
      : source_(g_timeout_source_new(static_cast<guint>(after.count()))) {
    // The callback writes through a pointer to passed_, so the object has to stay at one address
    // for as long as the source exists; that is why copying is deleted.
    g_source_set_callback(
        source_,
        [](gpointer data) -> gboolean {
          *static_cast<bool*>(data) = true;
          return G_SOURCE_REMOVE;
        },
        &passed_, nullptr);
    g_source_attach(source_, context);
  }
  ~Deadline() {
    // Detaches the source from the context even when it has not fired yet; the unref then drops
    // the reference that creating it gave.
    g_source_destroy(source_);
    g_source_unref(source_);
  }
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;
  bool passed() const { return passed_; }

 private:
  GSource* source_;
  bool passed_ = false;
};

// Stripping edits the message in place, so it is done on a copy and the caller's error keeps its
// remote name. "GDBus.Error:org.example.Failed: no such thing" comes out as "no such thing".
std::string error_text(const GError* error) {
  if (!error) return "no answer";
  GError* copy = g_error_copy(error);
  g_dbus_error_strip_remote_error(copy);
  std::string text = copy->message;
  g_error_free(copy);
  return text;
}

class PortalShortcutRegistry final : public GlobalShortcutRegistry {
 public:
  explicit PortalShortcutRegistry(PortalOptions options)
      : options_(std::move(options)),
        context_(g_main_context_new()),
        loop_(g_main_loop_new(context_.get(), FALSE)) {
    // Started in the constructor's body, when the members declared after thread_ have been
    // constructed as well.
    thread_ = std::thread([this] {
      pthread_setname_np(pthread_self(), kThreadName);
      // GDBus delivers signals to the context that is the thread's default at the time of
      // subscribing, so this has to come before any job can subscribe.
      g_main_context_push_thread_default(context_.get());
      g_main_loop_run(loop_.get());
      // On this thread, where the subscriptions deliver.
      registrations_.clear();
      // Dropped while the connection is still open, because the subscription belongs to it and its
      // callback holds a bare pointer to this object.
      shortcut_signals_.reset();
      if (connection_) g_dbus_connection_close_sync(connection_.get(), nullptr, nullptr);
      connection_.reset();
      g_main_context_pop_thread_default(context_.get());
    });
  }

  ~PortalShortcutRegistry() override {
    // The quit is queued on the context instead of being called from here: a quit that came before
    // g_main_loop_run() had started would be lost, and join() would then wait forever.
    g_main_context_invoke(
        context_.get(),
        [](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_.get());
    thread_.join();
  }

  PortalShortcutRegistry(const PortalShortcutRegistry&) = delete;
  PortalShortcutRegistry& operator=(const PortalShortcutRegistry&) = delete;

  Outcome register_shortcut(Shortcut shortcut, ShortcutHandler handler) override {
    // Handlers run inside the loop over registrations_. From this thread the job would be invoked
    // at once, and its push_back could move the elements that loop is walking.
    if (std::this_thread::get_id() == thread_.get_id()) {
      return Error{"a shortcut handler cannot register shortcuts"};
    }
    // The job lives in this stack frame and the worker gets only a pointer to it, so the function
    // must not return before the answer is there.
    struct Job {
      PortalShortcutRegistry* self;
      Shortcut shortcut;
      ShortcutHandler handler;
      std::promise<Outcome> answer;
    } job{this, shortcut, std::move(handler), {}};
    auto answer = job.answer.get_future();
    g_main_context_invoke(
        context_.get(),
        [](gpointer data) -> gboolean {
          auto* job = static_cast<Job*>(data);
          job->answer.set_value(job->self->bind(job->shortcut, std::move(job->handler)));
          return G_SOURCE_REMOVE;
        },
        &job);
    return answer.get();
  }

 private:
  struct Registration {
    std::string session;
    std::string id;
    Shortcut shortcut;
    ShortcutHandler handler;
    // Set by Activated and cleared by Deactivated, so a release is reported only after a press.
    bool pressed = false;
  };

  // The rest runs on the registry's thread.

  Result<VariantPtr> call(const char* path, const char* interface, const char* method,
                          GVariant* parameters, const char* reply_type,
                          const char* destination = kPortalName) {
    // Blocks without running the registry's context, so no signal callback or other job runs
    // during the call. It takes over floating `parameters`; a null reply_type accepts a reply of
    // any type.
    GError* raw = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        connection_.get(), destination, path, interface, method, parameters,
        reply_type ? G_VARIANT_TYPE(reply_type) : nullptr, G_DBUS_CALL_FLAGS_NONE,
        static_cast<int>(options_.answer_timeout.count()), nullptr, &raw);
    // Stored after a success too, when raw is null, so last_error_is() speaks of the latest call
    // and not of an earlier failure.
    last_error_.reset(raw);
    if (!reply) return Error{error_text(raw)};
    return VariantPtr(reply);
  }

  bool last_error_is(GDBusError code) const {
    return last_error_ && g_error_matches(last_error_.get(), G_DBUS_ERROR, code);
  }

  Outcome open_connection() {
    GError* raw = nullptr;
    GCharPtr address(options_.bus_address.empty()
                         ? g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &raw)
                         : g_strdup(options_.bus_address.c_str()));
    // GLib wants a null error pointer going into each call, so raw is emptied here before the
    // connection attempt uses it again.
    GErrorPtr error(std::exchange(raw, nullptr));
    if (!address) return Error{"no D-Bus session bus: " + error_text(error.get())};
    // A connection of its own: the host registry wants to hear the id before
    // any other portal call on the connection, and GTK or the engine may
    // have used the shared one already.
    connection_ = GObjectPtr<GDBusConnection>::adopt(g_dbus_connection_new_for_address_sync(
        address.get(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &raw));
    error.reset(raw);
    if (!connection_) return Error{"no D-Bus session bus: " + error_text(error.get())};
    // With this off, losing the bus connection does not end the whole process.
    g_dbus_connection_set_exit_on_close(connection_.get(), FALSE);
    return {};
  }

  // The connection, the id told and the portal's GlobalShortcuts found;
  // tried again on the next registration after a failure.
  Outcome connect() {
    // A known owner marks a finished connect(). After a failed attempt it is still empty, while an
    // opened connection is kept and used again.
    if (!portal_owner_.empty()) return {};
    if (!connection_) {
      if (auto opened = open_connection(); !opened) return opened;
    }

    // Only xdg-desktop-portal 1.19.4 and later have the host registry;
    // older ones find the id from the program's systemd scope.
    auto registered = call(kPortalPath, kHostRegistryInterface, "Register",
                           g_variant_new("(sa{sv})", options_.app_id.c_str(), nullptr), nullptr);
    // Other failures of Register are passed over, since a portal without that interface can still
    // offer shortcuts; the version query below decides that.
    if (!registered && last_error_is(G_DBUS_ERROR_SERVICE_UNKNOWN)) {
      return Error{"no desktop portal on the session bus"};
    }
    // The version number itself is not used: a reply of any value shows that the interface exists.
    auto version = call(kPortalPath, "org.freedesktop.DBus.Properties", "Get",
                        g_variant_new("(ss)", kShortcutsInterface, "version"), "(v)");
    if (!version) {
      return Error{"the desktop portal has no GlobalShortcuts interface (" +
                   version.error().message + ")"};
    }
    // Signals are taken from the portal's connection only.
    auto owner = call("/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
                      g_variant_new("(s)", kPortalName), "(s)", "org.freedesktop.DBus");
    if (!owner) return Error{"the desktop portal went away: " + owner.error().message};
    const gchar* unique = nullptr;
    g_variant_get(owner->get(), "(&s)", &unique);
    // Copied, because "&s" borrows the text from the reply. It is set only once the checks above
    // have passed, since a value here makes later calls of connect() return early.
    portal_owner_ = unique;
    // No member name is given, so every signal of the interface at this path arrives and
    // on_shortcut_signal() picks out the two it handles.
    shortcut_signals_ =
        BusSubscription(connection_.get(),
                     g_dbus_connection_signal_subscribe(
                         connection_.get(), kPortalName, kShortcutsInterface, nullptr, kPortalPath,
                         nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_shortcut_signal, this, nullptr));
    return {};
  }

  // Each request needs a token of its own, because the token becomes part of its object path. A
  // first registration uses velvane1 to create the session, velvane2 for the session itself and
  // velvane3 to bind.
  std::string next_token() { return "velvane" + std::to_string(++tokens_); }

  // The object path the portal gives the request with `token`.
  std::string request_path(const std::string& token) const {
    // An object path may hold neither ':' nor '.'. For the unique name ":1.42" and the token
    // "velvane1" the result is "/org/freedesktop/portal/desktop/request/1_42/velvane1".
    std::string sender = g_dbus_connection_get_unique_name(connection_.get()) + 1;  // no ':'
    for (char& c : sender) {
      if (c == '.') c = '_';
    }
    return std::string(kPortalPath) + "/request/" + sender + "/" + token;
  }

  struct Answer {
    bool done = false;
    // Read only once done is set: 0 is success, 1 means declined, and request() reports any other
    // value as a refusal.
    guint32 response = 2;
    VariantPtr results;
    const std::string* portal_owner = nullptr;
  };

  static void on_response(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                          const gchar*, GVariant* parameters, gpointer data) {
    auto* answer = static_cast<Answer*>(data);
    // The first valid answer counts and later ones are ignored. Signals carry the sender's unique
    // name, so it is compared with the looked-up owner and not with kPortalName.
    if (answer->done || g_strcmp0(sender, answer->portal_owner->c_str()) != 0) return;
    // g_variant_get() requires a matching type, so a signal of another shape is dropped before it
    // is unpacked.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
    GVariant* results = nullptr;
    // "@a{sv}" hands out a new reference, which results takes over on the next line.
    g_variant_get(parameters, "(u@a{sv})", &answer->response, &results);
    answer->results.reset(results);
    answer->done = true;
  }

  BusSubscription watch_response(const std::string& path, Answer& answer) {
    return BusSubscription(
        connection_.get(),
        g_dbus_connection_signal_subscribe(
            connection_.get(), kPortalName, kRequestInterface, "Response", path.c_str(), nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, on_response, &answer, nullptr));
  }

  // Calls a portal method that answers through a Request object, and waits
  // for that answer: the results of a success, or why there was none.
  Result<VariantPtr> request(const char* method, GVariant* parameters, const std::string& token) {
    // Declared before the subscription that points at it, and so destroyed after it on every
    // return path.
    Answer answer;
    answer.portal_owner = &portal_owner_;
    // Subscribed before the call, so an answer that comes at once is not missed.
    const std::string expected = request_path(token);
    BusSubscription response = watch_response(expected, answer);
    auto reply = call(kPortalPath, kShortcutsInterface, method, parameters, "(o)");
    if (!reply) return reply.error();
    const gchar* handle = nullptr;
    g_variant_get(reply->get(), "(&o)", &handle);
    // The path in the reply has the last word: if it differs from the computed one, the watch
    // moves there.
    if (expected != handle) response = watch_response(handle, answer);

    // The clock starts after the method call has returned, and that call has the same limit of its
    // own. With the default of 25 s, one request can therefore take about 50 s. Waiting runs the
    // context, so shortcut signals and other registration jobs may be dispatched in the meantime.
    Deadline deadline(context_.get(), options_.answer_timeout);
    while (!answer.done && !deadline.passed()) g_main_context_iteration(context_.get(), TRUE);
    // Looks at done and not at the deadline, so an answer dispatched in the same turn as the
    // timeout still counts.
    if (!answer.done) {
      (void)call(handle, kRequestInterface, "Close", nullptr, nullptr);
      return Error{std::string("the desktop portal did not answer ") + method + " in time"};
    }
    if (answer.response == 1) return Error{std::string(method) + " was declined"};
    if (answer.response != 0) return Error{std::string("the desktop portal refused ") + method};
    return std::move(answer.results);
  }

  // Returns a floating variant that the "@a{sv}" in the caller's g_variant_new() takes over, so
  // nobody has to unref it.
  static GVariant* options_with_token(const std::string& token,
                                      const char* session_token = nullptr) {
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    if (session_token) {
      g_variant_builder_add(&options, "{sv}", "session_handle_token",
                            g_variant_new_string(session_token));
    }
    return g_variant_builder_end(&options);
  }

  Outcome bind(const Shortcut& shortcut, ShortcutHandler handler) {
    if (auto connected = connect(); !connected) return connected;

    const std::string token = next_token();
    const std::string session_token = next_token();
    auto created =
        request("CreateSession",
                g_variant_new("(@a{sv})", options_with_token(token, session_token.c_str())), token);
    if (!created) return created.error();
    const gchar* session = nullptr;
    // The lookup fails when the type does not match, so the handle is tried as a string and then
    // as an object path.
    if (!g_variant_lookup(created->get(), "session_handle", "&s", &session) &&
        !g_variant_lookup(created->get(), "session_handle", "&o", &session)) {
      return Error{"the desktop portal gave no session"};
    }
    const std::string session_path = session;

    const std::string id(shortcut.id.empty() ? "shortcut" : shortcut.id);
    const std::string description(shortcut.description);
    const std::string trigger = portal_trigger(shortcut);
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&properties, "{sv}", "description",
                          g_variant_new_string(description.c_str()));
    g_variant_builder_add(&properties, "{sv}", "preferred_trigger",
                          g_variant_new_string(trigger.c_str()));
    GVariantBuilder shortcuts;
    g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
    // "a{sv}" takes a builder here and ends it, so properties must be complete by now and is not
    // touched again.
    g_variant_builder_add(&shortcuts, "(sa{sv})", id.c_str(), &properties);
    const std::string bind_token = next_token();
    auto bound = request("BindShortcuts",
                         g_variant_new("(oa(sa{sv})s@a{sv})", session_path.c_str(), &shortcuts, "",
                                       options_with_token(bind_token)),
                         bind_token);
    Outcome outcome;
    if (!bound) {
      outcome = bound.error();
    } else if (!binds(bound->get(), id)) {
      outcome = Error{"the desktop portal did not bind " + trigger};
    }
    // Both ways of failing to bind meet here, so the session that was already created is closed
    // and does not linger in the portal.
    if (!outcome) {
      (void)call(session_path.c_str(), kSessionInterface, "Close", nullptr, nullptr);
      return outcome;
    }
    registrations_.push_back({session_path, id, shortcut, std::move(handler)});
    return {};
  }

  // Whether the BindShortcuts results hold `id`; a portal that lists
  // nothing bound what it was given.
  static bool binds(GVariant* results, const std::string& id) {
    // Null when the key is missing or has another type, which counts as bound. A list that is
    // there but empty ends in false.
    VariantPtr list(g_variant_lookup_value(results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})")));
    if (!list) return true;
    GVariantIter iter;
    g_variant_iter_init(&iter, list.get());
    const gchar* bound_id = nullptr;
    GVariant* properties = nullptr;
    bool found = false;
    while (g_variant_iter_next(&iter, "(&s@a{sv})", &bound_id, &properties)) {
      if (id == bound_id) found = true;
      // "@a{sv}" gives a new reference on each turn, while the id is only borrowed from the list.
      g_variant_unref(properties);
    }
    return found;
  }

  static void on_shortcut_signal(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                                 const gchar* member, GVariant* parameters, gpointer data) {
    auto* self = static_cast<PortalShortcutRegistry*>(data);
    if (g_strcmp0(sender, self->portal_owner_.c_str()) != 0) return;
    const bool activated = g_strcmp0(member, "Activated") == 0;
    if (!activated && g_strcmp0(member, "Deactivated") != 0) return;
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) return;
    const gchar* session = nullptr;
    const gchar* id = nullptr;
    g_variant_get(parameters, "(&o&sta{sv})", &session, &id, nullptr, nullptr);
    for (auto& registration : self->registrations_) {
      if (registration.session != session || registration.id != id) continue;
      // Activated calls the handler each time it comes, Deactivated only after a press: Activated,
      // Deactivated, Deactivated gives one Pressed and one Released.
      if (activated) {
        registration.pressed = true;
        registration.handler(registration.shortcut, ShortcutState::Pressed);
      } else if (registration.pressed) {
        registration.pressed = false;
        registration.handler(registration.shortcut, ShortcutState::Released);
      }
    }
  }

  PortalOptions options_;
  ContextPtr context_;
  LoopPtr loop_;
  std::thread thread_;

  // The registry's thread only.
  GObjectPtr<GDBusConnection> connection_;
  GErrorPtr last_error_;
  // The portal's unique bus name, which both signal callbacks compare senders with; empty until
  // connect() has succeeded.
  std::string portal_owner_;
  BusSubscription shortcut_signals_;
  unsigned tokens_ = 0;
  std::vector<Registration> registrations_;
};

}  // namespace

std::string portal_trigger(const Shortcut& shortcut) {
  std::string trigger;
  if (shortcut.modifiers & kControl) trigger += "CTRL+";
  if (shortcut.modifiers & kAlt) trigger += "ALT+";
  if (shortcut.modifiers & kShift) trigger += "SHIFT+";
  if (shortcut.modifiers & kSuper) trigger += "LOGO+";
  // Needs no display connection. It returns null for a keysym without a name, which must not be
  // appended to a string. kAlt and kSuper with the Return key give "ALT+LOGO+Return".
  const char* name = XKeysymToString(shortcut.keysym);
  return trigger + (name ? name : "");
}

// Starts the worker thread but does not touch the bus; that waits for the first registration,
// which also reports any connection error.
std::unique_ptr<GlobalShortcutRegistry> make_portal_shortcut_registry(PortalOptions options) {
  return std::make_unique<PortalShortcutRegistry>(std::move(options));
}

}  // namespace velvane::platform
