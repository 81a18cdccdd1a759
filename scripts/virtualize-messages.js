// Evaluated after every top-level page load: hides message turns far above
// or below the visible part of the conversation so that the engine renders
// only those near it, and follows in-page navigation to another
// conversation. The decisions come from intersection observers, which the
// engine updates in its own rendering step: boxes are read only when far
// turns leave the layout, once for every twenty or so scrolled past.
(function () {
  if (window.__quorvelPerfInjected) return;
  window.__quorvelPerfInjected = true;

  var BUFFER = 1500;
  var MIN_MESSAGES = 30;
  var HIDDEN_CLASS = 'virtualized-offscreen';
  // Hidden turns farther than REACH from the viewport, in runs of at least
  // MIN_RUN siblings, leave the layout: only the first of a run keeps a box,
  // as tall as the whole run. The engine lays out every box of the column
  // after any change of one of them, so thousands of hidden boxes made each
  // frame that showed or hid a turn miss the display's.
  var REACH = 2 * BUFFER;
  var MIN_RUN = 20;
  var COLLAPSED_CLASS = 'virtualized-collapsed';
  var BULK = 200;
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
    '.virtualized-collapsed {',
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

  // A band moved in by `by` at both edges (out, when negative).
  function inset(band, by) {
    return {top: band.top + by, bottom: band.bottom - by};
  }

  // Of a run's units, in order, at `offsets` from `top` and of `heights`,
  // those wholly beyond either edge of `near` stay out of the layout:
  // [from, to) are the ones that come back. Fewer than two left at an end
  // come back too, and all do when none would.
  function returning(offsets, heights, top, near) {
    var n = offsets.length;
    var from = 0;
    while (from < n && top + offsets[from] + heights[from] < near.top) from++;
    var to = n;
    while (to > from && top + offsets[to - 1] > near.bottom) to--;
    if (from < 2) from = 0;
    if (n - to < 2) to = n;
    if (from === to) return [0, n];
    return [from, to];
  }

  // Decision state of the current attachment. `messages` and `units` hold
  // exactly the tracked elements that are in the document (observed, or out
  // of the layout with their run): the app's removals are dropped in the
  // batch that follows them.
  var observer = null;
  var reach = null;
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
  // Units the reach observer last saw wholly beyond REACH.
  var beyond = new Set();
  // Units out of the layout: each one -> its run. A run holds its units in
  // document order, each one's top from the first one's top and its height
  // when the run was made, and the first one's own min-height.
  var runs = new Map();
  // Units whose run spread, with the time of the intersection update that
  // said so.
  var spreadAt = new WeakMap();

  function unitOf(message) {
    return message.closest(TURN_SELECTOR) || message;
  }

  // Shown elements take their natural height again one frame after they show.
  function clearMinHeightsNextFrame(shown) {
    requestAnimationFrame(function () {
      for (var i = 0; i < shown.length; i++) {
        if (!shown[i].classList.contains(HIDDEN_CLASS)) shown[i].style.minHeight = '';
      }
    });
  }

  function hide(unit, height) {
    if (!unit.style.minHeight) unit.style.minHeight = height + 'px';
    unit.classList.add(HIDDEN_CLASS);
  }

  function show(unit, shown) {
    unit.classList.remove(HIDDEN_CLASS);
    shown.push(unit);
  }

  function decide(entries) {
    if (messages.size < MIN_MESSAGES) return;
    var shown = [];
    for (var i = 0; i < entries.length; i++) {
      var entry = entries[i];
      var unit = entry.target;
      if (!units.has(unit) || runs.has(unit) || spreadAt.get(unit) === entry.time) continue;
      var box = entry.boundingClientRect;
      var far = entry.rootBounds ? isFar(box, entry.rootBounds) : !entry.isIntersecting;
      var hidden = unit.classList.contains(HIDDEN_CLASS);
      if (far && !hidden) {
        hide(unit, box.height);
      } else if (!far && hidden) {
        show(unit, shown);
      }
    }
    if (shown.length > 0) clearMinHeightsNextFrame(shown);
  }

  // From a run's first unit's top to its last one's bottom.
  function span(run) {
    var last = run.units.length - 1;
    return run.offsets[last] + run.heights[last];
  }

  // Adds units, with their tops from the run's first unit's top and their
  // heights, at the end of a run: out of the layout but for a first one.
  function append(run, list, offsets, heights, bulk) {
    for (var i = 0; i < list.length; i++) {
      run.units.push(list[i]);
      run.offsets.push(offsets[i]);
      run.heights.push(heights[i]);
      runs.set(list[i], run);
      if (run.units.length > 1 && !list[i].classList.contains(COLLAPSED_CLASS)) {
        leaveLayout(list[i], bulk);
      }
    }
  }

  // Out of the layout, a unit is not observed either: its run's first unit
  // is, and the engine works out every observed element's intersection in
  // each update. Many leaving at once are unobserved by observing afresh
  // what stays (the engine's unobserve takes time in proportion to what is
  // observed). Back in the layout, a unit is hidden at its height and
  // observed afresh, so it gets a decision of its own in the next update.
  function leaveLayout(unit, bulk) {
    unit.classList.add(COLLAPSED_CLASS);
    beyond.delete(unit);
    if (bulk) return;
    reach.unobserve(unit);
    observer.unobserve(unit);
  }

  function observeLaidOut() {
    reach.disconnect();
    observer.disconnect();
    units.forEach(function (held, unit) {
      if (unit.classList.contains(COLLAPSED_CLASS)) return;
      reach.observe(unit);
      observer.observe(unit);
    });
  }

  function enterLayout(unit, height) {
    unit.classList.remove(COLLAPSED_CLASS);
    if (!unit.style.minHeight) unit.style.minHeight = height + 'px';
    if (!unit.isConnected) return;
    reach.observe(unit);
    observer.observe(unit);
  }

  // Puts a run's units back into the layout, hidden at their own heights.
  function expand(run) {
    run.units[0].style.minHeight = run.own;
    for (var i = 0; i < run.units.length; i++) {
      runs.delete(run.units[i]);
      if (i > 0) enterLayout(run.units[i], run.heights[i]);
    }
  }

  function expandAll() {
    var all = new Set(runs.values());
    all.forEach(expand);
  }

  function joinable(unit) {
    return !!unit && units.has(unit) && beyond.has(unit) && !runs.has(unit);
  }

  // Takes the siblings around each of `far` that are beyond REACH out of
  // the layout, once there are MIN_RUN of them in a row, together with the
  // runs they touch. Every box is read before anything is written; taking
  // a run out moves no other box, so what was read stays true.
  function collapseAround(far) {
    var found = [];
    var tops = new Map();
    var seen = new Set();
    var leaving = 0;
    for (var i = 0; i < far.length; i++) {
      var start = far[i];
      if (seen.has(start) || !joinable(start)) continue;
      while (joinable(start.previousElementSibling)) start = start.previousElementSibling;
      var list = [];
      for (var unit = start; joinable(unit); unit = unit.nextElementSibling) {
        list.push(unit);
        seen.add(unit);
      }
      if (list.length < MIN_RUN) continue;
      var boxes = list.map(function (each) { return each.getBoundingClientRect(); });
      tops.set(start, boxes[0].top);
      var neighbours = [runs.get(start.previousElementSibling), runs.get(unit)];
      for (var j = 0; j < 2; j++) {
        if (neighbours[j]) tops.set(neighbours[j].units[0], neighbours[j].units[0].getBoundingClientRect().top);
      }
      found.push({list: list, boxes: boxes});
      leaving += list.length;
    }
    var bulk = leaving > BULK;
    for (var k = 0; k < found.length; k++) {
      var list = found[k].list, boxes = found[k].boxes;
      var top = boxes[0].top;
      // Hidden now: a unit that leaves the layout takes its min-height
      // when it comes back, the first one of a run now.
      for (var m = 0; m < list.length; m++) list[m].classList.add(HIDDEN_CLASS);
      var heights = boxes.map(function (box) { return box.height; });
      var run = runs.get(list[0].previousElementSibling);
      if (!run) {
        if (!list[0].style.minHeight) list[0].style.minHeight = heights[0] + 'px';
        run = {units: [], offsets: [], heights: [], own: list[0].style.minHeight};
      }
      var first = run.units.length > 0 ? tops.get(run.units[0]) : top;
      append(run, list, boxes.map(function (box) { return box.top - first; }), heights, bulk);
      var after = runs.get(list[list.length - 1].nextElementSibling);
      if (after) {
        after.units[0].style.minHeight = after.own;
        var shift = tops.get(after.units[0]) - first;
        append(run, after.units, after.offsets.map(function (offset) { return offset + shift; }),
               after.heights, bulk);
      }
      run.units[0].style.minHeight = span(run) + 'px';
    }
    if (bulk) observeLaidOut();
  }

  // A run that came within REACH: its units within BUFFER beyond it go back
  // into the layout, hidden, and those within the band show at once, from
  // where the run's first unit is now; those farther out at either end stay
  // out as runs of their own.
  function spread(run, entry) {
    var top = entry.boundingClientRect.top;
    var near = inset(entry.rootBounds, -BUFFER);
    var band = inset(entry.rootBounds, REACH - BUFFER);
    var units = run.units;
    var n = units.length;
    var range = returning(run.offsets, run.heights, top, near);
    var from = range[0], to = range[1];
    // The decisions of this frame saw the first unit as tall as the run.
    spreadAt.set(units[0], entry.time);
    var shown = [];
    for (var i = from; i < to; i++) {
      runs.delete(units[i]);
      if (i > 0) enterLayout(units[i], run.heights[i]);
      var boxTop = top + run.offsets[i];
      if (!isFar({top: boxTop, bottom: boxTop + run.heights[i]}, band)) show(units[i], shown);
    }
    if (from === 0) {
      // Observed afresh too: its last decision saw the whole run.
      units[0].style.minHeight = run.own;
      observer.unobserve(units[0]);
      observer.observe(units[0]);
    }
    // The units left out behind: this run, cut in place when none are left
    // ahead, so that scrolling into a long run copies nothing.
    if (to < n) {
      var behind = run;
      if (from === 0) {
        units.splice(0, to);
        run.offsets.splice(0, to);
        run.heights.splice(0, to);
      } else {
        behind = {units: units.slice(to), offsets: run.offsets.slice(to),
                  heights: run.heights.slice(to)};
        for (var j = 0; j < behind.units.length; j++) runs.set(behind.units[j], behind);
      }
      var base = behind.offsets[0];
      for (var k = 0; k < behind.offsets.length; k++) behind.offsets[k] -= base;
      enterLayout(behind.units[0], behind.heights[0]);
      behind.own = behind.units[0].style.minHeight;
      behind.units[0].style.minHeight = span(behind) + 'px';
    }
    if (from > 0) {
      units.length = from;
      run.offsets.length = from;
      run.heights.length = from;
      units[0].style.minHeight = span(run) + 'px';
    }
    if (shown.length > 0) clearMinHeightsNextFrame(shown);
  }

  function reachChanged(entries) {
    var far = [];
    var near = [];
    for (var i = 0; i < entries.length; i++) {
      var entry = entries[i];
      var unit = entry.target;
      if (!units.has(unit)) continue;
      var run = runs.get(unit);
      if (run) {
        if (entry.isIntersecting && run.units[0] === unit) near.push([run, entry]);
      } else if (entry.isIntersecting) {
        beyond.delete(unit);
      } else {
        beyond.add(unit);
        far.push(unit);
      }
    }
    if (messages.size < MIN_MESSAGES) return;
    // Runs spread before the far units join runs, which may be these.
    for (var j = 0; j < near.length; j++) spread(near[j][0], near[j][1]);
    collapseAround(far);
  }

  function track(message) {
    if (messages.has(message)) return;
    var unit = unitOf(message);
    messages.set(message, unit);
    var held = units.get(unit) || 0;
    units.set(unit, held + 1);
    if (held === 0) {
      reach.observe(unit);
      observer.observe(unit);
    }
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
    var run = runs.get(unit);
    if (run) expand(run);
    units.delete(unit);
    beyond.delete(unit);
    reach.unobserve(unit);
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
    expandAll();
    var hidden = document.querySelectorAll('.' + HIDDEN_CLASS);
    for (var i = 0; i < hidden.length; i++) {
      hidden[i].classList.remove(HIDDEN_CLASS);
      hidden[i].style.minHeight = '';
    }
  }

  // Decisions held back below the threshold: fresh ones for every turn.
  function refreshDecisions() {
    observeLaidOut();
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
      // Put in between two units out of the layout, it would show where
      // their run's box ends.
      var run = runs.get(added[i].previousElementSibling);
      if (run && run === runs.get(added[i].nextElementSibling)) expand(run);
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
    expandAll();
    if (reach) reach.disconnect();
    if (observer) observer.disconnect();
    messages.clear();
    units.clear();
    beyond.clear();
    waiting = new Set();
    arrived = [];
    departed = [];
    var root = findScrollContainer();
    // Made first, so that its callback reads boxes before the decisions of
    // the same frame write.
    reach = new IntersectionObserver(reachChanged, {
      root: root,
      rootMargin: REACH + 'px 0px ' + REACH + 'px 0px',
    });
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
    expandAll();
    if (reach) reach.disconnect();
    if (observer) observer.disconnect();
    reach = null;
    observer = null;
    selector = null;
    messages.clear();
    units.clear();
    beyond.clear();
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
