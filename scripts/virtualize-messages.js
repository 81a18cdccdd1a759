// Evaluated after every top-level page load: hides message elements far
// above or below the viewport so that the engine renders only those near
// it, and follows in-page navigation to another conversation.
(function () {
  if (window.__quorvelPerfInjected) return;
  window.__quorvelPerfInjected = true;

  var BUFFER = 1500;
  var MIN_MESSAGES = 30;
  var HIDDEN_CLASS = 'virtualized-offscreen';
  var ATTACH_POLL_MS = 1000;
  var ATTACH_POLL_LIFETIME_MS = 30000;
  var REATTACH_DELAY_MS = 500;
  var pendingRaf = false;

  var style = document.createElement('style');
  style.textContent = [
    '[data-message-id], [data-message-author-role] {',
    '  content-visibility: auto;',
    '  contain-intrinsic-size: auto 120px;',
    '}',
    '*, *::before, *::after {',
    '  backdrop-filter: none !important;',
    '  -webkit-backdrop-filter: none !important;',
    '}',
    '.virtualized-offscreen {',
    '  visibility: hidden !important;',
    '  pointer-events: none !important;',
    '  contain: strict !important;',
    '}',
    '.virtualized-offscreen * {',
    '  animation: none !important;',
    '  transition: none !important;',
    '}',
  ].join('\n');
  document.head.appendChild(style);

  function findScrollContainer() {
    var candidates = [
      document.querySelector('main [role="presentation"]'),
      document.querySelector('main .overflow-y-auto'),
      document.querySelector('[class*="react-scroll-to-bottom"]'),
      document.querySelector('main'),
    ];
    for (var i = 0; i < candidates.length; i++) {
      var candidate = candidates[i];
      if (candidate && candidate.scrollHeight > candidate.clientHeight) return candidate;
    }
    return null;
  }

  function getMessageElements() {
    var selectors = [
      '[data-message-id]',
      '[data-message-author-role]',
      'main article, main [data-testid*="conversation-turn"]',
    ];
    for (var i = 0; i < selectors.length; i++) {
      var found = document.querySelectorAll(selectors[i]);
      if (found.length > 0) return found;
    }
    return [];
  }

  // Shown elements take their natural height again one frame after they show.
  function clearMinHeightsNextFrame(shown) {
    requestAnimationFrame(function () {
      for (var i = 0; i < shown.length; i++) shown[i].style.minHeight = '';
    });
  }

  function pass() {
    pendingRaf = false;
    var messages = getMessageElements();
    if (messages.length < MIN_MESSAGES) return;
    var scrollTop = window.scrollY || document.documentElement.scrollTop || 0;
    var keptTop = scrollTop - BUFFER;
    var keptBottom = scrollTop + window.innerHeight + BUFFER;
    // Every box is read before the first write: a write between two reads
    // would make the engine lay the page out again for the second one. A
    // hidden element keeps its height (min-height, strict containment), so
    // these are the boxes that reads between the writes would see.
    var count = messages.length;
    var rects = new Array(count);
    for (var i = 0; i < count; i++) rects[i] = messages[i].getBoundingClientRect();
    var shown = [];
    for (var j = 0; j < count; j++) {
      var el = messages[j];
      var rect = rects[j];
      var far = rect.bottom + scrollTop < keptTop || rect.top + scrollTop > keptBottom;
      var hidden = el.classList.contains(HIDDEN_CLASS);
      if (far && !hidden) {
        if (!el.style.minHeight) el.style.minHeight = rect.height + 'px';
        el.classList.add(HIDDEN_CLASS);
      } else if (!far && hidden) {
        el.classList.remove(HIDDEN_CLASS);
        shown.push(el);
      }
    }
    if (shown.length > 0) clearMinHeightsNextFrame(shown);
  }

  function virtualizeMessages() {
    if (pendingRaf) return;
    pendingRaf = true;
    requestAnimationFrame(pass);
  }

  function attach() {
    var container = findScrollContainer();
    (container || window).addEventListener('scroll', virtualizeMessages, {passive: true});
    window.addEventListener('resize', virtualizeMessages, {passive: true});
    virtualizeMessages();
  }

  var attachTimer = setInterval(function () {
    if (getMessageElements().length > 0) {
      clearInterval(attachTimer);
      attach();
    }
  }, ATTACH_POLL_MS);
  setTimeout(function () {
    clearInterval(attachTimer);
  }, ATTACH_POLL_LIFETIME_MS);

  // The app changes conversations without loading a new document.
  var lastUrl = location.href;
  var navObserver = new MutationObserver(function () {
    if (location.href === lastUrl) return;
    lastUrl = location.href;
    setTimeout(function () {
      var hiddenElements = document.querySelectorAll('.' + HIDDEN_CLASS);
      for (var i = 0; i < hiddenElements.length; i++) {
        hiddenElements[i].classList.remove(HIDDEN_CLASS);
        hiddenElements[i].style.minHeight = '';
      }
      attach();
    }, REATTACH_DELAY_MS);
  });
  navObserver.observe(document.body, {childList: true, subtree: true});
})();
