#include "sim/server.h"

#include <fmt/format.h>
#include <httplib.h>
#include <sys/socket.h>

#include <cstdio>

namespace tarn::sim {

namespace {

constexpr size_t kWorkers = 24;

Request toRequest(const httplib::Request& in, Listener listener) {
  Request out;
  out.method = in.method;
  const std::string& target = in.target.empty() ? in.path : in.target;
  out.path = target.substr(0, target.find('?'));
  for (const auto& [k, v] : in.params) out.query.emplace(k, v);
  for (const auto& [k, v] : in.headers) out.headers.emplace(k, v);
  out.body = in.body;
  out.remote_addr = in.remote_addr;
  out.listener = listener;
  return out;
}

void toResponse(Reply reply, httplib::Response& out) {
  out.status = reply.status;
  for (auto& [k, v] : reply.headers) out.set_header(k, v);
  if (reply.close_after_bytes < 0 && (reply.repeat == 1 || reply.body.empty())) {
    out.set_content(std::move(reply.body), reply.content_type);
    return;
  }
  // Announce the whole (repeated) body and stream it; with close_after_bytes, send only that
  // much of it and give up, so the client sees the connection close in the middle of the answer.
  auto body = std::make_shared<std::string>(std::move(reply.body));
  size_t total = body->size() * static_cast<size_t>(reply.repeat);
  size_t cut = reply.close_after_bytes < 0
                   ? total
                   : std::min(static_cast<size_t>(reply.close_after_bytes), total);
  size_t length = std::max<size_t>(total, 1);
  out.set_content_provider(length, reply.content_type,
                           [body, cut](size_t offset, size_t, httplib::DataSink& sink) {
                             if (offset >= cut) return false;
                             size_t at = offset % body->size();
                             size_t n = std::min(body->size() - at, cut - offset);
                             return sink.write(body->data() + at, n);
                           });
}

}  // namespace

Server::Server(Host& host, std::string address, bool log)
    : host_(host), address_(std::move(address)), log_(log) {}

Server::~Server() { Stop(); }

Result<Server::Listening> Server::listen(Listener which, int port, int& bound_port) {
  Listening l;
  l.server = std::make_unique<httplib::Server>();
  auto& svr = *l.server;
  // Only SO_REUSEADDR: the library's default SO_REUSEPORT would let two simulators share a
  // port silently.
  svr.set_socket_options([](int sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  svr.set_tcp_nodelay(true);
  svr.set_keep_alive_max_count(100000);
  svr.new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
  auto handler = [this, which](const httplib::Request& req, httplib::Response& res) {
    toResponse(host_.Handle(toRequest(req, which)), res);
  };
  svr.Get(".*", handler);
  svr.Post(".*", handler);
  svr.Put(".*", handler);
  svr.Patch(".*", handler);
  svr.Delete(".*", handler);
  if (log_) {
    svr.set_logger([this, which](const httplib::Request& req, const httplib::Response& res) {
      const char* name = which == Listener::kIdentity ? "identity"
                         : which == Listener::kPortal ? "portal"
                                                      : "gateway";
      std::string line = fmt::format("tarn-sim: {} {} {} {} {} {}\n", FormatNanos(SystemClock()()),
                                     name, req.remote_addr, req.method,
                                     req.target.empty() ? req.path : req.target, res.status);
      std::lock_guard lock(log_mu_);
      std::fputs(line.c_str(), stderr);
      std::fflush(stderr);
    });
  }
  if (port == 0) {
    bound_port = svr.bind_to_any_port(address_);
    if (bound_port <= 0) return Fail(Error::Format("cannot listen on {}: no free port", address_));
  } else {
    if (!svr.bind_to_port(address_, port)) {
      return Fail(
          Error::Format("cannot listen on {}:{}: address in use or not available", address_, port));
    }
    bound_port = port;
  }
  l.thread = std::thread([&svr] { svr.listen_after_bind(); });
  // A stop() that comes before the accept loop runs would be lost, and callers announce the
  // port as soon as this returns: wait (bounded) until the loop is running.
  for (int i = 0; i < 2000 && !svr.is_running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return l;
}

Result<void> Server::Start() {
  std::lock_guard lock(mu_);
  int bound = 0;
  if (!host_.config().portal_root.empty()) {
    auto portal = listen(Listener::kPortal, host_.GatewayPort(), bound);
    if (!portal) return Fail(portal.error());
    gateway_ = std::move(*portal);
    host_.SetGatewayPort(bound);
    return Ok();
  }
  // Installed before any listener runs, so no request sees it half-set.
  host_.SetGatewayMover([this](int port) { return MoveGateway(port); });
  auto identity = listen(Listener::kIdentity, host_.config().identity_port, identity_port_);
  if (!identity) return Fail(identity.error());
  identity_ = std::move(*identity);
  auto gateway = listen(Listener::kGateway, host_.GatewayPort(), bound);
  if (!gateway) return Fail(gateway.error());
  gateway_ = std::move(*gateway);
  host_.SetGatewayPort(bound);
  return Ok();
}

Result<void> Server::MoveGateway(int port) {
  std::lock_guard lock(mu_);
  if (port == host_.GatewayPort()) return Ok();
  int bound = 0;
  auto moved = listen(Listener::kGateway, port, bound);
  if (!moved) return Fail(moved.error());
  retired_.push_back(std::move(gateway_));
  gateway_ = std::move(*moved);
  host_.SetGatewayPort(bound);
  // The old port refuses connections before the move is reported. stop() only closes the
  // listening socket; the old listener's thread then finishes its workers (one of which may
  // be answering this very request) by itself, and Stop() joins it.
  retired_.back().server->stop();
  return Ok();
}

std::string Server::Banner() const {
  if (!host_.config().portal_root.empty()) {
    return fmt::format("tarn-sim: portal on http://{}:{} serving {}", address_, host_.GatewayPort(),
                       host_.config().portal_root);
  }
  return fmt::format("tarn-sim: identity on http://{}:{}, gateway on http://{}:{}", address_,
                     identity_port_, address_, host_.GatewayPort());
}

void Server::Stop() {
  host_.Stop();
  std::vector<Listening*> all;
  {
    std::lock_guard lock(mu_);
    all = {&identity_, &gateway_};
    for (auto& r : retired_) all.push_back(&r);
  }
  for (Listening* l : all) {
    if (l->server) l->server->stop();
  }
  for (Listening* l : all) {
    if (l->thread.joinable()) l->thread.join();
  }
}

}  // namespace tarn::sim
