// Evaluated after every top-level page load: hides message turns far above
// or below the visible part of the conversation so that the engine renders
// only those near it, and follows in-page navigation to another
// conversation. The decisions come from an intersection observer, which the
// engine updates in its own rendering step: nothing here reads boxes.
(function () {
  if (window.__quorvelPerfInjected) return;
  window.__quorvelPerfInjected = true;

  var BUFFER = 1500;
  var MIN_MESSAGES = 30;
  var HIDDEN_CLASS = 'virtualized-offscreen';
  var ATTACH_POLL_MS = 1000;
  var ATTACH_POLL_LIFETIME_MS = 30000;
  var REATTACH_DELAY_MS = 500;
  var MESSAGE_SELECTORS = [
    '[data-message-id]',
    '[data-message-author-role]',
    'main article, main [data-testid*="conversation-turn"]',
  ];
  // A message is hidden together with the turn that holds it (its heading
  // and action buttons too), or on its own when there is no turn.
  var TURN_SELECTOR = 'article, [data-testid^="conversation-turn"]';

  // A hidden turn keeps its height through min-height; its contents leave
  // the render tree, so the engine keeps no boxes or styles for them and a
  // hidden turn costs next to nothing. Kept as boxes, far turns made the
  // page use more memory than rendering every one. With nothing inside it
  // rendered, size and style containment are all a hidden turn needs: layout
  // or paint containment would make each one a formatting context of its
  // own, and the engine's block layout grows with the square of the number
  // of such children (5000 hidden turns: a quarter of a second a layout).
  var style = document.createElement('style');
  style.textContent = [
    '*, *::before, *::after {',
    '  backdrop-filter: none !important;',
    '  -webkit-backdrop-filter: none !important;',
    '}',
    '.virtualized-offscreen {',
    '  visibility: hidden !important;',
    '  pointer-events: none !important;',
    '  contain: size style !important;',
    '}',
    '.virtualized-offscreen > * {',
    '  display: none !important;',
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

  // The selector of the first rule that finds a message, or null.
  function messageSelector() {
    for (var i = 0; i < MESSAGE_SELECTORS.length; i++) {
      if (document.querySelector(MESSAGE_SELECTORS[i])) return MESSAGE_SELECTORS[i];
    }
    return null;
  }

  function getMessageElements() {
    var selector = messageSelector();
    return selector ? document.querySelectorAll(selector) : [];
  }

  // Whether a box lies wholly above or below the band, both in the same
  // coordinates. A box that touches an edge of the band is within it.
  function isFar(box, band) {
    return box.bottom < band.top || box.top > band.bottom;
  }

  // Decision state of the current attachment. `messages` and `units` hold
  // exactly the observed elements that are in the document: the app's
  // removals are dropped in the batch that follows them.
  var observer = null;
  var selector = null;
  var messages = new Map();  // message -> its unit
  var units = new Map();     // unit -> how many messages it holds
  var arrived = [];
  var departed = [];
  // Messages that arrived while the page was hidden, observed once it
  // shows. Elements observed on a hidden page stayed in the web process's
  // memory after the app removed them and they were unobserved (the engine
  // seems to hold a target until its first intersection update, which a
  // hidden page does not get): a reply streamed or a conversation switched
  // with the window hidden made it grow by gigabytes an hour.
  var waiting = new Set();

  function unitOf(message) {
    return message.closest(TURN_SELECTOR) || message;
  }

  // Shown elements take their natural height again one frame after they show.
  function clearMinHeightsNextFrame(shown) {
    requestAnimationFrame(function () {
      for (var i = 0; i < shown.length; i++) shown[i].style.minHeight = '';
    });
  }

  function decide(entries) {
    if (messages.size < MIN_MESSAGES) return;
    var shown = [];
    for (var i = 0; i < entries.length; i++) {
      var entry = entries[i];
      var unit = entry.target;
      if (!units.has(unit)) continue;
      var box = entry.boundingClientRect;
      var far = entry.rootBounds ? isFar(box, entry.rootBounds) : !entry.isIntersecting;
      var hidden = unit.classList.contains(HIDDEN_CLASS);
      if (far && !hidden) {
        if (!unit.style.minHeight) unit.style.minHeight = box.height + 'px';
        unit.classList.add(HIDDEN_CLASS);
      } else if (!far && hidden) {
        unit.classList.remove(HIDDEN_CLASS);
        shown.push(unit);
      }
    }
    if (shown.length > 0) clearMinHeightsNextFrame(shown);
  }

  function track(message) {
    if (messages.has(message)) return;
    var unit = unitOf(message);
    messages.set(message, unit);
    var held = units.get(unit) || 0;
    units.set(unit, held + 1);
    if (held === 0) observer.observe(unit);
  }

  // A message found in the document: observed now, or once the page shows.
  function take(message) {
    if (document.hidden) {
      waiting.add(message);
    } else {
      track(message);
    }
  }

  function untrack(message) {
    var unit = messages.get(message);
    if (!unit) return;
    messages.delete(message);
    var held = units.get(unit) - 1;
    if (held > 0) {
      units.set(unit, held);
      return;
    }
    units.delete(unit);
    observer.unobserve(unit);
    // A turn that stays in the document without messages is not hidden.
    if (unit.classList.contains(HIDDEN_CLASS)) {
      unit.classList.remove(HIDDEN_CLASS);
      unit.style.minHeight = '';
    }
  }

  // Most nodes the app adds or removes (text runs, lines of highlighted
  // code) hold no message: one querySelector says so without building a
  // list for each of them.
  function messagesIn(node, list) {
    if (node.matches(selector)) list.push(node);
    if (!node.querySelector(selector)) return;
    var inside = node.querySelectorAll(selector);
    for (var i = 0; i < inside.length; i++) list.push(inside[i]);
  }

  // Messages that left the document are dropped; one moved elsewhere in it
  // is kept with the unit it is in now.
  function dropDeparted(nodes) {
    for (var i = 0; i < nodes.length; i++) {
      var gone = [];
      messagesIn(nodes[i], gone);
      for (var j = 0; j < gone.length; j++) {
        var message = gone[j];
        if (!message.isConnected) waiting.delete(message);
        if (!messages.has(message)) continue;
        if (message.isConnected && unitOf(message) === messages.get(message)) continue;
        untrack(message);
        if (message.isConnected) take(message);
      }
    }
  }

  function showAll() {
    var hidden = document.querySelectorAll('.' + HIDDEN_CLASS);
    for (var i = 0; i < hidden.length; i++) {
      hidden[i].classList.remove(HIDDEN_CLASS);
      hidden[i].style.minHeight = '';
    }
  }

  // Decisions held back below the threshold: fresh ones for every turn.
  function refreshDecisions() {
    units.forEach(function (held, unit) {
      observer.unobserve(unit);
      observer.observe(unit);
    });
  }

  // Everything that arrived or left since the last batch, in one go.
  function processBatch() {
    var added = arrived;
    var removed = departed;
    arrived = [];
    departed = [];
    if (!observer) return;
    if (!selector) selector = messageSelector();
    if (!selector) return;
    var before = messages.size;
    dropDeparted(removed);
    for (var i = 0; i < added.length; i++) {
      if (!added[i].isConnected) continue;
      var found = [];
      messagesIn(added[i], found);
      for (var j = 0; j < found.length; j++) take(found[j]);
    }
    var after = messages.size;
    if (before < MIN_MESSAGES && after >= MIN_MESSAGES) {
      refreshDecisions();
    } else if (before >= MIN_MESSAGES && after < MIN_MESSAGES) {
      showAll();
    }
  }

  function collect(list, nodes) {
    for (var i = 0; i < nodes.length; i++) {
      if (nodes[i].nodeType === 1) list.push(nodes[i]);
    }
  }

  // A batch is what one task of the app changed, taken in as the observer
  // delivers it, hidden page or not; not in a frame callback: while one
  // waits, the engine holds off its timer-driven full garbage collections.
  // With the app streaming without pause one waited all the time, and the
  // turns the app removed stayed in memory, hundreds of megabytes of them,
  // until the heap's own growth forced a collection.
  var mutations = new MutationObserver(function (records) {
    for (var i = 0; i < records.length; i++) {
      collect(arrived, records[i].addedNodes);
      collect(departed, records[i].removedNodes);
    }
    if (arrived.length > 0 || departed.length > 0) processBatch();
  });

  // The messages that arrived while the page was hidden are observed when
  // it shows.
  document.addEventListener('visibilitychange', function () {
    if (document.hidden) return;
    var arrivedHidden = waiting;
    waiting = new Set();
    if (!observer || !selector) return;
    var before = messages.size;
    arrivedHidden.forEach(function (message) {
      if (message.isConnected) track(message);
    });
    if (before < MIN_MESSAGES && messages.size >= MIN_MESSAGES) refreshDecisions();
  });

  // Observes every message of the document from the container that
  // scrolls, or the viewport.
  function attach() {
    if (observer) observer.disconnect();
    messages.clear();
    units.clear();
    waiting = new Set();
    arrived = [];
    departed = [];
    var root = findScrollContainer();
    observer = new IntersectionObserver(decide, {
      root: root,
      rootMargin: BUFFER + 'px 0px ' + BUFFER + 'px 0px',
    });
    selector = messageSelector();
    if (selector) {
      var found = document.querySelectorAll(selector);
      for (var i = 0; i < found.length; i++) take(found[i]);
    }
    mutations.observe(document.body, {childList: true, subtree: true});
  }

  // Attaches once the page shows messages, looking for them for a while.
  var attachTimer = 0;
  function attachWhenMessagesAppear() {
    clearInterval(attachTimer);
    var timer = setInterval(function () {
      if (getMessageElements().length > 0) {
        clearInterval(timer);
        attach();
      }
    }, ATTACH_POLL_MS);
    attachTimer = timer;
    setTimeout(function () {
      clearInterval(timer);
    }, ATTACH_POLL_LIFETIME_MS);
  }
  attachWhenMessagesAppear();

  // The app changes conversations without loading a new document.
  var lastUrl = location.href;
  var reattachTimer = 0;
  var navObserver = new MutationObserver(function () {
    if (location.href === lastUrl) return;
    lastUrl = location.href;
    clearTimeout(reattachTimer);
    reattachTimer = setTimeout(function () {
      showAll();
      attach();
    }, REATTACH_DELAY_MS);
  });
  navObserver.observe(document.body, {childList: true, subtree: true});

  // Lets go of everything observed and tracked when the document is left
  // (a reload, a navigation): no observer, callback or list of the script
  // may keep the old document's elements alive after it.
  function detach() {
    clearInterval(attachTimer);
    clearTimeout(reattachTimer);
    navObserver.disconnect();
    mutations.disconnect();
    if (observer) observer.disconnect();
    observer = null;
    selector = null;
    messages.clear();
    units.clear();
    waiting = new Set();
    arrived = [];
    departed = [];
  }

  window.addEventListener('pagehide', detach);
  // A document brought back from the page cache observes again.
  window.addEventListener('pageshow', function (event) {
    if (!event.persisted) return;
    lastUrl = location.href;
    navObserver.observe(document.body, {childList: true, subtree: true});
    if (getMessageElements().length > 0) {
      attach();
    } else {
      attachWhenMessagesAppear();
    }
  });
})();
