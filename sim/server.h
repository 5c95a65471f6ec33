#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/error.h"
#include "sim/host.h"

namespace httplib {
class Server;
}

namespace tarn::sim {

// The HTTP listeners of a host: the identity endpoint and the gateway, or the portal alone in
// portal mode. Each listener runs its own accept thread and worker pool.
class Server {
 public:
  // log: write one line per request on stderr (method, path, status; never headers or bodies).
  Server(Host& host, std::string address, bool log);
  ~Server();

  // Binds every listener (port 0 picks a free port) and starts serving.
  Result<void> Start();
  // Stops every listener and waits for their threads.
  void Stop();

  // Rebinds the gateway to port; the old port stops accepting once the new one listens.
  Result<void> MoveGateway(int port);

  int IdentityPort() const { return identity_port_; }
  int GatewayPort() const { return host_.GatewayPort(); }
  // The line announcing where the host listens.
  std::string Banner() const;

 private:
  struct Listening {
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
  };
  Result<Listening> listen(Listener which, int port, int& bound_port);

  Host& host_;
  std::string address_;
  bool log_;
  int identity_port_ = 0;
  std::mutex mu_;
  Listening identity_;
  Listening gateway_;
  std::vector<Listening> retired_;
  std::mutex log_mu_;
};

}  // namespace tarn::sim
