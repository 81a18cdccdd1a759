/*
 * Serves HTTP from one thread: serve() polls the stop pipe, the listener and the open clients, and
 * collects bytes until a blank line ends the request head. Then answer() parses it, asks the
 * handler for the response, logs the request and sends the reply, after which the connection is
 * closed. Callers on other threads read the log under mutex_. The destructor wakes the poll
 * through the pipe and joins before it closes the descriptors.
 */
#include "support/http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <sstream>
#include <stdexcept>

namespace velvane::testing {

namespace {

// Finds the first header of that name, ignoring case, and returns its value trimmed, or an empty
// string. The colon must follow the name directly, so "Cookie" does not match a line "Cookies: a".
std::string header_value(const std::string& head, const std::string& name) {
  std::istringstream lines(head);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.size() > name.size() + 1 &&
        strncasecmp(line.c_str(), name.c_str(), name.size()) == 0 && line[name.size()] == ':') {
      std::string value = line.substr(name.size() + 1);
      while (!value.empty() && (value.front() == ' ')) value.erase(0, 1);
      while (!value.empty() && (value.back() == '\r' || value.back() == ' ')) value.pop_back();
      return value;
    }
  }
  return "";
}

}  // namespace

HttpServer::HttpServer(Handler respond, int port) : respond_(std::move(respond)) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int reuse = 1;
  // Without this, binding a port again can fail while connections of the stopped server linger in
  // TIME_WAIT.
  setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listener_, 16) != 0) {
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  // For port 0 the kernel chose the port during bind, and this is where the real number is
  // learned.
  socklen_t len = sizeof addr;
  getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  if (pipe2(stop_, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  // Comes last because serve() uses the listener and the pipe from its first round.
  thread_ = std::thread([this] { serve(); });
}

HttpServer::~HttpServer() {
  const char stop = 1;
  (void)!write(stop_[1], &stop, 1);
  thread_.join();
  close(listener_);
  close(stop_[0]);
  close(stop_[1]);
}

std::string HttpServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<HttpRequest> HttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::size_t HttpServer::count(std::string_view path) const {
  std::lock_guard lock(mutex_);
  std::size_t n = 0;
  for (const auto& r : requests_) n += r.path == path;
  return n;
}

bool HttpServer::seen_starting(std::string_view prefix) const {
  std::lock_guard lock(mutex_);
  for (const auto& r : requests_) {
    if (r.path.starts_with(prefix)) return true;
  }
  return false;
}

std::string HttpServer::paths() const {
  std::lock_guard lock(mutex_);
  std::string all;
  for (const auto& r : requests_) all += r.path + " ";
  return all;
}

std::string HttpServer::html(const std::string& body, const std::string& extra_headers) {
  return reply("200 OK", "text/html; charset=utf-8", body, extra_headers);
}

std::string HttpServer::reply(const std::string& status, const std::string& content_type,
                              const std::string& body, const std::string& extra_headers) {
  // extra_headers is inserted as it stands, so each header in it must end with "\r\n"; otherwise
  // Content-Length would run into its line.
  return "HTTP/1.0 " + status + "\r\nContent-Type: " + content_type +
         "\r\nCache-Control: no-store\r\n" + extra_headers +
         "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

HttpRequest HttpServer::parse_request(const std::string& head) {
  HttpRequest request;
  request.received = std::chrono::steady_clock::now();
  // From "GET /a?b=1 HTTP/1.1" this takes "GET" and "/a?b=1": the query stays part of the path.
  std::istringstream first_line(head.substr(0, head.find("\r\n")));
  first_line >> request.method >> request.path;
  request.cookie = header_value(head, "Cookie");
  return request;
}

void HttpServer::answer(int client, const std::string& head) {
  HttpRequest request = parse_request(head);
  // The handler runs without the lock, so it may call requests() or count(), which do not yet
  // include this request. Logging before sending means that a client holding the response can rely
  // on its request being counted.
  const std::string response = respond_(request);
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
  }
  // send may accept only part of the data, hence the loop. MSG_NOSIGNAL turns a vanished client
  // into an error instead of a SIGPIPE that would end the test process.
  for (std::size_t sent = 0; sent < response.size();) {
    ssize_t n = send(client, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
}

// Serves every open connection at once: the engine opens connections
// speculatively and may leave one idle while it sends on another.
void HttpServer::serve() {
  std::map<int, std::string> clients;  // fd -> bytes received so far
  for (;;) {
    // Rebuilt each round with the stop pipe at 0, the listener at 1 and clients from 2. A client
    // accepted below is first polled in the next round.
    std::vector<pollfd> fds{{stop_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
    for (const auto& [fd, _] : clients) fds.push_back({fd, POLLIN, 0});
    if (poll(fds.data(), fds.size(), -1) < 0) continue;
    if (fds[0].revents) break;
    if (fds[1].revents & POLLIN) {
      int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client >= 0) clients[client];
    }
    for (std::size_t i = 2; i < fds.size(); ++i) {
      if (!fds[i].revents) continue;
      const int fd = fds[i].fd;
      char buf[4096];
      // A hangup or error also lands here; recv then gives 0 or -1 and the client is dropped.
      ssize_t n = recv(fd, buf, sizeof buf, 0);
      std::string& head = clients[fd];
      if (n > 0) head.append(buf, static_cast<std::size_t>(n));
      // Searches all bytes received so far, so a blank line split across two reads is still found.
      const bool complete = head.find("\r\n\r\n") != std::string::npos;
      if (complete) answer(fd, head);
      if (complete || n <= 0) {
        close(fd);
        clients.erase(fd);
      }
    }
  }
  for (const auto& [fd, _] : clients) close(fd);
}

}  // namespace velvane::testing
