#pragma once

// Times a shortcut on the real program: from the toggle being sent to the
// window's map state changing, as another X client sees it.

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include "figures.h"
#include "support/x11_client.h"
// After the support headers: Xlib defines None and Status.
#include <X11/Xlib.h>

namespace velvane::bench {

// Toggles `count` times with `toggle`, timing each to the map change of
// `w`; `prepare`, when given, runs before each toggle's clock starts.
inline std::vector<double> time_toggles(testing::X11Client& x, ::Window w, int count,
                                        const std::function<void()>& toggle,
                                        const std::function<void(int)>& prepare = {}) {
  using Clock = std::chrono::steady_clock;
  Display* d = x.display();
  XSelectInput(d, w, StructureNotifyMask);
  std::vector<double> latencies;
  for (int i = 0; i < count; ++i) {
    if (prepare) prepare(i);
    XSync(d, True);  // drop what came before
    const int want = (i % 2 == 0) ? UnmapNotify : MapNotify;
    const auto start = Clock::now();
    toggle();
    XEvent event;
    do {
      XWindowEvent(d, w, StructureNotifyMask, &event);
    } while (event.type != want);
    latencies.push_back(ms_since(start, Clock::now()));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return latencies;
}

// "<what> over <n> toggles (<how>)" and the spread of the latencies.
inline void print_toggle_latency(const char* what, const char* how,
                                 const std::vector<double>& latencies) {
  const Spread latency = spread(latencies);
  std::printf("%s over %zu toggles (%s)\n", what, latencies.size(), how);
  std::printf("  median %.2f ms  [min %.2f .. p90 %.2f .. max %.2f]\n", latency.median, latency.low,
              percentile(latencies, 0.9), latency.high);
}

}  // namespace velvane::bench
