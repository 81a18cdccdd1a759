// Evaluated after every top-level page load: gives every code block with
// text a "Copy" button, shown on hover, that copies the block's code.
(function () {
  if (window.__quorvelCopyInjected) return;
  window.__quorvelCopyInjected = true;

  var BUTTON_CLASS = 'quorvel-copy-btn';
  var LABEL_RESET_MS = 1500;
  var SCAN_DELAY_MS = 300;
  var BUTTON_STYLE = [
    'position:absolute',
    'top:6px',
    'right:6px',
    'padding:2px 8px',
    'font-size:11px',
    'background:rgba(255,255,255,0.12)',
    'color:#ccc',
    'border:1px solid rgba(255,255,255,0.2)',
    'border-radius:4px',
    'cursor:pointer',
    'z-index:9999',
    'opacity:0',
    'transition:opacity 0.15s',
  ].join(';');
  var scanTimer = null;

  function createCopyButton(codeEl) {
    var button = document.createElement('button');
    button.className = BUTTON_CLASS;
    button.textContent = 'Copy';
    button.style.cssText = BUTTON_STYLE;
    function showLabel(label) {
      button.textContent = label;
      setTimeout(function () {
        button.textContent = 'Copy';
      }, LABEL_RESET_MS);
    }
    button.addEventListener('click', function (event) {
      event.stopPropagation();
      event.preventDefault();
      var text = codeEl.textContent || '';
      navigator.clipboard.writeText(text).then(
          function () {
            showLabel('Copied!');
          },
          function () {
            showLabel('Failed');
          });
    });
    return button;
  }

  function processNode(root) {
    var blocks = (root || document).querySelectorAll('pre');
    for (var i = 0; i < blocks.length; i++) {
      var block = blocks[i];
      if (block.querySelector('.' + BUTTON_CLASS)) continue;
      var codeEl = block.querySelector('code') || block;
      if (!(codeEl.textContent || '').trim()) continue;
      if (getComputedStyle(block).position === 'static') block.style.position = 'relative';
      addButton(block, createCopyButton(codeEl));
    }
  }

  function addButton(block, button) {
    block.appendChild(button);
    block.addEventListener('mouseenter', function () {
      button.style.opacity = '1';
    });
    block.addEventListener('mouseleave', function () {
      button.style.opacity = '0';
    });
  }

  // One scan SCAN_DELAY_MS after the first change that follows the last
  // scan, however often the page changes meanwhile: a page that streams
  // without pause would push a scan that each change put off ever further
  // away. The scan looks at the whole document, so nothing is kept of the
  // changes themselves (their records hold the nodes they added and
  // removed).
  function scan() {
    scanTimer = null;
    processNode(document);
  }

  processNode(document);

  var observer = new MutationObserver(function () {
    if (scanTimer === null) scanTimer = setTimeout(scan, SCAN_DELAY_MS);
  });
  observer.observe(document.body, {childList: true, subtree: true});
})();
