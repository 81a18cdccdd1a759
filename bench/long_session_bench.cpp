// Long-session benchmark: the real program kept open on a page built like
// the service's conversation view while replies stream without pause, the
// conversation switches inside the app every minute, the window is hidden
// and shown with the shortcut now and then, and the page reloads twice
// (or as often as --reloads says).
// Beside it, at the same time, the same program on the control page: the
// same markup and content with the names the page scripts look for
// renamed. Each runs on a display and session bus of its own (the shortcut
// is grabbed display-wide). Prints the web process's anonymous memory over
// time and its slope (a linear fit from a fifth of the run to its end) for
// each page, and the ratio of the slopes.
//
//   long_session_bench [MINUTES] [attribute[=PROGRAM]] [--samples=CSV] [--other=PROGRAM]...
//                      [--rotate=N] [--collect] [--reloads=N]
// MINUTES defaults to 10. With "attribute", three more pages run beside
// them: the service-like page with one page script opted out each, so that
// the growth can be laid at a script's door; by this build of the program,
// or by PROGRAM. --samples writes every sample (one each 5 s) to a CSV
// file. Each --other=PROGRAM runs another build of the program (such as one
// with other page scripts) on the service-like page beside them, as
// "other", or "other1", "other2", ... when there are several.
// --rotate=N moves the first N pages to the end of the slot order (the
// order in which the programs start, are sampled and are toggled), so that
// a bias of a slot can be told from one of a page; the order is printed.
// --collect is a diagnostic: JSC in every web process collects its whole
// heap once a second (no young generation, a collection on a timer, dead
// objects swept at once), so that memory the engine keeps can be told from
// garbage it has not collected yet. --reloads=N reloads every page N times,
// evenly spaced (the k-th at k/(N+1) of the run; 0: never); without it, twice,
// at 0.4 and 0.75 of the run. JSC_* variables of the bench's own
// environment (such as JSC_logGC=1) reach the programs and their web
// processes too.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "long_session_page.h"
#include "proc_figures.h"
#include "support/http_server.h"
#include "support/process.h"
#include "support/session_bus.h"
#include "support/temp_dir.h"
#include "support/test_display.h"
#include "support/x11_client.h"
// After the support headers: Xlib defines None and Status.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace velvane::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kSample = 5s;
constexpr auto kHideEvery = 120s;  // the first at 90 s
constexpr auto kHiddenFor = 30s;

struct Page {
  std::string name;  // in the page's paths and the printed table
  bool service;
  std::string off;      // page scripts the page opts out of
  std::string program;  // the program's binary
};

// One program on a display of its own, and its samples.
struct Contender {
  Page page;
  std::unique_ptr<TestDisplay> display;
  std::unique_ptr<SessionBus> bus;
  std::unique_ptr<X11Client> x;
  std::unique_ptr<TempDir> home;
  std::unique_ptr<Process> program;
  ::Window window = 0;
  std::vector<double> minutes, web_anon, ui_anon;
};

// The anonymous PSS of `pids`, in MiB.
double anon_mib(const std::vector<pid_t>& pids) {
  long total = 0;
  for (pid_t pid : pids) total += bench::anon_pss_kib(pid);
  return static_cast<double>(total) / 1024.0;
}

// The least-squares slope of y over x, per unit of x, for x >= from.
double slope(const std::vector<double>& x, const std::vector<double>& y, double from) {
  double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (x[i] < from) continue;
    n += 1, sx += x[i], sy += y[i], sxx += x[i] * x[i], sxy += x[i] * y[i];
  }
  const double d = n * sxx - sx * sx;
  return n < 2 || d == 0 ? 0 : (n * sxy - sx * sy) / d;
}

// What the pages say of themselves and what they are told, by page name.
class Switchboard {
 public:
  std::string answer(const HttpRequest& request) {
    std::lock_guard lock(mutex_);
    const std::string& path = request.path;
    if (path.starts_with("/command/")) {
      const std::string name = path.substr(9);
      const bool reload = reloads_[name];
      reloads_[name] = false;
      return HttpServer::reply("200 OK", "text/plain", reload ? "reload" : "none");
    }
    if (path.starts_with("/stats/")) {
      const auto query = path.find('?');
      const std::string name = path.substr(7, query - 7);
      stats_[name] = query == std::string::npos ? "" : path.substr(query + 1);
      return HttpServer::reply("200 OK", "text/plain", "");
    }
    return {};
  }
  void reload(const std::string& name) {
    std::lock_guard lock(mutex_);
    reloads_[name] = true;
  }
  std::string stats(const std::string& name) {
    std::lock_guard lock(mutex_);
    return stats_[name];
  }

 private:
  std::mutex mutex_;
  std::map<std::string, bool> reloads_;
  std::map<std::string, std::string> stats_;
};

void toggle(Contender& c) { c.x->tap({XK_Control_L, XK_Shift_L, XK_space}); }

// JSC reads these from the environment of each web process. The engine
// accepts no debugging object ($vm) in its release builds.
constexpr std::pair<const char*, const char*> kCollectEveryTime[] = {
    {"JSC_useGenerationalGC", "0"},
    {"JSC_collectContinuously", "1"},
    {"JSC_collectContinuouslyPeriodMS", "1000"},
    {"JSC_sweepSynchronously", "1"},
};

bool start(Contender& c, HttpServer& server, bool collect) {
  c.display = std::make_unique<TestDisplay>();
  if (!c.display->ready()) {
    std::fprintf(stderr, "%s: %s\n", c.page.name.c_str(), c.display->failure().c_str());
    return false;
  }
  c.bus = std::make_unique<SessionBus>();
  c.x = std::make_unique<X11Client>(c.display->name().c_str());
  c.home = std::make_unique<TempDir>();
  auto env = desktop_env(c.home->path());
  env["DISPLAY"] = c.display->name();
  env["DBUS_SESSION_BUS_ADDRESS"] = c.bus->address();
  for (const auto& [name, value] : own_env()) {
    if (name.starts_with("JSC_")) env[name] = value;
  }
  if (collect) {
    for (const auto& [name, value] : kCollectEveryTime) env[name] = value;
  }
  std::string url = server.url("/" + c.page.name + "/c/start");
  if (!c.page.off.empty()) url += "?off=" + c.page.off;
  c.program = std::make_unique<Process>(
      Process::Options{{c.page.program, url}, env, c.home->path()});
  return true;
}

bool wait_for_window(Contender& c) {
  return wait_until(
      [&] {
        auto windows = c.x->viewable_windows_of(c.program->pid());
        if (windows.empty()) return false;
        c.window = windows.front();
        return true;
      },
      60s);
}

// When the pages reload, in minutes: `count` times evenly spaced, or, when
// `count` is negative, twice at 0.4 and 0.75 of the run.
std::vector<double> reload_times(double minutes, int count) {
  if (count < 0) return {minutes * 0.4, minutes * 0.75};
  std::vector<double> at;
  for (int k = 1; k <= count; ++k) at.push_back(minutes * k / (count + 1));
  return at;
}

int run(double minutes, const std::string& attribute, const char* samples_path,
        const std::vector<std::string>& others, std::size_t rotate, bool collect,
        int reloads) {
  const std::string program = VELVANE_AT_BINARY;
  std::vector<Page> pages = {{"scripts", true, "", program}, {"control", false, "", program}};
  if (!attribute.empty()) {
    pages.push_back({"no-virtualize", true, "virtualize", attribute});
    pages.push_back({"no-copy", true, "copy", attribute});
    pages.push_back({"no-early", true, "early", attribute});
  }
  // Other builds of the program, each on the service-like page.
  for (std::size_t i = 0; i < others.size(); ++i) {
    const std::string tag = others.size() > 1 ? std::to_string(i + 1) : "";
    pages.push_back({"other" + tag, true, "", others[i]});
  }
  std::rotate(pages.begin(), pages.begin() + static_cast<std::ptrdiff_t>(rotate % pages.size()),
              pages.end());
  Switchboard board;
  std::map<std::string, Page> by_name;
  for (const auto& p : pages) by_name[p.name] = p;
  HttpServer server([&](const HttpRequest& request) {
    std::string answer = board.answer(request);
    if (!answer.empty()) return answer;
    const std::string path = request.path.substr(0, request.path.find('?'));
    const std::string name = path.substr(1, path.find('/', 1) - 1);
    auto page = by_name.find(name);
    if (page == by_name.end()) return HttpServer::html("<p>blank</p>");
    const auto off = request.path.find("?off=");
    return HttpServer::html(bench::long_session_page(
        name, page->second.service,
        off == std::string::npos ? "" : request.path.substr(off + 5)));
  });

  std::vector<Contender> contenders(pages.size());
  for (std::size_t i = 0; i < pages.size(); ++i) {
    contenders[i].page = pages[i];
    if (!start(contenders[i], server, collect)) return 1;
  }
  // Now and then a program started beside others never builds its main
  // window; it gets two more tries, on a new display.
  for (auto& c : contenders) {
    for (int attempt = 1; !wait_for_window(c); ++attempt) {
      std::fprintf(stderr, "%s: no window after 60 s (try %d): %s\n", c.page.name.c_str(),
                   attempt, c.program->stderr_text().c_str());
      if (attempt == 3) return 1;
      c.program.reset();
      if (!start(c, server, collect)) return 1;
    }
  }

  const auto length = std::chrono::duration<double, std::ratio<60>>(minutes);
  const auto begin = Clock::now();
  auto elapsed_minutes = [&] {
    return std::chrono::duration<double, std::ratio<60>>(Clock::now() - begin).count();
  };
  const std::vector<double> reload_at = reload_times(minutes, reloads);
  std::size_t reloads_done = 0;
  auto next_hide = begin + 90s;
  std::optional<Clock::time_point> show_at;
  auto next_sample = begin;
  int last_minute = -1;
  while (Clock::now() - begin < length) {
    const auto now = Clock::now();
    if (reloads_done < reload_at.size() && elapsed_minutes() >= reload_at[reloads_done]) {
      for (auto& c : contenders) board.reload(c.page.name);
      std::fprintf(stderr, "[bench] %.1f min: reload\n", elapsed_minutes());
      ++reloads_done;
    }
    if (!show_at && now >= next_hide) {
      for (auto& c : contenders) toggle(c);
      show_at = now + kHiddenFor;
      next_hide += kHideEvery;
      std::fprintf(stderr, "[bench] %.1f min: hidden\n", elapsed_minutes());
    } else if (show_at && now >= *show_at) {
      for (auto& c : contenders) toggle(c);
      show_at.reset();
      std::fprintf(stderr, "[bench] %.1f min: shown\n", elapsed_minutes());
    }
    if (now >= next_sample) {
      const double at = elapsed_minutes();
      for (auto& c : contenders) {
        const auto web = web_processes_of(c.program->pid());
        c.minutes.push_back(at);
        c.web_anon.push_back(anon_mib(web));
        c.ui_anon.push_back(anon_mib({c.program->pid()}));
      }
      next_sample += kSample;
      if (static_cast<int>(at) != last_minute) {
        last_minute = static_cast<int>(at);
        for (auto& c : contenders) {
          std::fprintf(stderr, "[bench] %4.1f min %-14s web %7.1f MiB  ui %6.1f MiB  %s\n", at,
                       c.page.name.c_str(), c.web_anon.back(), c.ui_anon.back(),
                       board.stats(c.page.name).c_str());
        }
      }
    }
    std::this_thread::sleep_for(100ms);
  }
  if (show_at) {
    for (auto& c : contenders) toggle(c);
  }

  const double from = minutes / 5;
  std::printf("long session: %.1f minutes, a turn every 100 ms, a switch every 60 s, hidden %lld s"
              " every %lld s, %zu reload%s\n",
              minutes, static_cast<long long>(kHiddenFor.count()),
              static_cast<long long>(kHideEvery.count()), reload_at.size(),
              reload_at.size() == 1 ? "" : "s");
  std::printf("web process anonymous memory (Pss_Anon), slope fitted from minute %.1f to the end%s\n",
              from, collect ? "; the whole heap collected every second" : "");
  std::printf("slot order:");
  for (auto& c : contenders) std::printf(" %s", c.page.name.c_str());
  std::printf("\n");
  std::printf("%-14s %10s %10s %10s %12s %14s %12s\n", "page", "start MiB", "peak MiB",
              "end MiB", "web MiB/h", "troughs MiB/h", "ui MiB/h");
  // The page's own document grows between switches; the lowest figure of
  // each minute (just after a switch) shows what stays behind.
  auto troughs = [&](const Contender& c, std::vector<double>& x, std::vector<double>& y) {
    for (std::size_t i = 0; i < c.minutes.size(); ++i) {
      const double minute = std::floor(c.minutes[i]);
      if (x.empty() || x.back() != minute) {
        x.push_back(minute);
        y.push_back(c.web_anon[i]);
      } else {
        y.back() = std::min(y.back(), c.web_anon[i]);
      }
    }
  };
  std::map<std::string, double> slopes;
  for (auto& c : contenders) {
    double peak = 0;
    for (double v : c.web_anon) peak = std::max(peak, v);
    const double web = slope(c.minutes, c.web_anon, from) * 60;
    const double ui = slope(c.minutes, c.ui_anon, from) * 60;
    std::vector<double> tx, ty;
    troughs(c, tx, ty);
    const double low = slope(tx, ty, std::floor(from)) * 60;
    slopes[c.page.name] = web;
    std::printf("%-14s %10.1f %10.1f %10.1f %12.1f %14.1f %12.1f\n", c.page.name.c_str(),
                c.web_anon.empty() ? 0 : c.web_anon.front(), peak,
                c.web_anon.empty() ? 0 : c.web_anon.back(), web, low, ui);
  }
  for (auto& c : contenders) {
    std::printf("  %-12s %s\n", c.page.name.c_str(), board.stats(c.page.name).c_str());
  }
  // A slope that is not growth makes no ratio; the difference still tells.
  const double control = slopes["control"];
  for (auto& c : contenders) {
    if (c.page.name == "control") continue;
    const double mine = slopes[c.page.name];
    const char* goal = c.page.name == "scripts" ? "  (goal <= 1.25x)" : "";
    if (control > 0) {
      std::printf("slope %s / control: %.2fx, %+.1f MiB/h%s\n", c.page.name.c_str(),
                  mine / control, mine - control, goal);
    } else {
      std::printf("slope %s / control: no ratio (the control does not grow), %+.1f MiB/h%s\n",
                  c.page.name.c_str(), mine - control, goal);
    }
  }
  // The curves, a column per page, one row a minute.
  std::printf("\nminute");
  for (auto& c : contenders) std::printf(" %14s", c.page.name.c_str());
  std::printf("\n");
  const std::size_t per_minute = 60 / kSample.count();
  for (std::size_t i = 0; i < contenders.front().minutes.size(); i += per_minute) {
    std::printf("%6.1f", contenders.front().minutes[i]);
    for (auto& c : contenders) std::printf(" %14.1f", i < c.web_anon.size() ? c.web_anon[i] : 0);
    std::printf("\n");
  }
  if (samples_path) {
    if (FILE* out = std::fopen(samples_path, "w")) {
      std::fprintf(out, "minute");
      for (auto& c : contenders) std::fprintf(out, ",%s", c.page.name.c_str());
      std::fprintf(out, "\n");
      for (std::size_t i = 0; i < contenders.front().minutes.size(); ++i) {
        std::fprintf(out, "%.3f", contenders.front().minutes[i]);
        for (auto& c : contenders) std::fprintf(out, ",%.1f", i < c.web_anon.size() ? c.web_anon[i] : 0);
        std::fprintf(out, "\n");
      }
      std::fclose(out);
    }
  }
  for (auto& c : contenders) c.program->terminate_group(5s);
  return 0;
}

}  // namespace
}  // namespace velvane::testing

int main(int argc, char** argv) {
  double minutes = 10;
  std::string attribute;
  const char* samples = nullptr;
  std::vector<std::string> others;
  std::size_t rotate = 0;
  bool collect = false;
  int reloads = -1;  // twice, at 0.4 and 0.75 of the run
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "attribute") == 0) {
      attribute = VELVANE_AT_BINARY;
    } else if (std::strncmp(argv[i], "attribute=", 10) == 0) {
      attribute = argv[i] + 10;
    } else if (std::strncmp(argv[i], "--samples=", 10) == 0) {
      samples = argv[i] + 10;
    } else if (std::strncmp(argv[i], "--other=", 8) == 0) {
      others.emplace_back(argv[i] + 8);
    } else if (std::strncmp(argv[i], "--rotate=", 9) == 0) {
      rotate = static_cast<std::size_t>(std::atoi(argv[i] + 9));
    } else if (std::strcmp(argv[i], "--collect") == 0) {
      collect = true;
    } else if (std::strncmp(argv[i], "--reloads=", 10) == 0) {
      reloads = std::max(0, std::atoi(argv[i] + 10));
    } else {
      minutes = std::atof(argv[i]);
    }
  }
  if (minutes < 1) {
    std::fprintf(stderr,
                 "usage: long_session_bench [MINUTES] [attribute[=PROGRAM]] [--samples=CSV] "
                 "[--other=PROGRAM]... [--rotate=N] [--collect] [--reloads=N]\n");
    return 2;
  }
  return velvane::testing::run(minutes, attribute, samples, others, rotate, collect, reloads);
}
