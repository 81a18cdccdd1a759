#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace velvane::testing {

struct HttpRequest {
  std::string method;
  std::string path;
  std::string cookie;  // the Cookie header, if any
  std::chrono::steady_clock::time_point received;
};

// A one-thread HTTP/1.0 server on 127.0.0.1 for pages the tests load.
// `respond` gets each request and returns the whole response text.
class HttpServer {
 public:
  using Handler = std::function<std::string(const HttpRequest&)>;

  // Listens on `port`, or on a free port when it is 0; a server can come
  // back on the port of one that was stopped.
  explicit HttpServer(Handler respond, int port = 0);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  int port() const { return port_; }
  std::string url(const std::string& path) const;
  std::vector<HttpRequest> requests() const;
  // Requests so far for exactly `path` (query included).
  std::size_t count(std::string_view path) const;
  bool seen(std::string_view path) const { return count(path) > 0; }
  bool seen_starting(std::string_view prefix) const;
  // Every requested path so far, each followed by a space, for failure messages.
  std::string paths() const;

  static std::string html(const std::string& body, const std::string& extra_headers = "");
  // A whole response: `status` is the status line's code and reason, "200 OK".
  static std::string reply(const std::string& status, const std::string& content_type,
                           const std::string& body, const std::string& extra_headers = "");

 private:
  void serve();
  void answer(int client, const std::string& head);
  static HttpRequest parse_request(const std::string& head);

  Handler respond_;
  int listener_ = -1;
  int stop_[2] = {-1, -1};
  int port_ = 0;
  mutable std::mutex mutex_;
  std::vector<HttpRequest> requests_;
  std::thread thread_;
};

}  // namespace velvane::testing
