/*
 * Carries commands from page scripts to native code and their JSON answers back. Two scripts are
 * injected, one into the page's world and one into an isolated world, where the message handler is
 * registered too. on_message() checks a message's form, its key, the permission and, for the open
 * command, a gate, and answers a refusal at once; a granted command runs on a worker thread and is
 * answered from the task's callback. The key is drawn at each commit, which is followed only after
 * attach_view().
 */
#include "platform/web/page_bridge.h"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <random>

#include "manifest/assets.h"
#include "platform/platform_scripts.h"
#include "platform/web/popup_window.h"

namespace velvane::platform {

namespace {

using nlohmann::json;

// The relay and its handler live in this world only, out of page code's reach.
constexpr const char* kBridgeWorld = "quorvel-bridge";
// The signal name, the registration and the unregistration all use this name and have to agree.
constexpr const char* kHandler = "quorvelBridge";

using ReplyPtr = FreeingPtr<WebKitScriptMessageReply, webkit_script_message_reply_unref>;

// A granted command on its way through a worker thread.
struct PendingCommand {
  ReplyPtr reply;
  GObjectPtr<JSCContext> js;
  // Shared with the bridge, so the command table stays alive if the bridge is destroyed while the
  // worker still runs.
  std::shared_ptr<const PageBridge::Settings> settings;
  std::string name;
  std::string args;
  // Written by the worker, then read by the task's callback.
  std::string answer;
};

// The result is inserted unescaped, so it must be JSON text itself: a result of 3 gives
// {"ok":true,"value":3}. Error messages go through the JSON library and are escaped.
std::string answer_text(const Result<std::string>& result) {
  if (!result) return json{{"ok", false}, {"error", result.error().message}}.dump();
  return R"({"ok":true,"value":)" + *result + "}";
}

void send(WebKitScriptMessageReply* reply, JSCContext* js, const std::string& answer) {
  auto value = GObjectPtr<JSCValue>::adopt(jsc_value_new_string(js, answer.c_str()));
  webkit_script_message_reply_return_value(reply, value.get());
}

// 128 bits from the system's random source, as hexadecimal digits.
std::string fresh_key() {
  std::random_device source;
  std::string key;
  for (int i = 0; i < 4; ++i) {
    char part[9];
    // Zero-padded to eight digits, so 0x1a2b becomes "00001a2b" and the key always has 32; the
    // ninth byte holds the terminator.
    std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(source()));
    key += part;
  }
  return key;
}

}  // namespace

PageBridge::PageBridge(WebKitUserContentManager* manager, Settings settings)
    : manager_(GObjectPtr<WebKitUserContentManager>::retain(manager)),
      settings_(std::make_shared<const Settings>(std::move(settings))) {
  add_script_outside_popups(manager, kBridgePageScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES);
  add_script_outside_popups(manager, kBridgeRelayScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                            kBridgeWorld);
  // The detail after "::" limits the signal to this handler's messages. It is connected before the
  // handler is registered, so that no message arrives unheard.
  const std::string signal = std::string("script-message-with-reply-received::") + kHandler;
  connection_ = connect_signal(manager, signal.c_str(), G_CALLBACK(on_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kHandler,
                                                                         kBridgeWorld);
}

void PageBridge::attach_view(WebKitWebView* view) {
  load_connection_ = connect_signal(view, "load-changed", G_CALLBACK(on_load_changed), this);
}

void PageBridge::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* self = static_cast<PageBridge*>(data);
  // Messages of the document before, still on their way, no longer count.
  self->key_ = fresh_key();
  // The key consists of hexadecimal digits only and needs no escaping inside the quotes.
  const std::string script = "window.__quorvelBridgeKey = '" + self->key_ + "';";
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()),
                                      kBridgeWorld, nullptr, nullptr, nullptr, nullptr);
}

// Commands already handed to a worker still finish: they hold their own references and do not use
// the bridge.
PageBridge::~PageBridge() {
  load_connection_.disconnect();
  connection_.disconnect();
  webkit_user_content_manager_unregister_script_message_handler_in_world(manager_.get(), kHandler,
                                                                         kBridgeWorld);
}

gboolean PageBridge::on_message(WebKitUserContentManager*, JSCValue* message,
                                WebKitScriptMessageReply* reply, gpointer data) {
  auto* self = static_cast<PageBridge*>(data);
  JSCContext* js = jsc_value_get_context(message);
  if (!jsc_value_is_string(message)) {
    send(reply, js, answer_text(Error{"malformed bridge message"}));
    return TRUE;
  }
  GCharPtr text(jsc_value_to_string(message));
  // Parsing without exceptions: bad JSON gives a value that is no object, so each field reads as
  // null and the check below refuses it.
  const json request = json::parse(text.get(), nullptr, false);
  const auto field = [&](const char* name) {
    return request.is_object() && request.contains(name) ? request[name] : json();
  };
  // A missing or null key passes this check of form and is refused further down as not allowed.
  // The arguments are optional and not checked here.
  if (!field("origin").is_string() || !field("command").is_string() || !field("top").is_boolean() ||
      !field("active").is_boolean() || !(field("key").is_string() || field("key").is_null())) {
    send(reply, js, answer_text(Error{"malformed bridge message"}));
    return TRUE;
  }
  const std::string command = field("command");

  // A message without the key comes from a view this window did not build
  // (a popup), or from before the key arrived: nothing is granted to it.
  const bool from_own_view = !self->key_.empty() && field("key").is_string() &&
                             field("key").get<std::string>() == self->key_;
  if (!from_own_view) {
    send(reply, js, answer_text(Error{"Command " + command + " not allowed by ACL"}));
    return TRUE;
  }

  // Written by the relay in the sending frame's isolated world.
  const std::string origin = field("origin");
  const Requester requester{
      .window_label = self->settings_->window_label,
      .webview_label = self->settings_->window_label,
      .kind = origin_kind(origin),
      .origin = origin,
      .top_frame = field("top").get<bool>(),
  };
  auto granted = check_permission(self->settings_->permissions, command, requester);
  if (!granted) {
    send(reply, js, answer_text(granted.error()));
    return TRUE;
  }
  // The gate comes after the permission check, so a forbidden open command does not reach it.
  if (command == kOpenCommand) {
    auto admitted =
        self->open_gate_.admit(field("active").get<bool>(), policy::OpenGate::Clock::now());
    if (!admitted) {
      send(reply, js, answer_text(admitted.error()));
      return TRUE;
    }
  }

  // The reply is referenced because it is answered after this handler has returned. The task owns
  // the whole struct once it is set as task data.
  auto* pending = new PendingCommand{
      .reply = ReplyPtr(webkit_script_message_reply_ref(reply)),
      .js = GObjectPtr<JSCContext>::retain(js),
      .settings = self->settings_,
      .name = command,
      .args = field("args").is_null() ? "{}" : field("args").dump(),
      .answer = {},
  };
  // The callback runs in the main context this task was created under, so script engine objects
  // are used there and not on the worker.
  auto task = GObjectPtr<GTask>::adopt(g_task_new(
      nullptr, nullptr,
      [](GObject*, GAsyncResult* result, gpointer) {
        auto* done = static_cast<PendingCommand*>(g_task_get_task_data(G_TASK(result)));
        send(done->reply.get(), done->js.get(), done->answer);
        // Engine objects go here, on the UI thread, whichever thread frees the task.
        done->reply.reset();
        done->js.reset();
      },
      nullptr));
  g_task_set_task_data(task.get(), pending,
                       [](gpointer p) { delete static_cast<PendingCommand*>(p); });
  g_task_run_in_thread(task.get(), [](GTask* task, gpointer, gpointer data, GCancellable*) {
    auto* work = static_cast<PendingCommand*>(data);
    // The worker touches only the strings and the shared settings.
    work->answer = answer_text(run_command(work->settings->commands, work->name, work->args));
    // Comes last, since the callback may read the answer as soon as the task has returned.
    g_task_return_boolean(task, TRUE);
  });
  return TRUE;
}

}  // namespace velvane::platform
