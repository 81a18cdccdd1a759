// Hands links aimed at a new tab (target "_blank") with a web, mail or
// telephone address to the desktop through the open command, instead of
// letting the page open a window of its own.
(function () {
  if (window.__quorvelLinkClick) return;
  window.__quorvelLinkClick = true;

  var schemes = ["http://", "https://", "mailto:", "tel:"];

  function takenOver(link) {
    var href = link.href;
    if (!href) return false;
    var known = schemes.some(function (scheme) {
      return href.startsWith(scheme);
    });
    return known && link.target === "_blank";
  }

  function onClick(event) {
    for (var element = event.target; element; element = element.parentElement) {
      if (element.matches && element.matches("a")) {
        if (takenOver(element)) {
          window.__quorvelBridge.invoke("plugin:shell|open", { path: element.href });
          event.preventDefault();
        }
        return;
      }
    }
  }

  function install() {
    var body = document.getElementsByTagName("body")[0];
    if (body) body.addEventListener("click", onClick, false);
  }

  if (document.readyState === "complete" || document.readyState === "interactive") {
    install();
  } else {
    window.addEventListener("DOMContentLoaded", install, true);
  }
})();
