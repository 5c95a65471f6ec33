#pragma once

// A small HTTP/1.1 server for a long-running command (the exporter): one thread per connection,
// so a handler may take as long as the work it answers, and a bounded number of connections.
// Runs on libmicrohttpd, loaded when the first server starts.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/error.h"

namespace tarn::http {

struct ServerRequest {
  std::string method;
  std::string path;                            // without the query
  std::map<std::string, std::string> query;    // decoded; the first of a repeated name
  std::map<std::string, std::string> headers;  // names in lower case
};

struct ServerResponse {
  int status = 200;
  std::string content_type = "text/plain; charset=utf-8";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

// Answers one request; called on the connection's thread, several at once.
using ServerHandler = std::function<ServerResponse(const ServerRequest&)>;

class Server {
 public:
  // Listens on "address:port" (an IPv4 address, or an IPv6 one in brackets) and serves until
  // Stop. The address must be given as numbers. Errors: "invalid listen address %q", "cannot
  // listen on %s: <why>" (the port taken, the address not ours), a failed library load.
  static Result<std::unique_ptr<Server>> Start(const std::string& listen, ServerHandler handler,
                                               unsigned max_connections = 64);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // The port bound.
  int Port() const { return port_; }
  // Stops accepting, closes the connections and waits for their handlers to return.
  void Stop();

  struct State;  // the library's daemon and the handler, shared with its callbacks

 private:
  Server() = default;
  std::unique_ptr<State> state_;
  int port_ = 0;
};

}  // namespace tarn::http
