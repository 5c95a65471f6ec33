#pragma once

#include <httplib.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/error.h"
#include "tests/support/test_certs.h"

namespace tarn::testsupport {

// An HTTP (or HTTPS) server inside the test process, on a loopback address, serving on a
// background thread. Register handlers at any time (also while it runs); every request is
// recorded. Unmatched requests get 404 Not Found.
//
//   auto server = FakeServer::Start("127.0.0.1", 0);   // 0: any free port
//   ASSERT_TRUE(server) << server.error().message();
//   (*server)->Handle("GET", "/", [](const httplib::Request&, httplib::Response& res) {
//     res.set_content("{}", "application/json");
//   });
//   ... request (*server)->URL() + "/" ...
//
// Stop (or destruction) ends serving promptly, also while clients keep connections open.
class FakeServer {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  struct RecordedRequest {
    std::string method;
    std::string target;  // path and query as sent
    std::multimap<std::string, std::string> headers;
    std::string body;
  };

  // Binds host:port (port 0 picks a free one) and starts serving. With tls, serves HTTPS with a
  // freshly made self-signed certificate for host, which no verifying client accepts. Fails
  // when the address cannot be bound (for example, when the port is taken).
  static Result<std::unique_ptr<FakeServer>> Start(const std::string& host = "127.0.0.1",
                                                   int port = 0, bool tls = false);
  // Serves HTTPS on host:port with the given certificate (and its key).
  static Result<std::unique_ptr<FakeServer>> StartTLS(const std::string& host, int port,
                                                      const TestCertificate& certificate);
  ~FakeServer();
  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;

  // Routes method ("GET", "POST", ...; "*" for any) and exact path (no query) to handler,
  // replacing an earlier handler for the same pair. HEAD requests are served by GET handlers.
  void Handle(const std::string& method, const std::string& path, Handler handler);

  const std::string& host() const { return host_; }
  int port() const { return port_; }
  // "http://127.0.0.1:12345" (or https), without a trailing slash.
  std::string URL() const;

  // TCP connections accepted so far (a kept-alive connection counts once).
  size_t ConnectionsAccepted() const { return connections_.load(); }
  // Requests received so far, in order of arrival.
  std::vector<RecordedRequest> Requests() const;

  // Stops accepting, closes open connections and waits (bounded) for the serving thread.
  void Stop();

 private:
  FakeServer() = default;
  static Result<std::unique_ptr<FakeServer>> serve(std::unique_ptr<FakeServer> fake, int port);
  void Dispatch(const httplib::Request& req, httplib::Response& res);

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  std::atomic<bool> finished_{false};
  std::atomic<size_t> connections_{0};
  std::string host_;
  int port_ = 0;
  bool tls_ = false;
  mutable std::mutex mu_;
  std::map<std::pair<std::string, std::string>, Handler> handlers_;
  std::vector<RecordedRequest> requests_;
};

}  // namespace tarn::testsupport
