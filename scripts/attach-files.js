// Files the user pastes or drops, in the program's own isolated world of the
// top document. The host reads the files and hands them over here in
// pieces; this script makes `File`s of them and dispatches a paste or drop
// event holding them, as a browser would, to the element the user pasted or
// dropped into. Page code cannot reach this world.
//
// While a drag of local files is over the page, the engine's own drag
// events (which carry the files' paths and no files) stop here; the page
// gets the same events with a DataTransfer listing the files instead.
(function () {
  if (window.__quorvelFiles) return;
  var transfers = new Map();
  var drag = null;       // { id, entries: [{ name, type }] } while local files are dragged
  var heldDrop = null;   // the engine's drop, waiting for its files: { target, init, accepted }
  var accepted = false;  // whether the page took the last dragover

  function decoded(text) {
    if (typeof Uint8Array.fromBase64 === "function") return Uint8Array.fromBase64(text);
    var raw = atob(text);
    var bytes = new Uint8Array(raw.length);
    for (var i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
    return bytes;
  }

  // The focused element, through open shadow roots; in an editing host, the
  // element holding the caret, where a browser sends the paste. Null when
  // the focus is in a frame: that is another document's paste.
  function pasteTarget() {
    var element = document.activeElement;
    while (element && element.shadowRoot && element.shadowRoot.activeElement) {
      element = element.shadowRoot.activeElement;
    }
    if (element && /^(IFRAME|FRAME|OBJECT|EMBED)$/.test(element.tagName)) return null;
    if (element && element.isContentEditable) {
      var root = element.getRootNode();
      var selection = root.getSelection ? root.getSelection() : document.getSelection();
      var node = selection && selection.anchorNode;
      if (node && element.contains(node)) {
        return node.nodeType === Node.ELEMENT_NODE ? node : node.parentElement;
      }
    }
    return element || document.body || document.documentElement;
  }

  function holding(files) {
    var transfer = new DataTransfer();
    files.forEach(function (file) { transfer.items.add(file); });
    return transfer;
  }

  // What a drag event says of the pointer and keys, for the page's copy.
  function dragInit(event, transfer) {
    return {
      bubbles: true, cancelable: event.type !== "dragleave", composed: true,
      view: window, detail: event.detail,
      screenX: event.screenX, screenY: event.screenY, clientX: event.clientX, clientY: event.clientY,
      ctrlKey: event.ctrlKey, shiftKey: event.shiftKey, altKey: event.altKey, metaKey: event.metaKey,
      button: event.button, buttons: event.buttons, relatedTarget: event.relatedTarget,
      dataTransfer: transfer,
    };
  }

  // Stand-ins with the dragged files' names and types: a browser lists a
  // drag's files in its types and items before the drop.
  function draggedEntries() {
    return holding(drag.entries.map(function (entry) {
      return new File([], entry.name, { type: entry.type });
    }));
  }

  function dispatchDrop(held, files) {
    if (!held.accepted) {
      held.target.dispatchEvent(new DragEvent("dragleave", dragInit(held.init, holding([]))));
      return;
    }
    held.target.dispatchEvent(new DragEvent("drop", dragInit(held.init, holding(files))));
  }

  ["dragenter", "dragover", "dragleave", "drop"].forEach(function (type) {
    window.addEventListener(type, function (event) {
      if (!drag || !event.isTrusted) return;
      event.stopImmediatePropagation();
      // Taken always, so that the engine neither inserts the paths as text
      // nor opens the file; the page's copy decides what happens.
      event.preventDefault();
      if (type === "drop") {
        var held = { target: event.target, init: dragInit(event, null), accepted: accepted };
        held.init.type = "drop";
        var done = transfers.get(drag.id);
        if (done && done.files) {
          transfers.delete(drag.id);
          drag = null;
          dispatchDrop(held, done.files);
        } else {
          heldDrop = held;
        }
        return;
      }
      var copy = new DragEvent(type, dragInit(event, draggedEntries()));
      var taken = !event.target.dispatchEvent(copy);
      if (type === "dragover" || type === "dragenter") {
        accepted = taken;
        if (event.dataTransfer) {
          event.dataTransfer.dropEffect =
              taken && copy.dataTransfer.dropEffect !== "none" ? copy.dataTransfer.dropEffect : "copy";
        }
      }
    }, true);
  });

  // The host's calls. Each answers false once the document it was meant
  // for is gone, so that the host stops.
  Object.defineProperty(window, "__quorvelFiles", {
    value: Object.freeze({
      // A drag of local files came over the page: their names and types.
      dragStarted: function (id, entries) {
        drag = { id: id, entries: entries };
        accepted = false;
        heldDrop = null;
        return true;
      },
      // The drag left the view, or was dropped. A drop whose files are on
      // their way keeps the drag until they are in; should the engine's
      // drop never come, it goes after a while, so that no later drag is
      // taken for this one.
      dragEnded: function (id) {
        if (!drag || drag.id !== id) return true;
        if (!heldDrop && !transfers.has(id)) {
          drag = null;
          return true;
        }
        setTimeout(function () {
          if (drag && drag.id === id && !heldDrop) {
            drag = null;
            transfers.delete(id);
          }
        }, 2000);
        return true;
      },
      // A paste or drop whose files follow. A paste goes to the element
      // focused now; false when that is in a frame.
      begin: function (id, gesture) {
        var target = gesture === "paste" ? pasteTarget() : null;
        if (gesture === "paste" && !target) return false;
        transfers.set(id, { gesture: gesture, target: target, ready: [], current: null,
                            files: null });
        return true;
      },
      file: function (id, name, type, lastModified) {
        var transfer = transfers.get(id);
        if (!transfer) return false;
        transfer.current = { name: name, type: type, lastModified: lastModified, blob: null };
        return true;
      },
      chunk: function (id, text) {
        var transfer = transfers.get(id);
        if (!transfer || !transfer.current) return false;
        // A blob of the blob so far and the piece: each piece is copied
        // once, as it comes, and the file at the end copies nothing. (One
        // File of all the pieces would stall the page while it copies them.)
        var c = transfer.current;
        var piece = decoded(text);
        c.blob = new Blob(c.blob ? [c.blob, piece] : [piece]);
        return true;
      },
      fileDone: function (id) {
        var transfer = transfers.get(id);
        if (!transfer || !transfer.current) return false;
        var c = transfer.current;
        transfer.ready.push(new File(c.blob ? [c.blob] : [], c.name,
                                     { type: c.type, lastModified: c.lastModified }));
        transfer.current = null;
        return true;
      },
      // A file that could not be read to its end is left out.
      fileFailed: function (id) {
        var transfer = transfers.get(id);
        if (!transfer) return false;
        transfer.current = null;
        return true;
      },
      finish: function (id) {
        var transfer = transfers.get(id);
        if (!transfer) return false;
        if (transfer.gesture === "paste") {
          transfers.delete(id);
          var target = transfer.target.isConnected ? transfer.target : pasteTarget();
          if (!target) return true;
          target.dispatchEvent(new ClipboardEvent("paste", {
            bubbles: true, cancelable: true, composed: true, clipboardData: holding(transfer.ready),
          }));
          return true;
        }
        if (heldDrop && drag && drag.id === id) {
          var held = heldDrop;
          heldDrop = null;
          drag = null;
          transfers.delete(id);
          dispatchDrop(held, transfer.ready);
        } else {
          transfer.files = transfer.ready;  // the engine's drop is still on its way
        }
        return true;
      },
    }),
  });
})();
