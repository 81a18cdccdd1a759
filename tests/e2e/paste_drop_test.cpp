// Pasted and dropped files in the shell's window, in this process on a
// display of its own: real keys and a real drag through XTest, clipboards
// owned by xclip and by a GTK application (support/paste_source.cpp), and a
// page on the service's origin that records what its listeners receive and
// hashes the files it gets.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>
// Xlib's macros (None, Bool) after GoogleTest, which uses those names.
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

#include <chrono>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/gtk_application.h"
#include "support/engine_test.h"
#include "support/http_server.h"
#include "support/page_probe.h"
#include "support/pointer.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/test_display.h"
#include "support/window_session.h"
#include "support/x11_client.h"

namespace velvane::platform {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::HttpRequest;
using testing::HttpServer;
using testing::PageProbe;
namespace fs = std::filesystem;

// The session opens the window under this title, and web_view_of_window finds the view by it, so
// both must be given this one constant.
constexpr const char* kTitle = "paste and drop test";

// A composer as the service has one: a text area, a rich-text field and a
// drop zone. Listeners on each element, on the document and on the window
// in the capture phase note every paste and drag event: its types, every
// type's data, its items and string items, and its files, which the
// element's listener hashes. `?read` also asks for the clipboard at load
// and from a timer.
constexpr const char* kComposer = R"html(<!doctype html>
<html><head><title>composer</title></head><body style="margin:0">
<textarea id="ta" style="position:absolute;left:0;top:0;width:300px;height:100px"></textarea>
<div id="ce" contenteditable="true"
     style="position:absolute;left:0;top:120px;width:300px;height:100px"><p>x</p></div>
<div id="zone" style="position:absolute;left:320px;top:0;width:300px;height:300px">drop</div>
<iframe id="fr" src="/frame" style="position:absolute;left:0;top:240px;width:300px;height:100px"></iframe>
<script>
window.log = [];
const hex = (buffer) => [...new Uint8Array(buffer)].map((b) => b.toString(16).padStart(2, '0')).join('');
async function described(file) {
  const info = { name: file.name, type: file.type, size: file.size,
                 sha256: hex(await crypto.subtle.digest('SHA-256', await file.arrayBuffer())) };
  if (file.type.startsWith('image/')) {
    try { const b = await createImageBitmap(file); info.width = b.width; info.height = b.height; }
    catch (e) { info.width = -1; }
  }
  return info;
}
function note(event, where) {
  const dt = event.clipboardData || event.dataTransfer;
  const entry = { type: event.type, where, target: event.target.id || event.target.nodeName,
                  trusted: event.isTrusted, types: dt ? [...dt.types] : null, data: {}, items: [],
                  strings: [], fileCount: dt ? dt.files.length : 0, files: [], done: false };
  log.push(entry);
  if (!dt) { entry.done = true; return; }
  for (const t of new Set([...dt.types, 'text/plain', 'text/html', 'text/uri-list', 'Files', 'URL', 'text']))
    entry.data[t] = dt.getData(t);
  const waits = [];
  for (const item of dt.items) {
    entry.items.push({ kind: item.kind, type: item.type, name: item.kind === 'file' && item.getAsFile() ? item.getAsFile().name : null });
    if (item.kind === 'string') waits.push(new Promise((r) => item.getAsString((s) => { entry.strings.push(s); r(); })));
  }
  const files = where === 'element' ? [...dt.files] : [];
  (async () => {
    for (const f of files) entry.files.push(await described(f));
    await Promise.race([Promise.all(waits), new Promise((r) => setTimeout(r, 500))]);
    entry.done = true;
  })();
}
for (const type of ['paste', 'dragenter', 'dragover', 'dragleave', 'drop']) {
  window.addEventListener(type, (e) => note(e, 'window-capture'), true);
  document.addEventListener(type, (e) => note(e, 'document'));
  for (const id of ['ta', 'ce', 'zone'])
    document.getElementById(id).addEventListener(type, (e) => note(e, 'element'));
}
const zone = document.getElementById('zone');
for (const type of ['dragenter', 'dragover', 'drop']) zone.addEventListener(type, (e) => e.preventDefault());
if (location.search.includes('read')) {
  const read = (when) => navigator.clipboard.read().then(
      (items) => log.push({ type: 'read', when, items: items.map((i) => i.types) }),
      (e) => log.push({ type: 'read', when, refused: String(e && e.name) }));
  read('load');
  setTimeout(() => read('timer'), 300);
}
</script></body></html>)html";

// ProseMirror, as chat composers are built on it, with a plugin that takes
// attachments the way such composers do: files from its paste and drop
// handlers. `taken` lists them, hashed.
constexpr const char* kEditor = R"html(<!doctype html>
<html><head><title>editor</title>
<script type="importmap">{"imports": {
  "orderedmap": "/node_modules/orderedmap/dist/index.js",
  "prosemirror-model": "/node_modules/prosemirror-model/dist/index.js",
  "prosemirror-transform": "/node_modules/prosemirror-transform/dist/index.js",
  "prosemirror-state": "/node_modules/prosemirror-state/dist/index.js",
  "prosemirror-view": "/node_modules/prosemirror-view/dist/index.js",
  "prosemirror-schema-basic": "/node_modules/prosemirror-schema-basic/dist/index.js"}}</script>
<style>.ProseMirror { height: 300px; white-space: pre-wrap; }</style>
</head><body style="margin:0">
<div id="editor" style="position:absolute;left:0;top:0;width:600px"></div>
<script type="module">
import { EditorState, Plugin } from 'prosemirror-state';
import { EditorView } from 'prosemirror-view';
import { schema } from 'prosemirror-schema-basic';
window.taken = [];
const hex = (buffer) => [...new Uint8Array(buffer)].map((b) => b.toString(16).padStart(2, '0')).join('');
function take(how, files) {
  for (const file of files) {
    const entry = { how, name: file.name, type: file.type, size: file.size };
    file.arrayBuffer().then((b) => crypto.subtle.digest('SHA-256', b))
        .then((d) => { entry.sha256 = hex(d); taken.push(entry); });
  }
  return files.length > 0;
}
const attachments = new Plugin({ props: {
  handlePaste: (view, event) => take('paste', [...(event.clipboardData ? event.clipboardData.files : [])]),
  handleDrop: (view, event) => take('drop', [...(event.dataTransfer ? event.dataTransfer.files : [])]),
}});
window.editor = new EditorView(document.getElementById('editor'),
                               { state: EditorState.create({ schema, plugins: [attachments] }) });
window.editorReady = true;
</script></body></html>)html";

// Returns the digest as lower-case hex, the same form as the page scripts' hex(), so a file hashed
// in the page compares as a plain string with the bytes the test started from.
std::string sha256_of(const std::string& bytes) {
  GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
  // The length is passed outright because picture bytes contain zeros; a length of -1 would make
  // GLib stop at the first one.
  g_checksum_update(sum, reinterpret_cast<const guchar*>(bytes.data()),
                    static_cast<gssize>(bytes.size()));
  // The string belongs to the checksum, so it is copied into hex before the checksum is freed.
  std::string hex = g_checksum_get_string(sum);
  g_checksum_free(sum);
  return hex;
}

// The path must be absolute, or GLib returns null instead of a URI; callers build theirs from
// dir_. Special characters are percent-encoded, so "notes one.txt" ends in "notes%20one.txt".
std::string file_uri(const fs::path& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string text = uri;
  g_free(uri);
  return text;
}

// A picture saved in `format` ("png", "bmp"), as its bytes.
std::string picture_bytes(const char* format, int width, int height) {
  // Three channels of 8 bits and no alpha. The picture is one flat colour, so tests tell pictures
  // apart by width and height, and each picks its own size.
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  gdk_pixbuf_fill(pixbuf, 0x3366ccff);
  gchar* buffer = nullptr;
  gsize size = 0;
  // GdkPixbuf allocates the buffer and reports its length. The copy below goes by that length,
  // since the bytes are not a terminated string, and g_free then releases the buffer.
  gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, format, nullptr, nullptr);
  std::string bytes(buffer, size);
  g_free(buffer);
  g_object_unref(pixbuf);
  return bytes;
}

// The display is shared by the whole suite, while the temporary directory, the run counter and the
// HTTP server are new for each test. A test puts something on the clipboard or opens a drag
// source, runs a window on the server's page, sends real input, and reads back the page's log.
class PasteDropTest : public testing::EngineTest {
 protected:
  static void SetUpTestSuite() {
    // The test display is made before the engine's suite setup and deleted after its teardown, so
    // it outlives whatever the base class opens on it. Without DISPLAY none is made and display_
    // stays null, which SetUp allows for.
    if (std::getenv("DISPLAY")) display_ = new testing::TestDisplay;
    EngineTest::SetUpTestSuite();
  }
  static void TearDownTestSuite() {
    EngineTest::TearDownTestSuite();
    delete display_;
  }
  void SetUp() override {
    EngineTest::SetUp();
    // A skip in the base SetUp returns only from that function, so it is checked again here;
    // otherwise a skipped test could go on to fail over the display.
    if (IsSkipped()) return;
    // A fatal failure in SetUp keeps the test body from running, so a display that did not come up
    // is reported once with its own reason and not as a row of timeouts.
    if (display_ && !display_->ready()) GTEST_FAIL() << display_->failure();
  }

  // A program on the test display, with this process's environment.
  std::unique_ptr<testing::Process> start(std::vector<std::string> argv) {
    // Each program gets its own output directory: run1, run2 and so on. The counter is raised
    // before use, so after start() returns, runs_ names the program just started; paste_source
    // relies on this.
    const fs::path out = dir_.path() / ("run" + std::to_string(++runs_));
    fs::create_directories(out);
    return std::make_unique<testing::Process>(
        testing::Process::Options{std::move(argv), testing::own_env(), out});
  }

  // Puts `bytes` on the clipboard as xclip does, with the one `target`.
  std::unique_ptr<testing::Process> xclip(const std::string& target, const std::string& bytes) {
    // start() has not raised the counter yet, hence the + 1: in a new fixture the data goes into
    // "xclip1" and the program's output into "run1".
    const fs::path file = dir_.path() / ("xclip" + std::to_string(runs_ + 1));
    testing::write_text(file, bytes);
    auto process = start({"xclip", "-selection", "clipboard", "-t", target, "-i", file.string()});
    // xclip leaves its serving copy in the background once it owns the
    // clipboard; the group goes at the end.
    EXPECT_TRUE(process->wait(10s).has_value());
    // Callers keep the returned process in a local for as long as the page is to find its data on
    // the clipboard.
    return process;
  }

  // The GTK application offering `args`, once it says it does.
  std::unique_ptr<testing::Process> paste_source(std::vector<std::string> args) {
    // The program's own path goes in front, so {"image", "64", "48"} becomes a full argument
    // vector.
    args.insert(args.begin(), VELVANE_PASTE_SOURCE);
    auto process = start(std::move(args));
    // Read after start(), so runs_ is this program's number. The wait below polls its standard
    // output for "ready"; pasting or dragging earlier could find no clipboard owner or no window.
    const fs::path out = dir_.path() / ("run" + std::to_string(runs_)) / "stdout.txt";
    EXPECT_TRUE(testing::pump_until(
        [&] { return fs::exists(out) && testing::read_text(out).find("ready") != std::string::npos; },
        10s))
        << process->stderr_text();
    return process;
  }

  // Runs the window on the composer; `body` gets the page once it is in.
  void on_composer(const std::string& query, const std::function<void(PageProbe&)>& body) {
    // The query is appended as it is, so it carries its own question mark: "?read" switches on the
    // page's clipboard reads, and an empty string leaves them off.
    WindowDescription d = testing::test_window(server_.url("/composer" + query), kTitle, {700, 400});
    d.shows_the_service = true;
    // A failed ASSERT inside body returns from body alone. The session still ends in the normal
    // way and the code after on_composer still runs, so a test that uses results there has to
    // check them again.
    auto session = testing::run_window_session(testing::one_window(d), kTitle, [&](PageProbe& page) {
      // The log exists once the page's script has begun, and "complete" comes only after the
      // embedded frame has loaded too, so body starts with the listeners in place.
      ASSERT_TRUE(page.wait_for("window.log && document.readyState === 'complete'"));
      body(page);
    });
    EXPECT_TRUE(session.ok()) << session.error().message;
  }

  // In the rich-text field the caret goes into the first child, the paragraph, at offset 1, which
  // is just after its text "x". That is why pastes there have the paragraph as their target. A
  // text area is not contentEditable and only takes the focus.
  static void focus(PageProbe& page, const std::string& id) {
    ASSERT_TRUE(page.run("const e = document.getElementById('" + id +
                         "'); e.focus(); if (e.isContentEditable) getSelection().collapse(e.firstChild, 1);")
                    .ok());
  }

  // Waits until the element's listener has seen `count` events of `type`
  // and each is noted in full; returns the whole log.
  static json log_after(PageProbe& page, const std::string& type, int count = 1) {
    // The log keeps growing over a test, so count is the total so far and not the number of new
    // events: callers that paste repeatedly pass ++n. An entry is done once its files are hashed
    // and its strings have arrived or 500 ms have passed. Entries of type "read" have no done
    // field; comparing with false lets them through.
    EXPECT_TRUE(page.wait_for("log.filter((e) => e.type === '" + type +
                              "' && e.where === 'element').length >= " + std::to_string(count) +
                              " && log.every((e) => e.done !== false)"))
        << "no " << type << " event";
    // run() hands back the value as JSON text, so it is parsed here, and strings read elsewhere in
    // these tests appear with their quotes.
    auto text = page.run("return log;");
    EXPECT_TRUE(text.ok());
    return text ? json::parse(*text) : json::array();
  }

  // One event is noted by the window, the document and the element, so this keeps one entry for
  // each, in the order they came. Only the element's entries have their files described and
  // hashed.
  static std::vector<json> element_events(const json& log, const std::string& type) {
    std::vector<json> out;
    for (const auto& e : log) {
      // The type is compared first on purpose: "read" entries have no "where", and operator[] on a
      // const json must not be given a key that is absent.
      if (e["type"] == type && e["where"] == "element") out.push_back(e);
    }
    return out;
  }

  // No local path anywhere the page could read one: types, data of every
  // type, string items, file names.
  void expect_no_paths(const json& log) {
    // Searching the dumped text covers every field at any depth. The dump leaves slashes
    // unescaped, so paths match as written, and "kind":"file" is no false hit because a quote, not
    // a colon, follows the word.
    const std::string text = log.dump();
    EXPECT_EQ(text.find("file:"), std::string::npos) << text;
    EXPECT_EQ(text.find(dir_.path().string()), std::string::npos) << text;
    // A home directory of "/" is passed over, since a single slash also occurs in harmless values
    // such as "text/plain".
    if (const char* home = std::getenv("HOME"); home && std::string(home).size() > 1) {
      EXPECT_EQ(text.find(home), std::string::npos) << text;
    }
  }

  // The keys go to whatever holds the keyboard focus, so focus() must come first. Callers list the
  // modifier before the key. A failed connection ends only this function, and the caller then
  // times out waiting for its event.
  void tap(const std::vector<unsigned long>& keys) {
    testing::X11Client x;
    ASSERT_TRUE(x.connected());
    x.tap(keys);
  }

  // Opens the page's context menu at (x, y) with a real click and picks
  // its Paste.
  static void paste_from_menu(int x, int y) {
    testing::X11Client client;
    GtkWidget* view = GTK_WIDGET(testing::web_view_of_window(kTitle));
    // Button 3, the right button, at a point in the web view's own window. The view has to be
    // looked up while the session runs, because its X window exists only then.
    testing::click_at(client.display(), gdk_x11_window_get_xid(gtk_widget_get_window(view)), x, y,
                      3);
    GtkWidget* paste = nullptr;
    ASSERT_TRUE(testing::pump_until(
        [&] {
          // GTK puts a popped-up menu in a toplevel window of its own, so the search goes through
          // the toplevels and looks at each one's child. The lists returned by GTK are freed here;
          // the widgets in them are not ours to release.
          GList* windows = gtk_window_list_toplevels();
          for (GList* l = windows; l; l = l->next) {
            GtkWidget* menu = gtk_bin_get_child(GTK_BIN(l->data));
            // Menus that are not on screen are passed over: picking an item from one would not be
            // what a user does.
            if (!menu || !GTK_IS_MENU(menu) || !gtk_widget_get_mapped(menu)) continue;
            GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
            for (GList* i = items; i; i = i->next) {
              if (!GTK_IS_MENU_ITEM(i->data)) continue;
              const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(i->data));
              // The label comes with its mnemonic underscore, and the whole text must match, so
              // longer labels that merely begin with Paste are not taken. The match is on the
              // English label.
              if (label && std::string(label) == "_Paste") paste = GTK_WIDGET(i->data);
            }
            g_list_free(items);
          }
          g_list_free(windows);
          return paste != nullptr;
        },
        10s))
        << "no Paste in the context menu";
    // Activating the item runs its action but does not close the menu. Closing it explicitly gives
    // up its input grab, so that later keys and clicks reach the page again.
    gtk_menu_item_activate(GTK_MENU_ITEM(paste));
    gtk_menu_shell_deactivate(GTK_MENU_SHELL(gtk_widget_get_parent(paste)));
  }

  // Null until SetUpTestSuite has run, and for the whole suite when DISPLAY is not set.
  static inline testing::TestDisplay* display_ = nullptr;
  testing::TempDir dir_;
  int runs_ = 0;
  // Any path without a route of its own, "/composer" among them, gets the composer page. The frame
  // comes from the same server, so tests may reach into its window from the page around it.
  HttpServer server_{[](const HttpRequest& request) {
    if (request.path == "/editor") return HttpServer::html(kEditor);
    if (request.path == "/frame") {
      return HttpServer::html(
          "<textarea id='inner'></textarea><script>window.pastes = [];"
          "addEventListener('paste', (e) => pastes.push({ files: e.clipboardData.files.length,"
          "  trusted: e.isTrusted }));</script>");
    }
    if (request.path.starts_with("/node_modules/") && request.path.find("..") == std::string::npos) {
      // The prefix is cut with its trailing slash, so "/node_modules/orderedmap/dist/index.js"
      // leaves "orderedmap/dist/index.js". The rest must be relative: joining an absolute path
      // with operator/ would discard the modules directory.
      const fs::path file =
          fs::path(VELVANE_PROSEMIRROR_MODULES) / request.path.substr(std::strlen("/node_modules/"));
      if (fs::is_regular_file(file)) {
        // Browsers refuse to run a module script that is not served with a JavaScript type, so the
        // editor would not load without this one.
        return HttpServer::reply("200 OK", "text/javascript", testing::read_text(file));
      }
      return HttpServer::reply("404 Not Found", "text/plain", "no such module");
    }
    return HttpServer::html(kComposer);
  }};
};

// ---------------------------------------------------------------------------
// Images

TEST_F(PasteDropTest, AnXclipPngArrivesByteForByteWhereverItIsPasted) {
  const std::string png = picture_bytes("png", 37, 21);
  auto owner = xclip("image/png", png);
  struct Case {
    const char* target;
    std::vector<unsigned long> keys;  // none: the context menu's Paste
  };
  const Case cases[] = {
      {"ta", {XK_Control_L, XK_v}},
      {"ce", {XK_Control_L, XK_v}},
      {"ce", {XK_Shift_L, XK_Insert}},
      {"ta", {}},
  };
  on_composer("", [&](PageProbe& page) {
    // The field's markup before any paste; it is compared at the end, after two image pastes into
    // this field.
    const auto before = page.run("return document.getElementById('ce').innerHTML;");
    int n = 0;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.target);
      focus(page, c.target);
      if (c.keys.empty()) {
        // The middle of the text area, which is 300 by 100 at the window's corner. The case
        // without keys targets "ta", so this point is right only for that element.
        paste_from_menu(150, 50);
      } else {
        tap(c.keys);
      }
      // The log is not cleared between cases, so the n-th paste is complete only when n element
      // entries are there, and the last of them is this case's.
      const json log = log_after(page, "paste", ++n);
      const json paste = element_events(log, "paste").back();
      // In the rich-text field, the paragraph holding the caret, as a browser has it.
      EXPECT_EQ(paste["target"], c.target == std::string("ta") ? "ta" : "P");
      EXPECT_EQ(paste["types"], json::parse(R"(["Files"])"));
      EXPECT_EQ(paste["items"], json::parse(R"([{"kind":"file","type":"image/png","name":"image.png"}])"));
      ASSERT_EQ(paste["files"].size(), 1u);
      EXPECT_EQ(paste["files"][0]["name"], "image.png");
      EXPECT_EQ(paste["files"][0]["type"], "image/png");
      EXPECT_EQ(paste["files"][0]["sha256"], sha256_of(png));
      // The page gets the width by decoding the file, and would report -1 for a picture it could
      // not decode, so this checks more than the label "image/png".
      EXPECT_EQ(paste["files"][0]["width"], 37);
      // Listeners on the window (capture) and the document see the same one.
      int seen = 0;
      for (const auto& e : log) seen += e["type"] == "paste" ? 1 : 0;
      // Three listeners note every paste, so after the second case there must be 6 entries. More
      // would mean that a paste reached the page twice, fewer that it did not pass all three.
      EXPECT_EQ(seen, 3 * n);
      expect_no_paths(log);
    }
    // The engine inserted no picture of its own.
    EXPECT_EQ(page.run("return document.getElementById('ce').innerHTML;").value(), before.value());
  });
}

// Here the picture's bytes change on the way, so no hash is compared: the name, the PNG type and
// the decoded size are what must hold.
TEST_F(PasteDropTest, OtherImagesArriveAsPng) {
  struct Case {
    const char* what;
    std::function<std::unique_ptr<testing::Process>()> offer;
    int width, height;
  };
  const std::string bmp = picture_bytes("bmp", 29, 17);
  const Case cases[] = {
      {"a GTK application's image", [&] { return paste_source({"image", "64", "48"}); }, 64, 48},
      {"a BMP alone", [&] { return xclip("image/bmp", bmp); }, 29, 17},
  };
  on_composer("", [&](PageProbe& page) {
    int n = 0;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      // Lives for one turn of the loop: the paste is fully noted before this owner goes, and the
      // next case then puts its own picture on the clipboard.
      auto owner = c.offer();
      focus(page, "ta");
      tap({XK_Control_L, XK_v});
      const json paste = element_events(log_after(page, "paste", ++n), "paste").back();
      ASSERT_EQ(paste["files"].size(), 1u);
      EXPECT_EQ(paste["files"][0]["name"], "image.png");
      EXPECT_EQ(paste["files"][0]["type"], "image/png");
      EXPECT_EQ(paste["files"][0]["width"], c.width);
      EXPECT_EQ(paste["files"][0]["height"], c.height);
    }
  });
}

TEST_F(PasteDropTest, APasteInAFrameStaysTheEngines) {
  auto owner = xclip("image/png", picture_bytes("png", 6, 6));
  on_composer("", [&](PageProbe& page) {
    const std::string frame = "document.getElementById('fr').contentWindow";
    ASSERT_TRUE(page.wait_for(frame + ".pastes"));
    // The focus is set inside the frame's document, so the key press below pastes there and not
    // into the composer.
    ASSERT_TRUE(page.run(frame + ".document.getElementById('inner').focus();").ok());
    tap({XK_Control_L, XK_v});
    ASSERT_TRUE(page.wait_for(frame + ".pastes.length === 1"));
    // The frame's own paste, from the engine; the page around it got none.
    EXPECT_EQ(page.run("return " + frame + ".pastes;").value(), R"([{"files":0,"trusted":true}])");
    // Events in a frame's document do not travel to the page around it, so any entry here would be
    // a paste sent to the outer page by something else.
    EXPECT_EQ(page.run("return log.filter((e) => e.type === 'paste').length;").value(), "0");
  });
}

// ---------------------------------------------------------------------------
// Files

TEST_F(PasteDropTest, FilesCopiedInAFileManagerArriveWithNamesTypesAndBytes) {
  // The space is deliberate: it is "%20" in the URI that is offered, and the page must get the
  // name with a plain space.
  const fs::path notes = dir_.path() / "notes one.txt";
  const fs::path photo = dir_.path() / "photo.png";
  const std::string text = "first line\nsecond line\n";
  const std::string png = picture_bytes("png", 5, 5);
  testing::write_text(notes, text);
  testing::write_text(photo, png);
  auto owner = paste_source({"files", file_uri(notes), file_uri(photo)});
  on_composer("", [&](PageProbe& page) {
    focus(page, "ce");
    tap({XK_Control_L, XK_v});
    const json log = log_after(page, "paste");
    const auto pastes = element_events(log, "paste");
    ASSERT_EQ(pastes.size(), 1u);
    EXPECT_EQ(pastes[0]["types"], json::parse(R"(["Files"])"));
    // The order is that of the copied list. Width and height belong to the picture alone, because
    // the page adds them only for image types. Writing the expected value out and parsing it again
    // brings it into the form of the parsed log.
    EXPECT_EQ(pastes[0]["files"], json::parse(json::array({
                                                  {{"name", "notes one.txt"},
                                                   {"type", "text/plain"},
                                                   {"size", text.size()},
                                                   {"sha256", sha256_of(text)}},
                                                  {{"name", "photo.png"},
                                                   {"type", "image/png"},
                                                   {"size", png.size()},
                                                   {"sha256", sha256_of(png)},
                                                   {"width", 5},
                                                   {"height", 5}},
                                              })
                                                  .dump()));
    // No address pasted as text.
    EXPECT_EQ(page.run("return document.getElementById('ce').textContent;").value(), "\"x\"");
    expect_no_paths(log);
  });
}

// Three entries that cannot be attached come before one that can, so the test also shows that a
// refusal does not stop the files after it.
TEST_F(PasteDropTest, OversizedUnreadableAndFolderFilesAreLeftOutWithOneLineEach) {
  const fs::path big = dir_.path() / "big.bin";
  const fs::path folder = dir_.path() / "Photos";
  const fs::path small = dir_.path() / "small.txt";
  { std::ofstream(big).close(); }
  // One MiB over the limit named in the message: 513 * 1048576 = 537919488 bytes. resize_file
  // needs an existing file, which is why an empty one is created just before.
  fs::resize_file(big, 513ull * 1024 * 1024);  // sparse
  fs::create_directory(folder);
  testing::write_text(small, "kept");
  const fs::path gone = dir_.path() / "gone.txt";
  // The link's target is never created, so the name is in the directory but opening it fails with
  // "no such file".
  fs::create_symlink(dir_.path() / "nowhere", gone);
  auto owner =
      paste_source({"files", file_uri(big), file_uri(folder), file_uri(gone), file_uri(small)});

  // Standard error into a file meanwhile.
  const fs::path captured = dir_.path() / "stderr.txt";
  // Descriptor 2 itself is redirected, which catches whatever this process writes there by any
  // route. The flush sends earlier output to the old destination, and the duplicate is kept to
  // restore it.
  std::fflush(stderr);
  const int saved = dup(2);
  FILE* sink = std::fopen(captured.c_str(), "w");
  dup2(fileno(sink), 2);
  json log;
  on_composer("", [&](PageProbe& page) {
    focus(page, "ta");
    tap({XK_Control_L, XK_v});
    log = log_after(page, "paste");
  });
  // Flushed while descriptor 2 still points at the file, so the last lines are captured; only then
  // is the old standard error put back and the spare descriptor closed.
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::fclose(sink);

  // If the body stopped early, log is still null. Going through a null json yields nothing, so the
  // size check below ends the test before anything is indexed.
  const auto pastes = element_events(log, "paste");
  ASSERT_EQ(pastes.size(), 1u);
  ASSERT_EQ(pastes[0]["files"].size(), 1u);
  EXPECT_EQ(pastes[0]["files"][0]["name"], "small.txt");
  std::vector<std::string> lines;
  std::ifstream in(captured);
  for (std::string line; std::getline(in, line);) {
    // Other libraries may write to standard error too, so only these two prefixes count. A
    // "[drop]" line is collected as well and would fail the comparison, since this was a paste.
    if (line.starts_with("[paste]") || line.starts_with("[drop]")) lines.push_back(line);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "[paste] not attached: big.bin: larger than 512 MiB",
                       "[paste] not attached: Photos: a folder",
                       "[paste] not attached: gone.txt: cannot be read: no such file",
                   }));
}

// ---------------------------------------------------------------------------
// Drops

// Presses on the drag source's window, moves in steps over the web view's
// drop zone and lets go there, one step a loop turn apart.
void drag_to(Display* display, ::Window from, ::Window to, int to_x, int to_y) {
  // XTest moves the pointer in screen coordinates, so points inside the two windows are first
  // translated to the root window.
  auto root_point = [&](::Window w, int x, int y) {
    ::Window child;
    int rx = 0, ry = 0;
    XTranslateCoordinates(display, w, DefaultRootWindow(display), x, y, &rx, &ry, &child);
    return std::pair{rx, ry};
  };
  const auto [sx, sy] = root_point(from, 100, 100);
  const auto [tx, ty] = root_point(to, to_x, to_y);
  // Waits by running the main loop instead of sleeping: the window under the drag lives in this
  // process and would not answer drag messages while blocked. The 1 s is only an upper bound on
  // the 30 ms pause.
  auto pause = [] {
    auto until = std::chrono::steady_clock::now() + 30ms;
    testing::pump_until([&] { return std::chrono::steady_clock::now() >= until; }, 1s);
  };
  // The pointer is over the source before the button goes down, so the press lands in its window.
  // Screen -1 means the one the pointer is on.
  XTestFakeMotionEvent(display, -1, sx, sy, CurrentTime);
  XSync(display, False);
  pause();
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XSync(display, False);
  pause();
  constexpr int kSteps = 30;
  for (int i = 1; i <= kSteps; ++i) {
    // Multiplying before dividing keeps the integer steps even and makes the last one exact: from
    // 100 to 400, step 1 is 110 and step 30 is 400. Moving with the button held is also what makes
    // GTK start the drag.
    XTestFakeMotionEvent(display, -1, sx + (tx - sx) * i / kSteps, sy + (ty - sy) * i / kSteps,
                         CurrentTime);
    XSync(display, False);
    pause();
  }
  for (int i = 0; i < 5; ++i) {  // a few moves over the target, as a hand makes
    // Each move shifts by one pixel, because repeating a position produces no real motion. The
    // release therefore happens at tx + 4, and the target needs that much room to its right.
    XTestFakeMotionEvent(display, -1, tx + i, ty, CurrentTime);
    XSync(display, False);
    pause();
  }
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XSync(display, False);
}

// Walks the whole window tree, not just the root's children, because a window manager may put a
// window inside a frame of its own. Windows that carry the title but are not on screen are left
// out, as a press on them would go elsewhere.
std::vector<::Window> viewable_titled(testing::X11Client& x, const std::string& title) {
  std::vector<::Window> found;
  std::function<void(::Window)> walk = [&](::Window w) {
    XWindowAttributes attrs;
    if (x.title(w) == title && XGetWindowAttributes(x.display(), w, &attrs) &&
        attrs.map_state == IsViewable) {
      found.push_back(w);
    }
    ::Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(x.display(), w, &root, &parent, &children, &count)) return;
    for (unsigned i = 0; i < count; ++i) walk(children[i]);
    if (children) XFree(children);
  };
  walk(DefaultRootWindow(x.display()));
  return found;
}

TEST_F(PasteDropTest, FilesDraggedFromAGtkApplicationDropWithTheirBytesAndNoPaths) {
  const fs::path notes = dir_.path() / "dragged.txt";
  const fs::path photo = dir_.path() / "dragged.png";
  const std::string text = "dragged text";
  const std::string png = picture_bytes("png", 9, 4);
  testing::write_text(notes, text);
  testing::write_text(photo, png);
  auto source = paste_source({"drag", file_uri(notes), file_uri(photo)});
  struct Case {
    const char* target;
    int x, y;
    bool accepts;  // the page takes the drag over it
  };
  // Both points are centres: the zone covers 320 to 620 across and 0 to 300 down, the text area 0
  // to 300 and 0 to 100. Only the zone cancels dragenter and dragover, which is how a page accepts
  // a drag.
  const Case cases[] = {
      {"zone", 470, 150, true},
      // A text area that does not take files: nothing dropped, no path typed in.
      {"ta", 150, 50, false},
  };
  on_composer("", [&](PageProbe& page) {
    testing::X11Client x;
    ASSERT_TRUE(x.connected());
    // GTK sets no _NET_WM_PID here: the source is found by its title.
    std::vector<::Window> windows;
    ASSERT_TRUE(testing::pump_until(
        [&] { return !(windows = viewable_titled(x, "drag source")).empty(); }, 10s))
        << source->stderr_text();
    GtkWidget* view = GTK_WIDGET(testing::web_view_of_window(kTitle));
    for (const Case& c : cases) {
      SCOPED_TRACE(c.target);
      // Emptied before each case, so that the order of events and the count of drops below concern
      // this drag alone.
      ASSERT_TRUE(page.run("log.length = 0;").ok());
      drag_to(x.display(), windows.front(), gdk_x11_window_get_xid(gtk_widget_get_window(view)),
              c.x, c.y);
      const std::string last = c.accepts ? "drop" : "dragleave";
      // The target is part of the condition because the pointer may cross other elements on its
      // way, and leaving one of them would satisfy log_after on its own.
      ASSERT_TRUE(page.wait_for("log.some((e) => e.where === 'element' && e.type === '" + last +
                                "' && e.target === '" + c.target + "')"));
      const json log = log_after(page, last);
      // In order: the target lights up, is dragged over, and takes the drop
      // (or is left).
      std::vector<std::string> seen;
      for (const auto& e : log) {
        if (e["where"] != "element" || e["target"] != c.target) continue;
        // Runs of the same type become one entry: dragenter, dragover, dragover, drop turns into
        // three. The number of dragover events depends on timing, but the order does not.
        if (seen.empty() || seen.back() != e["type"]) seen.push_back(e["type"]);
      }
      EXPECT_EQ(seen, (std::vector<std::string>{"dragenter", "dragover",
                                                c.accepts ? "drop" : "dragleave"}))
          << ::testing::PrintToString(seen);
      const auto overs = element_events(log, "dragover");
      ASSERT_FALSE(overs.empty());
      EXPECT_EQ(overs.back()["types"], json::parse(R"(["Files"])"));
      EXPECT_EQ(overs.back()["items"].size(), 2u);
      const auto drops = element_events(log, "drop");
      if (c.accepts) {
        ASSERT_EQ(drops.size(), 1u);
        EXPECT_EQ(drops[0]["types"], json::parse(R"(["Files"])"));
        ASSERT_EQ(drops[0]["files"].size(), 2u);
        EXPECT_EQ(drops[0]["files"][0]["name"], "dragged.txt");
        EXPECT_EQ(drops[0]["files"][0]["type"], "text/plain");
        EXPECT_EQ(drops[0]["files"][0]["sha256"], sha256_of(text));
        EXPECT_EQ(drops[0]["files"][1]["name"], "dragged.png");
        EXPECT_EQ(drops[0]["files"][1]["type"], "image/png");
        EXPECT_EQ(drops[0]["files"][1]["sha256"], sha256_of(png));
      } else {
        EXPECT_TRUE(drops.empty());
      }
      expect_no_paths(log);
      // The text area stayed empty, so no path was typed in, and the address is unchanged, so the
      // engine did not open a dropped file in place of the page.
      EXPECT_EQ(page.run("return [document.getElementById('ta').value, location.pathname];").value(),
                R"(["","/composer"])");
    }
  });
}

TEST_F(PasteDropTest, ARichTextEditorTakesThePastedImageAndTheDroppedFile) {
  const std::string png = picture_bytes("png", 12, 12);
  const fs::path report = dir_.path() / "report.txt";
  const std::string text = "a dropped report";
  testing::write_text(report, text);
  WindowDescription d = testing::test_window(server_.url("/editor"), kTitle, {700, 400});
  d.shows_the_service = true;
  auto session = testing::run_window_session(testing::one_window(d), kTitle, [&](PageProbe& page) {
    ASSERT_TRUE(page.wait_for("window.editorReady === true")) << "the editor did not load";
    ASSERT_TRUE(page.run("editor.focus();").ok());
    // The editor's document before either attachment, to compare with at the end.
    const std::string doc = page.run("return editor.state.doc.toJSON();").value();
    {
      auto owner = xclip("image/png", png);
      tap({XK_Control_L, XK_v});
      // An entry is added to taken only after its hash is ready, so the length alone says it is
      // complete. Waiting here also fixes the order, paste before drop, that the comparison below
      // expects.
      ASSERT_TRUE(page.wait_for("taken.length === 1"));
    }
    auto source = paste_source({"drag", file_uri(report)});
    testing::X11Client x;
    std::vector<::Window> windows;
    ASSERT_TRUE(testing::pump_until(
        [&] { return !(windows = viewable_titled(x, "drag source")).empty(); }, 10s));
    GtkWidget* view = GTK_WIDGET(testing::web_view_of_window(kTitle));
    // The middle of the editor, which is 600 wide and 300 high.
    drag_to(x.display(), windows.front(), gdk_x11_window_get_xid(gtk_widget_get_window(view)), 300,
            150);
    ASSERT_TRUE(page.wait_for("taken.length === 2"));
    EXPECT_EQ(json::parse(page.run("return taken;").value()),
              json::parse(json::array({{{"how", "paste"},
                                        {"name", "image.png"},
                                        {"type", "image/png"},
                                        {"size", png.size()},
                                        {"sha256", sha256_of(png)}},
                                       {{"how", "drop"},
                                        {"name", "report.txt"},
                                        {"type", "text/plain"},
                                        {"size", text.size()},
                                        {"sha256", sha256_of(text)}}})
                              .dump()));
    // Neither the engine's picture nor a path went into the document.
    EXPECT_EQ(page.run("return editor.state.doc.toJSON();").value(), doc);
  });
  EXPECT_TRUE(session.ok()) << session.error().message;
}

// ---------------------------------------------------------------------------
// Text and markup, and the clipboard without the user

TEST_F(PasteDropTest, TextAndMarkupPastesStayTheEngines) {
  // Letters outside ASCII, so that a wrong encoding on the way would show in the comparison.
  const std::string text = "héllo, wörld — once";
  on_composer("", [&](PageProbe& page) {
    {
      auto owner = xclip("UTF8_STRING", text);
      focus(page, "ta");
      tap({XK_Control_L, XK_v});
      const json log = log_after(page, "paste");
      const auto pastes = element_events(log, "paste");
      ASSERT_EQ(pastes.size(), 1u);
      EXPECT_EQ(pastes[0]["data"]["text/plain"], text);
      EXPECT_TRUE(pastes[0]["trusted"]);
      // The engine inserts the text after the event's listeners have run, so a finished log entry
      // does not yet mean that the field has changed.
      ASSERT_TRUE(page.wait_for("document.getElementById('ta').value.length > 0"));
      // The expected text is dumped as JSON to match the quoted form in which run() returns a
      // string.
      EXPECT_EQ(page.run("return document.getElementById('ta').value;").value(), json(text).dump());
    }
    {
      auto owner = paste_source({"html", "<b>bold</b> and plain", "bold and plain"});
      focus(page, "ce");
      tap({XK_Control_L, XK_v});
      // The earlier paste into the text area is still in the log, so this one is the second.
      const json log = log_after(page, "paste", 2);
      const json paste = element_events(log, "paste").back();
      // The engine's markup, with its styles: the bold stays.
      const std::string markup = paste["data"]["text/html"];
      // The opening tag is matched without its closing bracket because the engine may add
      // attributes to it, as in <b style="...">bold</b>.
      EXPECT_NE(markup.find("<b"), std::string::npos) << markup;
      EXPECT_NE(markup.find(">bold</b>"), std::string::npos) << markup;
      EXPECT_EQ(paste["data"]["text/plain"], "bold and plain");
      ASSERT_TRUE(page.wait_for("document.getElementById('ce').querySelector('b')"));
      EXPECT_EQ(page.run("return document.getElementById('ce').querySelector('b').textContent;")
                    .value(),
                "\"bold\"");
      expect_no_paths(log);
    }
  });
}

// A picture is on the clipboard throughout, so the page's reads have something to find and an
// empty clipboard cannot explain a refusal.
TEST_F(PasteDropTest, TheClipboardIsNotReadWithoutAPaste) {
  auto owner = xclip("image/png", picture_bytes("png", 8, 8));
  on_composer("?read", [&](PageProbe& page) {
    // The page asked at load and from a timer: both refused. A paste
    // after them still gets its file.
    ASSERT_TRUE(page.wait_for("log.filter((e) => e.type === 'read').length === 2"));
    focus(page, "ta");
    tap({XK_Control_L, XK_v});
    const json log = log_after(page, "paste");
    int refused = 0;
    for (const auto& e : log) {
      if (e["type"] != "read") continue;
      // The page records "items" only when a read succeeds, and the error's name when it does not.
      // Any error other than NotAllowedError leaves the count below 2.
      EXPECT_FALSE(e.contains("items")) << e.dump();
      refused += e.value("refused", "") == "NotAllowedError" ? 1 : 0;
    }
    EXPECT_EQ(refused, 2);
    EXPECT_EQ(element_events(log, "paste").at(0)["files"].size(), 1u);
  });
}

}  // namespace
}  // namespace velvane::platform
