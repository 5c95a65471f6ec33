#include "tests/support/fake_server.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace tarn::testsupport {

namespace {

using namespace std::chrono_literals;

constexpr size_t kWorkers = 16;
constexpr auto kStopWait = 10s;

// Counts the connections the server hands to its workers.
class CountingQueue : public httplib::TaskQueue {
 public:
  explicit CountingQueue(std::atomic<size_t>& count) : count_(count), pool_(kWorkers) {}
  void enqueue(std::function<void()> fn) override {
    ++count_;
    pool_.enqueue(std::move(fn));
  }
  void shutdown() override { pool_.shutdown(); }

 private:
  std::atomic<size_t>& count_;
  httplib::ThreadPool pool_;
};

// A self-signed certificate (P-256) for host, valid for a day.
struct SelfSigned {
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  ~SelfSigned() {
    X509_free(cert);
    EVP_PKEY_free(key);
  }
};

bool makeSelfSigned(const std::string& host, SelfSigned& out) {
  out.key = EVP_EC_gen("P-256");
  out.cert = X509_new();
  if (out.key == nullptr || out.cert == nullptr) return false;
  X509_set_version(out.cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(out.cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(out.cert), -60);
  X509_gmtime_adj(X509_getm_notAfter(out.cert), 24 * 3600);
  X509_set_pubkey(out.cert, out.key);
  X509_NAME* name = X509_get_subject_name(out.cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(host.c_str()), -1, -1, 0);
  X509_set_issuer_name(out.cert, name);
  in6_addr any{};
  bool is_ip =
      inet_pton(AF_INET, host.c_str(), &any) == 1 || inet_pton(AF_INET6, host.c_str(), &any) == 1;
  std::string san = (is_ip ? "IP:" : "DNS:") + host;
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, out.cert, out.cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, san.c_str());
  if (ext == nullptr) return false;
  X509_add_ext(out.cert, ext, -1);
  X509_EXTENSION_free(ext);
  return X509_sign(out.cert, out.key, EVP_sha256()) > 0;
}

bool sameEndpoint(const sockaddr_storage& a, const std::string& host, int port) {
  if (a.ss_family == AF_INET) {
    const auto& in = reinterpret_cast<const sockaddr_in&>(a);
    in_addr want{};
    return inet_pton(AF_INET, host.c_str(), &want) == 1 && in.sin_addr.s_addr == want.s_addr &&
           ntohs(in.sin_port) == port;
  }
  if (a.ss_family == AF_INET6) {
    const auto& in6 = reinterpret_cast<const sockaddr_in6&>(a);
    in6_addr want{};
    return inet_pton(AF_INET6, host.c_str(), &want) == 1 &&
           std::memcmp(&in6.sin6_addr, &want, sizeof want) == 0 && ntohs(in6.sin6_port) == port;
  }
  return false;
}

// httplib lets an idle kept-alive connection hold its worker until the keep-alive time-out
// ends, even after stop(). Shutting down the server's side of every connection to our address
// wakes those workers at once. shutdown() does not close the descriptor, so it cannot disturb
// the worker that owns it.
void shutdownConnections(const std::string& host, int port) {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return;
  while (dirent* entry = readdir(dir)) {
    int fd = std::atoi(entry->d_name);
    if (fd <= 2) continue;
    sockaddr_storage local{}, peer{};
    socklen_t local_len = sizeof local, peer_len = sizeof peer;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_len) != 0) continue;
    if (!sameEndpoint(local, host, port)) continue;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_len) != 0) continue;
    ::shutdown(fd, SHUT_RDWR);
  }
  closedir(dir);
}

}  // namespace

Result<std::unique_ptr<FakeServer>> FakeServer::Start(const std::string& host, int port, bool tls) {
  std::unique_ptr<FakeServer> fake(new FakeServer());
  fake->host_ = host;
  fake->tls_ = tls;
  if (tls) {
    SelfSigned pair;
    if (!makeSelfSigned(host, pair)) return Fail("making a self-signed certificate failed");
    // The server takes its own references to the certificate and key.
    fake->server_ = std::make_unique<httplib::SSLServer>(pair.cert, pair.key);
  } else {
    fake->server_ = std::make_unique<httplib::Server>();
  }
  return serve(std::move(fake), port);
}

Result<std::unique_ptr<FakeServer>> FakeServer::StartTLS(const std::string& host, int port,
                                                         const TestCertificate& certificate) {
  std::unique_ptr<FakeServer> fake(new FakeServer());
  fake->host_ = host;
  fake->tls_ = true;
  fake->server_ =
      std::make_unique<httplib::SSLServer>(certificate.cert.get(), certificate.key.get());
  return serve(std::move(fake), port);
}

Result<std::unique_ptr<FakeServer>> FakeServer::serve(std::unique_ptr<FakeServer> fake, int port) {
  const std::string& host = fake->host_;
  if (!fake->server_->is_valid()) return Fail("the HTTP server could not be set up");
  httplib::Server& s = *fake->server_;
  // httplib's default sets only SO_REUSEPORT, which lets two servers share a port unnoticed.
  s.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  // Without these, kept-alive requests stall on delayed ACKs and connections are dropped every
  // few requests, which would hide or fake connection reuse.
  s.set_tcp_nodelay(true);
  s.set_keep_alive_max_count(100000);
  s.new_task_queue = [raw = fake.get()] { return new CountingQueue(raw->connections_); };
  auto dispatch = [raw = fake.get()](const httplib::Request& req, httplib::Response& res) {
    raw->Dispatch(req, res);
  };
  s.Get(".*", dispatch);
  s.Post(".*", dispatch);
  s.Put(".*", dispatch);
  s.Patch(".*", dispatch);
  s.Delete(".*", dispatch);
  s.Options(".*", dispatch);

  // Binding here means clients can connect as soon as Start returns: the kernel queues them
  // until the accept loop runs.
  if (port == 0) {
    fake->port_ = s.bind_to_any_port(host);
    if (fake->port_ <= 0) return Fail(Error::Format("binding {}:0 failed", host));
  } else {
    if (!s.bind_to_port(host, port)) return Fail(Error::Format("binding {}:{} failed", host, port));
    fake->port_ = port;
  }
  fake->thread_ = std::thread([raw = fake.get()] {
    raw->server_->listen_after_bind();
    raw->finished_ = true;
  });
  return fake;
}

FakeServer::~FakeServer() { Stop(); }

void FakeServer::Handle(const std::string& method, const std::string& path, Handler handler) {
  std::lock_guard lock(mu_);
  handlers_[{method, path}] = std::move(handler);
}

std::string FakeServer::URL() const {
  std::string h = host_.find(':') != std::string::npos ? "[" + host_ + "]" : host_;
  return (tls_ ? "https://" : "http://") + h + ":" + std::to_string(port_);
}

std::vector<FakeServer::RecordedRequest> FakeServer::Requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

void FakeServer::Dispatch(const httplib::Request& req, httplib::Response& res) {
  Handler handler;
  {
    std::lock_guard lock(mu_);
    std::multimap<std::string, std::string> headers(req.headers.begin(), req.headers.end());
    requests_.push_back({req.method, req.target, std::move(headers), req.body});
    std::string method = req.method == "HEAD" ? "GET" : req.method;
    for (const auto& key : {std::pair{method, req.path}, std::pair{std::string("*"), req.path}}) {
      if (auto it = handlers_.find(key); it != handlers_.end()) {
        handler = it->second;
        break;
      }
    }
  }
  // Handlers run outside the lock, so a slow one does not hold up other connections.
  if (handler) {
    handler(req, res);
  } else {
    res.status = 404;
    res.set_content("404 page not found\n", "text/plain; charset=utf-8");
  }
}

void FakeServer::Stop() {
  if (!thread_.joinable()) return;
  // stop() has no effect before the accept loop has started, so wait for it (bounded).
  auto give_up = std::chrono::steady_clock::now() + kStopWait;
  while (!server_->is_running() && !finished_ && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(1ms);
  }
  server_->stop();
  while (!finished_ && std::chrono::steady_clock::now() < give_up) {
    shutdownConnections(host_, port_);
    std::this_thread::sleep_for(5ms);
  }
  thread_.join();
}

}  // namespace tarn::testsupport
