#include "cmd/exporter/serve.h"

#include <arpa/inet.h>
#include <pthread.h>
#include <signal.h>

#include "cmd/exporter/routes.h"
#include "cmd/exporter/stats.h"
#include "http/server.h"

namespace tarn::cmd::exporter {

namespace {

// Whether listen names a loopback address (127.0.0.0/8 or [::1]).
bool isLoopback(const std::string& listen) {
  auto colon = listen.rfind(':');
  std::string host = listen.substr(0, colon == std::string::npos ? listen.size() : colon);
  if (host == "[::1]") return true;
  in_addr address{};
  if (inet_pton(AF_INET, host.c_str(), &address) != 1) return false;
  return (ntohl(address.s_addr) >> 24) == 127;
}

}  // namespace

Result<void> Serve(const cmdutil::Factory& f, output::Streams& io, const std::string& listen,
                   const ProbeOptions& options) {
  // Blocked before any thread starts, so that every thread the server and the probes start
  // inherits the mask and the signals wait for sigwait below.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &stop_signals, &previous);
  auto restore = [&] { pthread_sigmask(SIG_SETMASK, &previous, nullptr); };

  ExporterStats stats;
  TargetProber prober(f, options, stats);
  http::Context root = http::Context::Background().WithCancel();
  auto server = http::Server::Start(listen, [&](const http::ServerRequest& request) {
    return HandleRequest(prober, stats, root, request);
  });
  if (!server) {
    restore();
    return Fail(std::move(server.error()));
  }
  if (!isLoopback(listen)) {
    *io.err << "warning: serving on " << listen
            << ", not a loopback address: whoever reaches it can probe the configured hosts\n";
  }
  *io.err << "tarn exporter: listening on http://" << listen << "/\n";
  io.err->flush();

  int received = 0;
  while (sigwait(&stop_signals, &received) != 0) {
  }
  *io.err << "tarn exporter: stopping (" << (received == SIGINT ? "SIGINT" : "SIGTERM") << ")\n";
  io.err->flush();
  // Probes in flight end at their next request; the server then closes its connections.
  root.Cancel();
  (*server)->Stop();
  restore();
  return Ok();
}

}  // namespace tarn::cmd::exporter
