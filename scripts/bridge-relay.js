// The page bridge's relay, in the bridge's isolated world of every frame.
// It turns each request event into a message for the host, adding what the
// host decides on: the document's own origin ("null" when it is opaque, as
// in a sandboxed page), whether it is the top frame, whether the page is
// under transient user activation, and the key the host handed to this
// window's top document. Page code cannot reach this world's objects nor its
// message handler, so it can forge none of these.
(function () {
  var handler = window.webkit.messageHandlers.quorvelBridge;
  var top = window === window.top;
  // The host sets `__quorvelBridgeKey` in this world of its own view's top
  // document after each load; a view it did not build never gets one. A
  // frame speaks for its window only when it shares the top document's
  // origin: reading across origins throws.
  function currentKey() {
    try {
      var key = (top ? window : window.top).__quorvelBridgeKey;
      return typeof key === "string" ? key : null;
    } catch (e) {
      return null;
    }
  }
  // The engine counts the scripts the program itself runs in the page as
  // user activation, which the page then keeps for seconds; only the user's
  // own input, which page code cannot fake, makes the activation count.
  var kInputLifetimeMs = 5000;
  var kKeyPatienceMs = 1000;
  var lastInput = -Infinity;
  ["keydown", "mousedown", "pointerdown", "pointerup", "touchend"].forEach(function (type) {
    window.addEventListener(type, function (event) {
      if (event.isTrusted) lastInput = performance.now();
    }, true);
  });
  function userActive() {
    var activation = navigator.userActivation;
    return !!(activation && activation.isActive) && performance.now() - lastInput < kInputLifetimeMs;
  }
  function answer(id, body) {
    body.id = id;
    window.dispatchEvent(new CustomEvent("quorvel-bridge-answer", { detail: JSON.stringify(body) }));
  }
  window.addEventListener("quorvel-bridge-request", function (event) {
    var request;
    try { request = JSON.parse(event.detail); } catch (e) { return; }
    if (!request || typeof request.id !== "number") return;
    var active = userActive();
    // A request made before the key has arrived (a script early in the
    // page) waits for it a little; without it the host refuses it.
    var waited = 0;
    (function send() {
      var key = currentKey();
      if (key === null && waited < kKeyPatienceMs) {
        waited += 50;
        setTimeout(send, 50);
        return;
      }
      var message = JSON.stringify({ origin: String(self.origin), top: top, key: key,
                                     active: active, command: String(request.command),
                                     args: request.args });
      handler.postMessage(message).then(function (reply) {
        answer(request.id, JSON.parse(reply));
      }, function (error) {
        answer(request.id, { ok: false, error: String(error && error.message || error) });
      });
    })();
  });
})();
