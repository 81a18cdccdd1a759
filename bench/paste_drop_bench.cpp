// Paste benchmark: the shell's window in this process on $DISPLAY, a page
// whose paste listener notes when its event came. Prints the time from the
// paste key to the page's event for a screenshot-sized PNG (xclip) and, for
// comparison, for the engine's own text paste; then, for a 100 MiB file
// copied as a file manager does, the time to the event and the longest
// stalls of the window's main loop and of the page's frames meanwhile.

#include <X11/keysym.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "figures.h"
#include "platform/glib/url_parser.h"
#include "support/http_server.h"
#include "support/page_probe.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/test_display.h"
#include "support/window_session.h"
#include "support/x11_client.h"

namespace velvane::bench {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::HttpRequest;
using testing::HttpServer;
using testing::PageProbe;
namespace fs = std::filesystem;

// Each run pastes one picture and one text, so the page has seen 14 events before the large file,
// which is the 15th.
constexpr int kRuns = 7;
constexpr const char* kTitle = "paste bench";

// `pastes` is never emptied, so its length counts events over the whole session. `at` adds the
// page's time origin to its running clock, giving milliseconds since the Unix epoch that can be
// set against now_ms(). `frameGap` keeps the longest distance between two frames; the `if (last)`
// test skips the first frame, which has no predecessor.
constexpr const char* kPage = R"html(<!doctype html><html><body style="margin:0">
<textarea id="ta" style="width:400px;height:200px"></textarea>
<script>
window.pastes = [];
window.frameGap = 0;
let last = 0;
(function frame(t) { if (last) frameGap = Math.max(frameGap, t - last); last = t; requestAnimationFrame(frame); })();
document.getElementById('ta').addEventListener('paste', (e) => {
  const at = performance.timeOrigin + performance.now();
  const files = [...e.clipboardData.files];
  pastes.push({ at, files: files.length, size: files.reduce((s, f) => s + f.size, 0),
                text: e.clipboardData.getData('text/plain').length });
});
</script></body></html>)html";

// A 1920x1080 picture with enough detail to weigh what a screenshot does.
std::string screenshot_png() {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 1920, 1080);
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  // Rows may be padded beyond 1920 * 3 = 5760 bytes, so each row is found through the stride.
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  // The fixed seed gives the same pixels in every run of the benchmark.
  std::mt19937 random(7);
  for (int y = 0; y < 1080; ++y) {
    for (int x = 0; x < 1920; ++x) {
      guchar* p = pixels + y * stride + x * 3;
      // Cells of 8x14 pixels, a fifth of them noisy grey along diagonals. At x=16, y=42 the sum is
      // 2 + 3 = 5, so noise; at x=0, y=14 it is 1, so the smooth pale background.
      const bool text = (x / 8 + y / 14) % 5 == 0;
      p[0] = text ? static_cast<guchar>(random() % 64) : static_cast<guchar>(230 + x % 7);
      p[1] = text ? p[0] : static_cast<guchar>(232);
      p[2] = text ? p[0] : static_cast<guchar>(236 + y % 5);
    }
  }
  gchar* buffer = nullptr;
  gsize size = 0;
  gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr);
  std::string bytes(buffer, size);
  g_free(buffer);
  g_object_unref(pixbuf);
  return bytes;
}

// Wall time, not monotonic time, because the page reports its event on the epoch scale. GLib gives
// microseconds, hence the division.
double now_ms() { return static_cast<double>(g_get_real_time()) / 1000.0; }

struct Bench {
  testing::TempDir dir;
  int runs = 0;
  // An X11 selection is served by its owner on request, so the processes are kept here. Declared
  // after `dir`, they are destroyed before the directory that holds their output.
  std::vector<std::unique_ptr<testing::Process>> owners;

  void own(std::vector<std::string> argv, bool wait_exit) {
    // A fresh directory per process keeps an earlier "ready" in stdout.txt from being taken for
    // this one's.
    const fs::path out = dir.path() / ("run" + std::to_string(++runs));
    fs::create_directories(out);
    auto process = std::make_unique<testing::Process>(
        testing::Process::Options{std::move(argv), testing::own_env(), out});
    // xclip leaves a background copy serving the clipboard and its first process exits, so that
    // exit is the signal to go on. A source that stays in the foreground prints "ready" instead.
    if (wait_exit) {
      (void)process->wait(10s);
    } else {
      testing::pump_until(
          [&] {
            return fs::exists(out / "stdout.txt") &&
                   testing::read_text(out / "stdout.txt").find("ready") != std::string::npos;
          },
          10s);
    }
    owners.push_back(std::move(process));
  }

  // Taps the paste key and waits for the page's event; the latency in ms.
  double paste(PageProbe& page, int count) {
    testing::X11Client x;
    (void)page.run("document.getElementById('ta').focus(); frameGap = 0;");
    // Read after the focus script and before the tap, so the latency includes sending the keys but
    // not preparing the page.
    const double tapped = now_ms();
    x.tap({XK_Control_L, XK_v});
    // `count` is the running total of pastes in the session, not one per call; a number already
    // reached would end the wait at once with an older event.
    if (!page.wait_for("pastes.length >= " + std::to_string(count), 20s)) {
      std::fprintf(stderr, "paste %d: no event\n", count);
      return -1;
    }
    auto at = page.run("return pastes[pastes.length - 1].at;");
    return at ? std::stod(*at) - tapped : -1;
  }
};

}  // namespace
}  // namespace velvane::bench

int main() {
  using namespace velvane;
  using namespace velvane::bench;
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "no display\n");
    return 1;
  }
  // A display of its own, whose window manager gives the window the keys.
  testing::TestDisplay display;
  if (!display.ready()) {
    std::fprintf(stderr, "%s\n", display.failure().c_str());
    return 1;
  }
  testing::TempDir home;
  testing::prepare_engine_environment(home.path().string());
  HttpServer server([](const HttpRequest&) { return HttpServer::html(kPage); });
  Bench bench;
  const fs::path png_file = bench.dir.path() / "screenshot.png";
  const std::string png = screenshot_png();
  testing::write_text(png_file, png);
  const fs::path text_file = bench.dir.path() / "text.txt";
  testing::write_text(text_file, std::string(2000, 'w'));
  const fs::path big = bench.dir.path() / "big.bin";
  {
    std::ofstream out(big, std::ios::binary);
    // One MiB, refilled and written 100 times: 104,857,600 bytes. The enclosing scope closes the
    // stream, flushing the file before anything is pasted.
    std::string block(1 << 20, '\0');
    std::mt19937 random(3);
    for (int i = 0; i < 100; ++i) {
      for (auto& c : block) c = static_cast<char>(random());
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
  }

  platform::WindowDescription d = testing::test_window(server.url("/"), kTitle, {700, 400});
  d.shows_the_service = true;
  std::vector<double> image, text;
  double big_latency = -1, big_loop_gap = 0, big_frame_gap = 0;
  std::string big_seen;
  auto session = testing::run_window_session(testing::one_window(d), kTitle, [&](PageProbe& page) {
    page.wait_for("window.pastes && document.readyState === 'complete'");
    int count = 0;
    // Picture and text alternate, so slow drift of the machine touches both series alike.
    for (int i = 0; i < kRuns; ++i) {
      bench.own({"xclip", "-selection", "clipboard", "-t", "image/png", "-i", png_file.string()},
                true);
      image.push_back(bench.paste(page, ++count));
      bench.own({"xclip", "-selection", "clipboard", "-i", text_file.string()}, true);
      text.push_back(bench.paste(page, ++count));
    }
    gchar* uri = g_filename_to_uri(big.c_str(), nullptr, nullptr);
    // The URI is copied into the argument strings before it is freed below.
    bench.own({VELVANE_PASTE_SOURCE, "files", uri}, false);
    g_free(uri);
    // The window's main loop: the longest wait of a 5 ms timer meanwhile.
    struct Loop {
      gint64 last = 0;
      gint64 gap = 0;
    } loop{g_get_monotonic_time(), 0};
    const guint timer = g_timeout_add(
        5,
        [](gpointer data) -> gboolean {
          auto* l = static_cast<Loop*>(data);
          const gint64 now = g_get_monotonic_time();
          // The gap includes the timer's own 5 ms: calls at 0, 5 and 47 ms leave 42 ms, kept in
          // microseconds until the division below.
          l->gap = std::max(l->gap, now - l->last);
          l->last = now;
          return G_SOURCE_CONTINUE;
        },
        &loop);
    big_latency = bench.paste(page, ++count);
    // The timer holds the address of the local `loop`, so it must go before this callback returns.
    g_source_remove(timer);
    big_loop_gap = static_cast<double>(loop.gap) / 1000.0;
    // paste() zeroed `frameGap` just before the key, so this covers the large file alone.
    auto gap = page.run("return frameGap;");
    big_frame_gap = gap ? std::stod(*gap) : -1;
    auto seen = page.run("return pastes[pastes.length - 1];");
    big_seen = seen ? *seen : "?";
  });
  if (!session) {
    std::fprintf(stderr, "%s\n", session.error().message.c_str());
    return 1;
  }
  const Spread i = spread(image), t = spread(text);
  std::printf("screenshot PNG %zu bytes, key to paste event: median %.1f ms (%.1f-%.1f), %d runs\n",
              png.size(), i.median, i.low, i.high, kRuns);
  std::printf("engine's text paste, key to paste event: median %.1f ms (%.1f-%.1f)\n", t.median,
              t.low, t.high);
  std::printf("100 MiB file: key to paste event %.0f ms; longest main-loop stall %.1f ms; "
              "longest page frame gap %.1f ms; event %s\n",
              big_latency, big_loop_gap, big_frame_gap, big_seen.c_str());
  return 0;
}
