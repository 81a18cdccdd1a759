// The page bridge's relay, in the bridge's isolated world of every frame.
// It turns each request event into a message for the host, adding this
// frame's own origin and whether it is the top frame: page code cannot reach
// this world's `location` or `window`, nor its message handler, so it cannot
// forge either.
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
