// The page bridge in the page's own world, in every frame:
// `window.__quorvelBridge.invoke(command, args, options)` sends the request
// as a "quorvel-bridge-request" DOM event and settles its promise on the
// matching "quorvel-bridge-answer" event.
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
