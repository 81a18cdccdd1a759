/*
 * Answers the commands a page sends through its bridge. run_command looks the name up in a fixed
 * table and calls the entry with the window's environment and the raw argument text; the entry
 * returns JSON or an error, and run_command turns the JSON into text. The app entries read the
 * identity, the window entries share one template that queries the window, and the open entry
 * plans a launch and carries it out.
 */
#include "platform/web/bridge_commands.h"

#include <functional>
#include <map>
#include <nlohmann/json.hpp>

#include "manifest/command_permissions.h"
#include "platform/session/url_opener.h"
#include "policy/open_command.h"

namespace velvane::platform {

namespace {

using nlohmann::json;
using Command = std::function<Result<json>(const CommandEnvironment&, const std::string& args)>;

// A query of the requesting window, answered as JSON.
template <class T>
Command window_query(Result<T> (Window::*query)(), std::function<json(const T&)> to_json) {
  // The member pointer and the converter are captured by value because the command outlives this
  // call in the static table. Locking keeps the window object alive until the query has answered.
  return [query, to_json](const CommandEnvironment& env, const std::string&) -> Result<json> {
    auto window = env.window.lock();
    if (!window) return Error{"the window no longer exists"};
    auto answer = ((*window).*query)();
    if (!answer) return answer.error();
    return to_json(*answer);
  };
}

Result<json> open(const CommandEnvironment& env, const std::string& args) {
  if (!env.url_opener) return Error{"command " + std::string(kOpenCommand) + " is not available"};
  auto request = parse_open_request(args);
  if (!request) return request.error();
  auto launch = plan_open(*request);
  if (!launch) return launch.error();
  // A plan with an argument vector starts that program; one without it opens its address.
  Outcome started = launch->argv ? launch_detached(*launch->argv) : open_url(launch->address);
  if (!started) return started.error();
  return json(nullptr);
}

// Built on the first call and not changed afterwards, so several threads can read it at once; C++
// makes the first construction thread-safe.
const std::map<std::string, Command, std::less<>>& commands() {
  static const std::map<std::string, Command, std::less<>> all = {
      {"plugin:app|name",
       [](const CommandEnvironment& env, const std::string&) -> Result<json> {
         return json(env.identity.product_name);
       }},
      {"plugin:app|version",
       [](const CommandEnvironment& env, const std::string&) -> Result<json> {
         return json(to_string(env.identity.version));
       }},
      {"plugin:app|identifier",
       [](const CommandEnvironment& env, const std::string&) -> Result<json> {
         return json(env.identity.identifier);
       }},
      {"plugin:window|inner_size",
       window_query<PhysicalSize>(&Window::inner_size,
                                  [](const PhysicalSize& s) {
                                    // Pairs that start with a string make a JSON object: 800 by
                                    // 600 is dumped as {"height":600,"width":800}, with the keys
                                    // sorted.
                                    return json{{"width", s.width}, {"height", s.height}};
                                  })},
      {"plugin:window|outer_position",
       window_query<PhysicalPosition>(&Window::outer_position,
                                      [](const PhysicalPosition& p) {
                                        return json{{"x", p.x}, {"y", p.y}};
                                      })},
      {"plugin:window|scale_factor",
       window_query<double>(&Window::scale_factor, [](const double& f) { return json(f); })},
      {"plugin:window|is_visible",
       window_query<bool>(&Window::is_visible, [](const bool& b) { return json(b); })},
      {"plugin:window|is_always_on_top",
       window_query<bool>(&Window::is_always_on_top, [](const bool& b) { return json(b); })},
      {std::string(kOpenCommand), open},
  };
  return all;
}

}  // namespace

Result<std::string> run_command(const CommandEnvironment& environment, const std::string& name,
                                const std::string& args_json) {
  const auto& all = commands();
  const auto it = all.find(name);
  if (it == all.end()) return Error{"command " + name + " is not available"};
  auto result = it->second(environment, args_json);
  if (!result) return result.error();
  // A string result gains its quotes here, and the null value from open becomes the text null.
  return result->dump();
}

}  // namespace velvane::platform
