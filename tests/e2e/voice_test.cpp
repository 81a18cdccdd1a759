// The microphone with the real program: granted to the service's own
// top-level pages, camera and screen refused everywhere, every capture (and
// notifications) refused to another origin; with no capture device the page
// gets its own error.

#include <sstream>

#include "e2e/program_fixture.h"
#include "support/http_server.h"
#include "support/pointer.h"

namespace velvane::testing {
namespace {

// Tries each capture and query, reports /ready, and on a click (screen
// capture needs a user's gesture) tries the screen when `screen` and reports
// /result?...; `next`, when given, is loaded afterwards.
std::string probe_page(const std::string& next, bool screen = true) {
  return HttpServer::html(R"(<body style="margin:0;height:100vh"><script>
async function capture(ask) {
  try {
    const stream = await ask();
    stream.getTracks().forEach(t => t.stop());
    return 'granted';
  } catch (e) { return e.name; }
}
async function state(name) {
  try { return (await navigator.permissions.query({name})).state; } catch (e) { return e.name; }
}
(async () => {
  const media = navigator.mediaDevices;
  const r = {
    audio: await capture(() => media.getUserMedia({audio: true})),
    video: await capture(() => media.getUserMedia({video: true})),
    both: await capture(() => media.getUserMedia({audio: true, video: true})),
    microphone: await state('microphone'),
    camera: await state('camera'),
    notification: Notification.permission,
  };
  document.body.onclick = async () => {
    document.body.onclick = null;
    if ()" + std::string(screen ? "true" : "false") +
                          R"()
      r.screen = await capture(() => media.getDisplayMedia({video: true}));
    r.asked = await Notification.requestPermission();
    await fetch('/result?' + new URLSearchParams(r));
    const next = ')" + next +
                          R"(';
    if (next) location = next;
  };
  fetch('/ready');
})();
</script></body>)");
}

// The engine's own lines when a capture finds no device (its constraint
// dump); the program adds none.
std::string without_engine_capture_lines(const std::string& text) {
  std::istringstream lines(text);
  std::string line, rest;
  while (std::getline(lines, line)) {
    if (line.find("capture was requested but no device was found") != std::string::npos ||
        line.find("Constraint ") != std::string::npos) {
      continue;
    }
    rest += line + "\n";
  }
  return rest;
}

class VoiceTest : public ProgramTest {
 protected:
  // Clicks the page once it is ready and returns its report.
  std::string result_of(HttpServer& server, Process& program) {
    if (!wait_until([&] { return server.seen("/ready"); }, 60s)) return "not ready";
    ::Window w = wait_for_window(program);
    std::string found;
    wait_until(
        [&] {
          for (const auto& r : server.requests()) {
            if (r.path.rfind("/result?", 0) == 0) {
              found = r.path.substr(std::string("/result?").size());
              return true;
            }
          }
          click_at(x_.display(), w, 200, 200);
          usleep(200'000);
          return false;
        },
        60s);
    return found;
  }
};

TEST_F(VoiceTest, MicrophoneForTheServiceOnlyCameraAndScreenForNoOne) {
  HttpServer foreign([](const HttpRequest& request) {
    return request.path == "/" ? probe_page("") : HttpServer::html("");
  });
  HttpServer service([&](const HttpRequest& request) {
    return request.path == "/" ? probe_page(foreign.url("/")) : HttpServer::html("");
  });
  auto program = start({VELVANE_AT_BINARY, service.url("/")}, {{"VELVANE_AT_MOCK_CAPTURE", "1"}});

  EXPECT_EQ(result_of(service, *program),
            "audio=granted&video=NotAllowedError&both=NotAllowedError&microphone=granted"
            "&camera=denied&notification=granted&screen=NotAllowedError&asked=granted")
      << program->stderr_text();
  // Another origin (another port) in the same window: nothing.
  EXPECT_EQ(result_of(foreign, *program),
            "audio=NotAllowedError&video=NotAllowedError&both=NotAllowedError"
            "&microphone=denied&camera=denied&notification=default"
            "&screen=NotAllowedError&asked=denied");
  EXPECT_EQ(program->stderr_text(), "");
}

TEST_F(VoiceTest, WithoutACaptureDeviceThePageGetsItsOwnError) {
  HttpServer service([](const HttpRequest& request) {
    return request.path == "/" ? probe_page("", false) : HttpServer::html("");
  });
  auto program = start({VELVANE_AT_BINARY, service.url("/")});
  const std::string result = result_of(service, *program);
  ASSERT_NE(result.find("audio="), std::string::npos) << result << program->stderr_text();
  EXPECT_EQ(result.find("audio=granted"), std::string::npos) << result;
  EXPECT_NE(result.find("microphone=granted"), std::string::npos) << result;
  EXPECT_EQ(without_engine_capture_lines(program->stderr_text()), "");
}

}  // namespace
}  // namespace velvane::testing
