/*
 * Runs an HTTP server on libmicrohttpd with one thread per connection and routes each request to a
 * caller's handler. Start first checks the listen text and makes a trial bind, so its failures
 * carry a reason, and then starts the daemon with a State holding the function table and the
 * handler. answerRequest receives that State as its closure, builds a ServerRequest from the
 * connection's headers and query arguments, calls the handler and queues its reply. Stop, also run
 * by the destructor, stops the daemon once and clears the pointer.
 */
#include "http/server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/strings.h"
#include "http/mhd_api.h"

namespace tarn::http {

struct Server::State {
  const MhdApi* api = nullptr;
  ServerHandler handler;
  MHD_Daemon* daemon = nullptr;
};

namespace {

std::string lowerASCII(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

MHD_Result collectHeader(void* cls, MHD_ValueKind, const char* key, const char* value) {
  auto* headers = static_cast<std::map<std::string, std::string>*>(cls);
  // emplace keeps the first value of a repeated name, which includes two spellings that
  // lower-casing folds onto one key.
  if (key != nullptr) headers->emplace(lowerASCII(key), value != nullptr ? value : "");
  return MHD_YES;
}

MHD_Result collectArgument(void* cls, MHD_ValueKind, const char* key, const char* value) {
  auto* query = static_cast<std::map<std::string, std::string>*>(cls);
  // Query names keep their case; a repeated name keeps its first value.
  if (key != nullptr) query->emplace(key, value != nullptr ? value : "");
  return MHD_YES;
}

MHD_Result answerRequest(void* cls, MHD_Connection* connection, const char* url, const char* method,
                         const char*, const char*, size_t* upload_data_size, void** request_state) {
  auto* state = static_cast<Server::State*>(cls);
  if (*request_state == nullptr) {
    // The first call only announces the request; the next one answers it.
    *request_state = state;
    return MHD_YES;
  }
  // Upload chunks are acknowledged by zeroing the size, and the request is answered only on a call
  // that brings no more data.
  if (*upload_data_size != 0) {
    *upload_data_size = 0;  // a body is not read
    return MHD_YES;
  }
  ServerRequest request;
  request.method = method != nullptr ? method : "";
  request.path = url != nullptr ? url : "";
  state->api->get_connection_values(connection, MHD_HEADER_KIND, collectHeader, &request.headers);
  state->api->get_connection_values(connection, MHD_GET_ARGUMENT_KIND, collectArgument,
                                    &request.query);
  ServerResponse reply;
  // A std::exception thrown by the handler becomes a 500 reply instead of propagating into the
  // library's thread.
  try {
    reply = state->handler(request);
  } catch (const std::exception&) {
    reply = ServerResponse{500, "text/plain; charset=utf-8", "internal error\n", {}};
  }
  MHD_Response* response = state->api->create_response_from_buffer(
      reply.body.size(), reply.body.data(), MHD_RESPMEM_MUST_COPY);
  if (response == nullptr) return MHD_NO;
  state->api->add_response_header(response, "Content-Type", reply.content_type.c_str());
  for (const auto& [name, value] : reply.headers) {
    state->api->add_response_header(response, name.c_str(), value.c_str());
  }
  MHD_Result queued =
      state->api->queue_response(connection, static_cast<unsigned>(reply.status), response);
  // The queued response keeps its own reference, so this one is released whether or not queuing
  // succeeded.
  state->api->destroy_response(response);
  return queued;
}

struct ListenAddress {
  sockaddr_storage storage{};
  bool ipv6 = false;
};

Result<ListenAddress> parseListen(const std::string& listen) {
  auto invalid = [&] { return Fail(Error::Format("invalid listen address {}", Quote(listen))); };
  // rfind takes the last colon, so "[::1]:8080" splits into "[::1]" and "8080".
  auto colon = listen.rfind(':');
  if (colon == std::string::npos) return invalid();
  std::string host = listen.substr(0, colon);
  std::string port_text = listen.substr(colon + 1);
  int port = 0;
  // At most five digits keep port from overflowing before the 65535 check; "99999" parses and is
  // then refused.
  if (port_text.empty() || port_text.size() > 5) return invalid();
  for (char c : port_text) {
    if (c < '0' || c > '9') return invalid();
    port = port * 10 + (c - '0');
  }
  if (port > 65535) return invalid();
  ListenAddress out;
  // Only a bracketed host is taken as IPv6; a bare IPv6 address fails the IPv4 parse below, and so
  // does an empty host as in ":8080".
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&out.storage);
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), &v6->sin6_addr) != 1) {
      return invalid();
    }
    out.ipv6 = true;
    return out;
  }
  auto* v4 = reinterpret_cast<sockaddr_in*>(&out.storage);
  v4->sin_family = AF_INET;
  v4->sin_port = htons(static_cast<uint16_t>(port));
  if (inet_pton(AF_INET, host.c_str(), &v4->sin_addr) != 1) return invalid();
  return out;
}

// Whether the address can be bound now: libmicrohttpd only says that starting failed, so the
// reason (the port taken, an address that is not this machine's) comes from a trial bind.
Result<void> tryBind(const ListenAddress& address, const std::string& listen) {
  int fd = socket(address.ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Fail(Error::Format("cannot listen on {}: {}", listen, std::strerror(errno)));
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  socklen_t size = address.ipv6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
  int rc = bind(fd, reinterpret_cast<const sockaddr*>(&address.storage), size);
  // errno is saved before close, which may overwrite it.
  int err = errno;
  close(fd);
  if (rc != 0) return Fail(Error::Format("cannot listen on {}: {}", listen, std::strerror(err)));
  return Ok();
}

}  // namespace

Result<std::unique_ptr<Server>> Server::Start(const std::string& listen, ServerHandler handler,
                                              unsigned max_connections) {
  auto address = parseListen(listen);
  if (!address) return Fail(std::move(address.error()));
  if (auto bindable = tryBind(*address, listen); !bindable) return Fail(bindable.error());
  auto api = Mhd();
  if (!api) return Fail(std::move(api.error()));

  std::unique_ptr<Server> server(new Server());
  server->state_ = std::make_unique<State>();
  server->state_->api = *api;
  server->state_->handler = std::move(handler);
  // The internal polling thread accepts connections and each gets its own thread, so handler calls
  // run concurrently.
  unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_THREAD_PER_CONNECTION | MHD_USE_POLL;
  if (address->ipv6) flags |= MHD_USE_IPv6;
  // libmicrohttpd sets SO_REUSEADDR on its listening socket and never SO_REUSEPORT, so a second
  // server on the same address and port fails instead of sharing it.
  server->state_->daemon = (*api)->start_daemon(
      flags, 0, nullptr, nullptr, answerRequest, server->state_.get(), MHD_OPTION_SOCK_ADDR,
      reinterpret_cast<const sockaddr*>(&address->storage), MHD_OPTION_CONNECTION_LIMIT,
      max_connections, MHD_OPTION_CONNECTION_TIMEOUT, 60U, MHD_OPTION_END);
  // Returning here destroys the Server; its Stop then finds a null daemon and does nothing.
  if (server->state_->daemon == nullptr) {
    return Fail(Error::Format("cannot listen on {}: the server did not start", listen));
  }
  auto* in = reinterpret_cast<sockaddr_in*>(&address->storage);
  auto* in6 = reinterpret_cast<sockaddr_in6*>(&address->storage);
  server->port_ = ntohs(address->ipv6 ? in6->sin6_port : in->sin_port);
  return server;
}

void Server::Stop() {
  // A second call, or the destructor's call after Stop, finds a null daemon and returns.
  if (!state_ || state_->daemon == nullptr) return;
  state_->api->stop_daemon(state_->daemon);
  state_->daemon = nullptr;
}

Server::~Server() { Stop(); }

}  // namespace tarn::http
