// Runs at the start of every top-level document, before the page's scripts:
// an early style that switches backdrop filters off, a fetch wrapper that
// trims long conversations to their newest messages, and an append throttle
// that spreads bursts of appends over animation frames.
(function () {
  if (window.__quorvelEarlyPerf) return;
  window.__quorvelEarlyPerf = true;

  var MAX_MESSAGES = 40;
  var APPEND_WINDOW_MS = 100;
  var APPENDS_PER_WINDOW = 200;
  var CONVERSATION_URL = /\/backend-api\/conversation\/[0-9a-f-]{36}$/;

  // Early style. At document start there is usually no head yet.
  var style = document.createElement('style');
  style.textContent = [
    '*, *::before, *::after {',
    '  backdrop-filter: none !important;',
    '  -webkit-backdrop-filter: none !important;',
    '}',
  ].join('\n');
  if (document.head) {
    document.head.appendChild(style);
  } else {
    document.addEventListener('DOMContentLoaded', function () {
      document.head.appendChild(style);
    });
  }

  // The ids kept of a message map: the newest MAX_MESSAGES of the current
  // branch, then every root node.
  function keptIds(mapping, ids, currentNode) {
    var kept = new Set();
    var id = currentNode;
    var count = 0;
    while (id && count < MAX_MESSAGES) {
      kept.add(id);
      var node = mapping[id];
      if (!node) break;
      id = node.parent;
      count++;
    }
    ids.forEach(function (key) {
      var node = mapping[key];
      if (node && !node.parent) kept.add(key);
    });
    return kept;
  }

  function trimmedMapping(mapping, kept) {
    var trimmed = {};
    kept.forEach(function (id) {
      var node = mapping[id];
      trimmed[id] = node;
      if (node && node.children) {
        node.children = node.children.filter(function (child) {
          return kept.has(child);
        });
      }
    });
    return trimmed;
  }

  // Hangs the oldest kept message of the current branch under the first
  // root when its own parent was cut away.
  function relink(mapping, trimmed, ids, kept, currentNode) {
    var oldest = null;
    var id = currentNode;
    // Bounded by the kept set so that a parent cycle cannot hang the page.
    for (var steps = 0; id && kept.has(id) && steps <= kept.size; steps++) {
      oldest = id;
      var node = trimmed[id];
      if (!node) break;
      id = node.parent;
    }
    if (!oldest || !trimmed[oldest] || !trimmed[oldest].parent) return;
    var rootId = null;
    for (var i = 0; i < ids.length; i++) {
      var candidate = mapping[ids[i]];
      if (candidate && !candidate.parent) {
        rootId = ids[i];
        break;
      }
    }
    trimmed[oldest].parent = rootId;
    trimmed[rootId].children = [oldest];
  }

  // The page's reply, or a new one holding the trimmed conversation.
  function trimmedResponse(response, conversation) {
    if (!conversation || !conversation.mapping || typeof conversation.mapping !== 'object') {
      return response;
    }
    var mapping = conversation.mapping;
    var ids = Object.keys(mapping);
    if (ids.length <= MAX_MESSAGES) return response;
    console.log(
        '[quorvel] Truncating conversation: ' + ids.length + ' messages -> last ' + MAX_MESSAGES);
    var kept = keptIds(mapping, ids, conversation.current_node);
    var trimmed = trimmedMapping(mapping, kept);
    relink(mapping, trimmed, ids, kept, conversation.current_node);
    conversation.mapping = trimmed;
    return new Response(JSON.stringify(conversation), {
      status: response.status,
      statusText: response.statusText,
      headers: response.headers,
    });
  }

  var savedFetch = window.fetch;
  window.fetch = function (input) {
    var url = typeof input === 'string' ? input : input && input.url ? input.url : '';
    var isConversation = CONVERSATION_URL.test(url);
    var pending = savedFetch.apply(this, arguments);
    if (!isConversation) return pending;
    return pending.then(function (response) {
      return new Promise(function (resolve) {
        resolve(response.clone().json());
      })
          .then(function (conversation) {
            return trimmedResponse(response, conversation);
          })
          .catch(function () {
            return response;
          });
    });
  };

  var origAppend = Element.prototype.appendChild;
  var appendCount = 0;
  var appendResetTimer = null;
  // Deferred appends, oldest first. While one waits, every later append
  // waits behind it, so that appends land in the order they were made.
  var deferred = [];
  // The newest deferred append of each child: an earlier one of the same
  // child would only be undone by it.
  var newestAppendOf = new Map();
  var report =
      typeof window.reportError === 'function' ? window.reportError.bind(window) : function (e) {
        setTimeout(function () {
          throw e;
        });
      };

  function parentOf(child) {
    return child !== null && typeof child === 'object' ? child.parentNode : undefined;
  }

  function isFragment(child) {
    return child !== null && typeof child === 'object' && child.nodeType === 11;
  }

  function drainDeferred() {
    // Appends made while draining (by code an insertion runs) wait behind
    // the others and are drained here too.
    for (var i = 0; i < deferred.length; i++) {
      var entry = deferred[i];
      if (!isFragment(entry.child)) {
        if (newestAppendOf.get(entry.child) !== entry) continue;
        // Page code has put the child somewhere else meanwhile: it stays there.
        if (parentOf(entry.child) !== entry.parentBefore) continue;
      }
      try {
        origAppend.call(entry.parent, entry.child);
      } catch (e) {
        report(e);
      }
    }
    deferred = [];
    newestAppendOf.clear();
  }

  // A hidden page gets no animation frames: nothing would drain the queue,
  // and every append would wait behind it for as long as the page stays
  // hidden, its child held meanwhile. There is nothing to spread over
  // frames then either, so appends go in at once.
  document.addEventListener('visibilitychange', function () {
    if (document.hidden) drainDeferred();
  });

  Element.prototype.appendChild = function (child) {
    if (document.hidden) {
      if (deferred.length > 0) drainDeferred();
      return origAppend.call(this, child);
    }
    appendCount++;
    if (appendResetTimer === null) {
      appendResetTimer = setTimeout(function () {
        appendCount = 0;
        appendResetTimer = null;
      }, APPEND_WINDOW_MS);
    }
    if (deferred.length === 0 && appendCount <= APPENDS_PER_WINDOW) {
      return origAppend.call(this, child);
    }
    if (deferred.length === 0) requestAnimationFrame(drainDeferred);
    var entry = {parent: this, child: child, parentBefore: parentOf(child)};
    deferred.push(entry);
    if (!isFragment(child)) newestAppendOf.set(child, entry);
    return child;
  };
})();
