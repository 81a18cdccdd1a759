// Downloads with the real program: by attachment, by <a download> and from
// a blob:, into a download directory that already holds a file
// of the same name; a download the server breaks off leaves nothing; the
// desktop hears of each end and a click opens the folder.

#include <sys/stat.h>

#include <set>

#include "e2e/program_fixture.h"
#include "support/artwork.h"
#include "support/http_server.h"
#include "support/notification_server.h"
#include "support/session_bus.h"

namespace velvane::testing {
namespace {

namespace fs = std::filesystem;

// Runs the program against a local HTTP server and checks the files on disk, the notices the
// desktop receives and what a click on a notice does. A response takes its length apart from its
// body, so it can promise more than it sends. SetUp writes an xdg-open script into the test's home
// and start_on puts its folder first on PATH. The tests wait for notices before they read the
// download folder, and the page waits on the same notices by asking /finished, so both go by one
// record.
std::string file_response(const std::string& body, const std::string& headers, std::size_t length) {
  return "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\nCache-Control: "
         "no-store\r\n" +
         headers + "Content-Length: " + std::to_string(length) + "\r\nConnection: close\r\n\r\n" +
         body;
}

// Requests for /alive/kept go on while this document's timer runs, which is how the test sees that
// a download did not replace the page.
const std::string kThreeKinds = R"(
<a id="attachment" href="/attachment">attachment</a>
<a id="anchor" href="/plain" download="report.txt">anchor</a>
<script>
window.__marker = 'kept';
setInterval(() => fetch('/alive/' + window.__marker), 200);
// One after another: a navigation cancels one still pending. Each waits
// until the desktop has heard the one before it finish; a download's
// navigation can break off a fetch under way, which is asked again.
async function finished(n) {
  for (;;) {
    try {
      if (Number(await (await fetch('/finished')).text()) >= n) return;
    } catch (e) {}
    await new Promise((done) => setTimeout(done, 100));
  }
}
addEventListener('load', async () => {
  document.getElementById('attachment').click();
  await finished(1);
  document.getElementById('anchor').click();
  await finished(2);
  const a = document.createElement('a');
  a.href = URL.createObjectURL(new Blob(['from blob'], {type: 'application/octet-stream'}));
  a.download = 'report.txt';
  document.body.append(a);
  a.click();
});
</script>)";

class DownloadsTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    // A skip in the base SetUp returns from that function alone, so without this check the rest
    // would run on a fixture that was given up.
    if (IsSkipped()) return;
    // The desktop's file manager stands in as a script noting what it opens.
    fs::create_directories(home_.path() / "bin");
    const fs::path opener = home_.path() / "bin" / "xdg-open";
    // $HOME is expanded when the script runs. Each launch appends one line, so a second launch
    // would break the test's exact comparison.
    write_text(opener, "#!/bin/sh\necho \"$1\" >> \"$HOME/opened.txt\"\n");
    chmod(opener.c_str(), 0755);
  }

  std::unique_ptr<Process> start_on(const std::string& url) {
    return start({VELVANE_AT_BINARY, url},
                 {{"PATH", (home_.path() / "bin").string() + ":" + std::getenv("PATH")}});
  }

  std::vector<NotificationServer::Received> with_summary(const std::string& summary) {
    std::vector<NotificationServer::Received> found;
    for (const auto& n : desktop_.received()) {
      if (n.summary == summary) found.push_back(n);
    }
    return found;
  }

  // Notices, files with their text and requested paths in one string, so that a timeout's message
  // shows how far the downloads got.
  std::string seen() {
    std::string all;
    for (const auto& n : desktop_.received()) all += n.summary + ": " + n.body + "; ";
    for (const auto& [name, text] : downloads()) all += "[" + name + "=" + text + "] ";
    return all + server_.paths();
  }

  // Maps file name to content. An absent folder gives an empty map, because directory_iterator
  // would throw on it.
  std::map<std::string, std::string> downloads() const {
    std::map<std::string, std::string> files;
    if (!fs::exists(downloads_dir())) return files;
    for (const auto& entry : fs::directory_iterator(downloads_dir()))
      files[entry.path().filename().string()] = read_text(entry.path());
    return files;
  }
  fs::path downloads_dir() const { return home_.path() / "Downloads"; }

  // Declared before server_, whose handler reads it: members are destroyed in reverse order, so
  // the HTTP server goes first.
  NotificationServer desktop_{bus_.address()};
  HttpServer server_{[this](const HttpRequest& request) -> std::string {
    if (request.path == "/") return HttpServer::html(kThreeKinds);
    if (request.path == "/finished") {
      return HttpServer::reply("200 OK", "text/plain",
                               std::to_string(with_summary("Download finished").size()));
    }
    if (request.path == "/attachment") {
      // The length is that of the body, 15 characters here and 11 for "from anchor" below, so both
      // downloads count as complete.
      return file_response("from attachment",
                           "Content-Disposition: attachment; filename=\"report.txt\"\r\n", 15);
    }
    // With no Content-Disposition header, the name report.txt comes from the link's download
    // attribute.
    if (request.path == "/plain") return file_response("from anchor", "", 11);
    if (request.path == "/broken-page") {
      return HttpServer::html("<script>location = '/broken'</script>");
    }
    // 1 << 20 declares 1048576 bytes and the body has 1024, so the connection ends 1047552 bytes
    // early.
    if (request.path == "/broken") {
      // Promises a megabyte, sends a kilobyte, hangs up.
      return file_response(std::string(1024, 'x'),
                           "Content-Disposition: attachment; filename=\"big.bin\"\r\n", 1 << 20);
    }
    return HttpServer::html("");
  }};
};

TEST_F(DownloadsTest, NeverReplaceAFileAndKeepThePage) {
  fs::create_directories(downloads_dir());
  // The name is taken before the first download starts, so even that one has to move on to "report
  // (1).txt".
  write_text(downloads_dir() / "report.txt", "old");
  auto program = start_on(server_.url("/"));

  ASSERT_TRUE(wait_until([&] { return with_summary("Download finished").size() == 3; }, 60s))
      << seen() << program->stderr_text();
  const std::map<std::string, std::string> files = downloads();
  // The old file and three downloads; a partial file left behind would make it five.
  EXPECT_EQ(files.size(), 4u) << ::testing::PrintToString(files);
  EXPECT_EQ(files.count("report.txt") ? files.at("report.txt") : "", "old");
  // Names and contents go into separate sets, so the test does not fix which download gets which
  // number.
  std::set<std::string> names, contents;
  for (const auto& [name, text] : files) {
    if (name == "report.txt") continue;
    names.insert(name);
    contents.insert(text);
  }
  EXPECT_EQ(names, (std::set<std::string>{"report (1).txt", "report (2).txt", "report (3).txt"}));
  EXPECT_EQ(contents, (std::set<std::string>{"from attachment", "from anchor", "from blob"}));
  std::set<std::string> announced;
  for (const auto& n : with_summary("Download finished")) announced.insert(n.body);
  // The notice has to give the name the file was saved under, not the suggested report.txt.
  EXPECT_EQ(announced, names);
  const auto notice = with_summary("Download finished").front();
  ASSERT_TRUE(notice.image);
  EXPECT_EQ(differs_from_artwork(*notice.image), "");

  // The attachment's navigation left the page as it was: still running.
  const std::size_t alive = server_.count("/alive/kept");
  // The page asks every 200 ms; three more requests after the count was taken show that its timer
  // still runs.
  EXPECT_TRUE(wait_until([&] { return server_.count("/alive/kept") > alive + 2; }, 30s));

  // A click on the notice opens the download folder.
  desktop_.invoke_action(with_summary("Download finished").front().id, "default");
  const fs::path opened = home_.path() / "opened.txt";
  // The shell creates the file before echo writes to it, so existing is not enough to read it.
  ASSERT_TRUE(wait_until([&] { return fs::exists(opened) && !read_text(opened).empty(); }, 30s));
  EXPECT_EQ(read_text(opened), "file://" + downloads_dir().string() + "\n");
  EXPECT_EQ(program->stderr_text(), "");
}

TEST_F(DownloadsTest, ABrokenDownloadLeavesNothing) {
  auto program = start_on(server_.url("/broken-page"));
  ASSERT_TRUE(wait_until([&] { return !with_summary("Download failed").empty(); }, 60s))
      << seen() << program->stderr_text();
  const auto failed = with_summary("Download failed").front();
  // rfind from position 0 tests for a prefix; the reason after the colon is left open.
  EXPECT_EQ(failed.body.rfind("big.bin: ", 0), 0u) << failed.body;
  ASSERT_TRUE(failed.image);
  EXPECT_EQ(differs_from_artwork(*failed.image), "");
  EXPECT_TRUE(fs::is_directory(downloads_dir())) << "~/Downloads is made when missing";
  // An empty map rules out big.bin as well as a partial file under some other name.
  EXPECT_EQ(downloads(), (std::map<std::string, std::string>{}));
  EXPECT_TRUE(with_summary("Download finished").empty());
  EXPECT_EQ(program->stderr_text(), "");
}

}  // namespace
}  // namespace velvane::testing
