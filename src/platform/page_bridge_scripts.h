#pragma once

namespace velvane::platform {

// The page bridge's two document-start scripts, in every frame.
//
// In the page's own world, `window.__quorvelBridge.invoke(command, args,
// options)` sends the request as a "quorvel-bridge-request" DOM event and
// settles its promise on the matching "quorvel-bridge-answer" event.
//
// In the bridge's isolated world, a relay turns each request event into a
// message for the host, adding this frame's own origin and whether it is the
// top frame: page code cannot reach this world's `location` or `window`, nor
// its message handler, so it cannot forge either.
inline constexpr const char* kBridgePageScript = R"js(
(function () {
  if (window.__quorvelBridge) return;
  var pending = new Map();
  var nextId = 1;
  window.addEventListener("quorvel-bridge-answer", function (event) {
    var answer;
    try { answer = JSON.parse(event.detail); } catch (e) { return; }
    var request = pending.get(answer.id);
    if (!request) return;
    pending.delete(answer.id);
    if (answer.ok) request.resolve(answer.value); else request.reject(answer.error);
  });
  Object.defineProperty(window, "__quorvelBridge", {
    value: Object.freeze({
      invoke: function (command, args, options) {
        return new Promise(function (resolve, reject) {
          var id = nextId++;
          pending.set(id, { resolve: resolve, reject: reject });
          var detail = JSON.stringify({ id: id, command: String(command),
                                        args: args === undefined ? {} : args,
                                        options: options === undefined ? null : options });
          window.dispatchEvent(new CustomEvent("quorvel-bridge-request", { detail: detail }));
        });
      },
    }),
  });
})();
)js";

inline constexpr const char* kBridgeRelayScript = R"js(
(function () {
  var handler = window.webkit.messageHandlers.quorvelBridge;
  var top = window === window.top;
  function answer(id, body) {
    body.id = id;
    window.dispatchEvent(new CustomEvent("quorvel-bridge-answer", { detail: JSON.stringify(body) }));
  }
  window.addEventListener("quorvel-bridge-request", function (event) {
    var request;
    try { request = JSON.parse(event.detail); } catch (e) { return; }
    if (!request || typeof request.id !== "number") return;
    var message = JSON.stringify({ origin: location.origin, top: top, command: String(request.command),
                                   args: request.args });
    handler.postMessage(message).then(function (reply) {
      answer(request.id, JSON.parse(reply));
    }, function (error) {
      answer(request.id, { ok: false, error: String(error && error.message || error) });
    });
  });
})();
)js";

}  // namespace velvane::platform
