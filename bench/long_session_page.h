/*
 * Builds one self-contained HTML document as a string: a head with the styles and the session
 * values, then a fixed script that reads those values and does the rest in the browser. The script
 * first applies the opt-outs, then lays out the frame, fills a conversation with 40 history turns
 * and starts its timers. Ticks, switches and polls share the current column, the reply being
 * written and the counters. This state lives in the page, so a reload starts again from zero
 * counts and the same random seed, while an in-app switch keeps the counts running.
 */
#pragma once

// A page built like the service's conversation view that runs a working
// day's churn by itself: replies streamed token by token without pause
// (on a worker's clock, which a hidden page does not slow down), a
// conversation switched inside the app every minute (history.pushState and
// the turns replaced), reloads on the server's word. It asks the server at
// /command/<name> every second what to do and reports its counts to
// /stats/<name>.
//
// `service` marks it up as the service does; otherwise the same markup and
// content with the element and attribute names the page scripts look for
// renamed, so that no script matches anything. `off` names page scripts the
// page opts out of, through the guard flags they check before they install
// themselves ("virtualize", "copy") or by undoing what the early script put
// in place before the page ran ("early"); a comma-separated list.

#include <string>

namespace velvane::bench {

// Returns a new string on each call and keeps nothing between calls. Both strings go unescaped
// into single-quoted script literals, so they must be plain words such as "scripts" or
// "virtualize,copy". `off` is split at commas and compared whole: "virtualize, copy" with a space
// would not match "copy", and an empty string opts out of nothing. `name` is also the key for
// commands and counts, so it must be the name the server knows the page by. In-app switches
// replace only the part of the address from /c/ on and keep the query, so a reload asks for the
// same page with the same opt-outs.
inline std::string long_session_page(const std::string& name, bool service,
                                     const std::string& off) {
  // The styles go by class, except for a few plain elements, because the service markup and the
  // renamed one share their classes: a code block made of div and span still looks like one of pre
  // and code. The fixed heights, `min-height: 0` and the hidden overflow of the frame make the
  // inner scroller, not the document, take the scrolling, and the script reads and sets that
  // scroller's position. SESSION must be set here, ahead of the scripts that read it. This raw
  // string has no delimiter name, so a closing parenthesis directly followed by a double quote
  // would end it early.
  const std::string head = R"(<!doctype html><html><head><meta charset="utf-8"><title>c</title>
<style>
html, body { margin: 0; height: 100%; font: 15px/1.5 sans-serif; color: #222; }
body { display: flex; flex-direction: column; }
header { height: 48px; flex: none; border-bottom: 1px solid #ddd; backdrop-filter: blur(8px); }
.main { flex: 1; min-height: 0; display: block; }
.frame { display: flex; flex-direction: column; height: 100%; overflow: hidden; }
.overflow-y-auto { flex: 1; overflow-y: auto; }
.column { display: flex; flex-direction: column; max-width: 760px; margin: 0 auto; }
.turn { position: relative; padding: 12px 16px; }
.sr-only { position: absolute; width: 1px; height: 1px; overflow: hidden; clip: rect(0,0,0,0); }
.bubble { background: #f0f0f0; border-radius: 18px; padding: 8px 14px; margin-left: 30%; }
.codebox { border-radius: 6px; overflow: hidden; margin: 8px 0; }
.codebar { background: #444; color: #ddd; font-size: 12px; padding: 4px 10px; }
.code { display: block; margin: 0; white-space: pre; font-family: monospace; background: #222;
        color: #eee; padding: 10px; overflow-x: auto; }
.kw { color: #c678dd; } .str { color: #98c379; } .num { color: #d19a66; }
.actions { display: flex; gap: 4px; margin-top: 4px; }
.actions button { width: 28px; height: 28px; border: 0; background: none; padding: 4px; }
table { border-collapse: collapse; } td, th { border: 1px solid #ccc; padding: 2px 6px; }
footer { height: 96px; flex: none; border-top: 1px solid #ddd; }
</style>
<script>
window.SESSION = {name: ')" + name + R"(', service: )" +
                           (service ? "true" : "false") + R"(, off: ')" + off + R"('};
)";
  // The first tick of a turn adds the question and an empty reply; later ticks each apply a fifth
  // of the steps, rounded up: 52 steps go as 11, 11, 11, 11 and 8. The bottom position is read
  // before a tick changes anything, since new content moves the bottom away. After the text node
  // is replaced, `current.text` must point to the new one, or later words would land in a detached
  // node. A switch does not reset `current`: an unfinished reply is completed in the removed
  // column, and the next turn goes to the new one. Reply 3 gets a table and code, reply 5 a
  // heading and no code.
  return head + R"JS(
(function () {
  var off = SESSION.off.split(',');
  if (off.indexOf('virtualize') >= 0) window.__quorvelPerfInjected = true;
  if (off.indexOf('copy') >= 0) window.__quorvelCopyInjected = true;
  if (off.indexOf('early') >= 0) {
    // The same appends without the early script's wrapper, and its style gone.
    var insert = Node.prototype.insertBefore;
    Element.prototype.appendChild = function (child) { return insert.call(this, child, null); };
    document.addEventListener('DOMContentLoaded', function () {
      document.querySelectorAll('style').forEach(function (s) {
        if (s.textContent.indexOf('content-visibility') >= 0) s.remove();
      });
    });
  }
})();
</script></head><body></body>
<script>
(function () {
  var S = SESSION.service;
  var N = S ? {main: 'main', frameRole: 'presentation', turn: 'article', turnAttr: 'data-testid',
               turnPrefix: 'conversation-turn-', role: 'data-message-author-role',
               id: 'data-message-id', code: 'pre'}
            : {main: 'div', frameRole: 'group', turn: 'section', turnAttr: 'data-test',
               turnPrefix: 'dialog-turn-', role: 'data-author', id: 'data-msg', code: 'div'};
  var TICK_MS = 20, TICKS_PER_TURN = 5, SWITCH_MS = 60000, HISTORY_TURNS = 40;
  var POOL = ['the', 'engine', 'lays', 'out', 'every', 'message', 'of', 'a', 'long',
              'conversation', 'and', 'paints', 'it', 'again', 'while', 'tokens', 'arrive'];
  var seed = 1;
  function rand(n) { seed = (seed * 1103515245 + 12345) & 0x7fffffff; return seed % n; }
  function word() { return POOL[rand(POOL.length)]; }
  function el(tag, cls, text) {
    var e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text) e.textContent = text;
    return e;
  }
  var SVG = 'http://www.w3.org/2000/svg';
  function icon() {
    var svg = document.createElementNS(SVG, 'svg');
    svg.setAttribute('viewBox', '0 0 24 24');
    svg.setAttribute('width', '20');
    svg.setAttribute('height', '20');
    var path = document.createElementNS(SVG, 'path');
    path.setAttribute('d', 'M4 4h' + (8 + rand(8)) + 'v12H4z M8 8h10v12H8z');
    path.setAttribute('fill', 'none');
    path.setAttribute('stroke', 'currentColor');
    svg.appendChild(path);
    return svg;
  }

  // The page's frame.
  var header = el('header', '', 'Conversation');
  var main = el(N.main, 'main');
  var frame = el('div', 'frame');
  frame.setAttribute('role', N.frameRole);
  var scroller = el('div', 'overflow-y-auto');
  var column = el('div', 'column');
  scroller.appendChild(column);
  frame.appendChild(scroller);
  main.appendChild(frame);
  document.body.appendChild(header);
  document.body.appendChild(main);
  document.body.appendChild(el('footer', '', 'Message'));

  var counts = {turns: 0, codeBlocks: 0, switches: 0, removedTurns: 0};
  var turnIndex = 0, messageIndex = 0;

  // A reply as a list of steps, each adding one token (a word, a code line).
  function plan(k) {
    var steps = [];
    var paragraphs = 1 + rand(3);
    for (var p = 0; p < paragraphs; p++) {
      steps.push({block: 'p'});
      var n = 20 + rand(40);
      for (var w = 0; w < n; w++) steps.push({word: w % 11 === 5 ? 'code' : 'text'});
    }
    if (k % 5 === 0) {
      steps.push({block: 'h3'});
      for (var h = 0; h < 4; h++) steps.push({word: 'text'});
    }
    steps.push({block: 'ul'});
    for (var li = 0; li < 2 + rand(4); li++) {
      steps.push({block: 'li'});
      for (var t = 0; t < 6 + rand(8); t++) steps.push({word: 'text'});
    }
    if (k % 8 === 3) steps.push({block: 'table'});
    if (k % 3 !== 2) {
      steps.push({block: 'code'});
      var lines = 10 + rand(31);
      for (var l = 0; l < lines; l++) steps.push({line: l});
    }
    return steps;
  }

  function turnShell(role) {
    var k = turnIndex++;
    var turn = el(N.turn, 'turn');
    turn.setAttribute(N.turnAttr, N.turnPrefix + k);
    turn.appendChild(el('h5', 'sr-only', role === 'user' ? 'You said:' : 'ChatGPT said:'));
    var outer = el('div', 'outer');
    var inner = el('div', 'inner');
    var message = el('div', role === 'user' ? 'bubble' : '');
    message.setAttribute(N.role, role);
    message.setAttribute(N.id, 'm-' + (messageIndex++) + '-' + rand(1e9));
    var markdown = el('div', 'markdown');
    message.appendChild(markdown);
    inner.appendChild(message);
    outer.appendChild(inner);
    turn.appendChild(outer);
    counts.turns++;
    return {turn: turn, markdown: markdown, k: k};
  }

  function actions() {
    var row = el('div', 'actions');
    for (var b = 0; b < 5; b++) {
      var button = el('button');
      button.setAttribute('aria-label', ['Copy', 'Good', 'Bad', 'Read aloud', 'Retry'][b]);
      button.appendChild(icon());
      row.appendChild(button);
    }
    return row;
  }

  // Applies one step to the reply being written into `t`.
  function apply(t, step) {
    if (step.block === 'p' || step.block === 'h3') {
      t.block = el(step.block);
      t.text = document.createTextNode('');
      t.block.appendChild(t.text);
      t.markdown.appendChild(t.block);
    } else if (step.block === 'ul') {
      t.list = el('ul');
      t.markdown.appendChild(t.list);
    } else if (step.block === 'li') {
      t.block = el('li');
      t.text = document.createTextNode('');
      t.block.appendChild(t.text);
      t.list.appendChild(t.block);
    } else if (step.block === 'table') {
      var table = el('table');
      for (var r = 0; r < 4; r++) {
        var row = el('tr');
        for (var c = 0; c < 3; c++) row.appendChild(el(r ? 'td' : 'th', '', word()));
        table.appendChild(row);
      }
      t.markdown.appendChild(table);
    } else if (step.block === 'code') {
      var box = el('div', 'codebox');
      box.appendChild(el('div', 'codebar', 'javascript'));
      var pre = el(N.code, S ? '' : 'pre');
      t.code = el(S ? 'code' : 'span', 'code');
      t.lines = 0;
      pre.appendChild(t.code);
      box.appendChild(pre);
      t.markdown.appendChild(box);
      counts.codeBlocks++;
    } else if (step.word === 'code') {
      var code = el('code', '', word());
      t.block.appendChild(code);
      t.text = document.createTextNode(' ');
      t.block.appendChild(t.text);
    } else if (step.word) {
      t.text.data += ' ' + word();
    } else {
      t.lines++;
    }
  }

  // The code so far, highlighted again from scratch as highlighters do:
  // the old spans go, new ones come.
  function highlight(t) {
    var lines = document.createDocumentFragment();
    for (var l = 0; l < t.lines; l++) {
      var line = el('span', 'line');
      line.appendChild(el('span', 'kw', 'const'));
      line.appendChild(document.createTextNode(' v' + l + ' = '));
      line.appendChild(el('span', 'num', String(l * 7 % 1000)));
      line.appendChild(document.createTextNode(' + '));
      line.appendChild(el('span', 'str', '"' + POOL[l % POOL.length] + '"'));
      line.appendChild(document.createTextNode(';\n'));
      lines.appendChild(line);
    }
    t.code.replaceChildren(lines);
  }

  function userTurn() {
    var t = turnShell('user');
    var p = el('p', '', word() + ' ' + word() + ' ' + word() + ' ' + word() + '?');
    t.markdown.appendChild(p);
    return t.turn;
  }

  function wholeReply() {
    var t = turnShell('assistant');
    var steps = plan(t.k);
    for (var i = 0; i < steps.length; i++) apply(t, steps[i]);
    if (t.code) highlight(t);
    t.turn.appendChild(actions());
    return t.turn;
  }

  function atBottom() { return scroller.scrollTop + scroller.clientHeight >= scroller.scrollHeight - 80; }
  function stick(wasAtBottom) { if (wasAtBottom) scroller.scrollTop = scroller.scrollHeight; }

  // A conversation switched inside the app: a new address, the old turns
  // gone with their column, the new one's history rendered at once.
  function openConversation() {
    var id = '';
    for (var i = 0; i < 32; i++) id += (rand(16)).toString(16);
    history.pushState({}, '', location.pathname.replace(/\/c\/.*$/, '') + '/c/' + id + location.search);
    counts.removedTurns += column.children.length;
    var fresh = el('div', 'column');
    for (var h = 0; h < HISTORY_TURNS; h++) fresh.appendChild(h % 2 ? wholeReply() : userTurn());
    scroller.replaceChild(fresh, column);
    column = fresh;
    scroller.scrollTop = scroller.scrollHeight;
    counts.switches++;
  }

  // Streaming: a user turn, then a reply that grows over TICKS_PER_TURN
  // ticks and ends with its action buttons; then the next.
  var current = null;
  function tick() {
    var wasAtBottom = atBottom();
    if (!current) {
      column.appendChild(userTurn());
      var t = turnShell('assistant');
      column.appendChild(t.turn);
      t.steps = plan(t.k);
      t.at = 0;
      t.ticks = 0;
      current = t;
    } else {
      var per = Math.ceil(current.steps.length / TICKS_PER_TURN);
      for (var i = 0; i < per && current.at < current.steps.length; i++) {
        apply(current, current.steps[current.at++]);
      }
      // The streamed text's node and the code block's spans are rendered anew.
      if (current.text) {
        var text = document.createTextNode(current.text.data);
        current.text.replaceWith(text);
        current.text = text;
      }
      if (current.code && current.lines) highlight(current);
      if (current.at >= current.steps.length) {
        current.turn.appendChild(actions());
        current = null;
      }
    }
    stick(wasAtBottom);
  }

  function report() {
    var q = 'turns=' + counts.turns + '&code=' + counts.codeBlocks + '&switches=' + counts.switches +
            '&removed=' + counts.removedTurns + '&live=' + column.children.length +
            '&nodes=' + document.getElementsByTagName('*').length +
            '&buttons=' + document.querySelectorAll('.quorvel-copy-btn').length +
            '&hidden=' + document.querySelectorAll('.virtualized-offscreen').length +
            '&visible=' + (document.visibilityState === 'visible' ? 1 : 0);
    return fetch('/stats/' + SESSION.name + '?' + q).catch(function () {});
  }

  function poll() {
    fetch('/command/' + SESSION.name).then(function (r) { return r.text(); }).then(function (word) {
      if (word === 'reload') location.reload();
    }).catch(function () {});
    report();
  }

  // The reply streams from the network, which goes on while the page is
  // hidden and its own timers are slowed down: a worker's timer stands in.
  openConversation();
  var clock = new Worker(URL.createObjectURL(new Blob(
      ['setInterval(function () { postMessage(0); }, ' + TICK_MS + ');'],
      {type: 'text/javascript'})));
  clock.onmessage = tick;
  setInterval(openConversation, SWITCH_MS);
  setInterval(poll, 1000);
})();
</script></html>
)JS";
}

}  // namespace velvane::bench
