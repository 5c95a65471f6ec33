/*
 * Serves HTTP requests from an in-memory list of stubs instead of the network. Register appends
 * matcher and responder pairs to a State that the FakeTransport and every Adapter made by
 * Transport share through a shared_ptr, so an adapter keeps the registry alive and sees stubs
 * registered after it was made. Each RoundTrip records the request, claims the first unused stub
 * that accepts it, and runs that stub's responder outside the lock. Verify, run at most once and
 * also by the destructor, reports every stub that was never claimed.
 */
#include "tests/support/fake_transport.h"

#include <gtest/gtest.h>

#include <mutex>

#include "http/status_text.h"

namespace tarn::testsupport {

namespace {

// "http://h:1/a/b?x=1#f" -> path "/a/b", path_and_query "/a/b?x=1".
std::string urlTail(const std::string& url, bool with_query) {
  size_t start = url.find("://");
  start = start == std::string::npos ? 0 : url.find('/', start + 3);
  if (start == std::string::npos) return "/";
  // With the query kept, only a fragment ends the tail; without it, "?" ends it as well.
  size_t end = url.find_first_of(with_query ? "#" : "?#", start);
  return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

Matcher REST(std::string method, std::string pattern) {
  return [method = std::move(method), pattern = std::move(pattern)](const http::Request& r) {
    if (r.method != method) return false;
    // A full-URL pattern must equal the URL exactly, including any query and fragment.
    if (pattern.find("://") != std::string::npos) return r.url == pattern;
    return urlTail(r.url, pattern.find('?') != std::string::npos) == pattern;
  };
}

Matcher AnyRequest() {
  return [](const http::Request&) { return true; };
}

http::Response MakeResponse(int status, const std::string& content_type, std::string body) {
  http::Response response;
  response.status_code = status;
  std::string phrase(http::StatusText(status));
  // An unknown code with no phrase gives just the number, e.g. "599", with no trailing space.
  response.status = std::to_string(status) + (phrase.empty() ? "" : " " + phrase);
  // An empty content type leaves the header unset rather than setting it empty.
  if (!content_type.empty()) response.headers.Set("Content-Type", content_type);
  response.body = std::move(body);
  return response;
}

Responder StringResponse(int status, std::string content_type, std::string body) {
  // Everything is captured by value, so the responder can be copied and called any number of
  // times, each call building a fresh response.
  return [=](const http::Request&) -> Result<http::Response> {
    return MakeResponse(status, content_type, body);
  };
}

Responder JSONResponse(int status, std::string body) {
  return StringResponse(status, "application/json", std::move(body));
}

Responder TransportError(std::string message) {
  return [message = std::move(message)](const http::Request&) -> Result<http::Response> {
    return Fail(message);
  };
}

// Shared by the FakeTransport and all its adapters; mu guards both vectors.
struct FakeTransport::State {
  struct Stub {
    Matcher matcher;
    Responder responder;
    // Set when the stub answers, so each stub answers at most one request.
    bool used = false;
  };
  std::mutex mu;
  std::vector<Stub> stubs;
  std::vector<http::Request> requests;
};

class FakeTransport::Adapter : public http::Transport {
 public:
  explicit Adapter(std::shared_ptr<State> state) : state_(std::move(state)) {}

  Result<http::Response> RoundTrip(const http::Request& request) override {
    Responder responder;
    {
      std::lock_guard lock(state_->mu);
      // Recorded before matching, so requests that match no stub also appear in Requests.
      state_->requests.push_back(request);
      // Stubs are tried in registration order and the first unused match wins, so two identical
      // stubs answer two successive requests.
      for (auto& stub : state_->stubs) {
        if (!stub.used && stub.matcher(request)) {
          stub.used = true;
          // The responder is copied out so it runs after the lock is released; a responder that
          // calls Register or Requests does not deadlock on mu.
          responder = stub.responder;
          break;
        }
      }
    }
    if (!responder) {
      // ADD_FAILURE marks the test failed and lets it continue; the returned error makes the
      // client see a transport failure as well.
      ADD_FAILURE() << "no registered stub matches " << request.method << " " << request.url;
      return Fail("no registered stub matches " + request.method + " " + request.url);
    }
    return responder(request);
  }

 private:
  std::shared_ptr<State> state_;
};

FakeTransport::FakeTransport() : state_(std::make_shared<State>()) {}

// Unused stubs fail the test even when the test never calls Verify itself.
FakeTransport::~FakeTransport() { Verify(); }

void FakeTransport::Register(Matcher matcher, Responder responder) {
  std::lock_guard lock(state_->mu);
  state_->stubs.push_back({std::move(matcher), std::move(responder)});
}

// Each call makes a new adapter, all of them sharing the same State.
http::TransportPtr FakeTransport::Transport() const { return std::make_shared<Adapter>(state_); }

std::vector<http::Request> FakeTransport::Requests() const {
  std::lock_guard lock(state_->mu);
  return state_->requests;
}

void FakeTransport::Verify() {
  // A destructor run after an explicit Verify reports nothing a second time.
  if (verified_) return;
  verified_ = true;
  std::lock_guard lock(state_->mu);
  for (size_t i = 0; i < state_->stubs.size(); ++i) {
    // Stubs are numbered from 1 in registration order.
    if (!state_->stubs[i].used) ADD_FAILURE() << "stub " << i + 1 << " was never used";
  }
}

}  // namespace tarn::testsupport
