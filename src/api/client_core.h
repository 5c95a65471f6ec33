#pragma once

// What the typed API clients share: request editors, the request doer, server addresses,
// operation URLs, sending, and turning a raw response into a typed one.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "api/codec/read_ops.h"
#include "core/error.h"
#include "http/context.h"
#include "http/transport.h"

namespace tarn::api {

// Changes a request (headers above all) before it is sent; an error stops the request.
using RequestEditorFn = std::function<Result<void>(const http::Context&, http::Request&)>;

// Sends a request and returns the response or the transport's error: any transport stack.
using HttpRequestDoer = http::TransportPtr;

// The server address with a trailing "/" (an empty address becomes "/").
std::string NormalizeServer(std::string server);

// Resolves an operation path ("/devices/fan-1", already escaped) against the server address as
// the relative reference "./devices/fan-1": scheme, host and port of the server are kept, its
// path up to the last "/" is kept and the operation path appended, its query and fragment are
// dropped. query (already form-encoded) is appended after "?" when not empty.
Result<std::string> OperationURL(std::string_view server, std::string_view operation_path,
                                 std::string_view query = {});

// A request for the given method and URL, with a body and its "Content-Type" when given.
http::Request NewRequest(std::string method, std::string url,
                         std::optional<std::string> body = std::nullopt,
                         std::string_view content_type = {});

// Attaches the context, runs the client's editors and then the call's editors (the first
// failure stops the request and is returned unchanged), and sends the request with the doer.
Result<http::Response> SendRequest(const HttpRequestDoer& doer,
                                   const std::vector<RequestEditorFn>& client_editors,
                                   const std::vector<RequestEditorFn>& call_editors,
                                   const http::Context& context, Result<http::Request> request);

// True when the "Content-Type" header contains "json" (case-sensitive, as the service sends it).
bool HasJSONContentType(const http::Response& response);

// The creation rules both typed clients share, for a client type C with the members Server,
// Client (the doer) and RequestEditors: options run in order and the first failure ends
// creation and the server address gets its trailing "/". A client made without a doer fails
// every request with "no HTTP client": the caller chooses the transport stack.
template <typename C>
using ClientOptionOf = std::function<Result<void>(C&)>;

template <typename C>
Result<C> NewClientOf(std::string server, const std::vector<ClientOptionOf<C>>& options) {
  C client;
  client.Server = std::move(server);
  for (const auto& option : options) {
    if (auto r = option(client); !r) return Fail(r.error());
  }
  client.Server = NormalizeServer(std::move(client.Server));
  return client;
}

template <typename C>
ClientOptionOf<C> WithHTTPClientOf(HttpRequestDoer doer) {
  return [doer = std::move(doer)](C& c) -> Result<void> {
    c.Client = doer;
    return Ok();
  };
}

template <typename C>
ClientOptionOf<C> WithRequestEditorFnOf(RequestEditorFn editor) {
  return [editor = std::move(editor)](C& c) -> Result<void> {
    c.RequestEditors.push_back(editor);
    return Ok();
  };
}

// The part every typed response shares: the raw body and the raw response (whose own body has
// been moved into Body).
struct HTTPResponseBase {
  std::string Body;
  http::Response HTTPResponse;

  int StatusCode() const { return HTTPResponse.status_code; }
  const std::string& Status() const { return HTTPResponse.status; }
};

// One status code an operation documents and the typed field that holds its decoded body.
template <typename R, typename V>
struct StatusField {
  int code;
  std::optional<V> R::*field;
};

// Builds the typed response R: Body and HTTPResponse always; for a JSON content type and a
// listed status, the decoded record in that status's field. A decoding error drops the
// response and is returned.
template <typename R, typename... Vs>
Result<R> ParseTypedResponse(http::Response raw, StatusField<R, Vs>... fields) {
  R out;
  out.Body = std::move(raw.body);
  raw.body.clear();
  out.HTTPResponse = std::move(raw);
  if (!HasJSONContentType(out.HTTPResponse)) return out;
  const int status = out.HTTPResponse.status_code;
  std::optional<Error> error;
  auto decode = [&]<typename V>(const StatusField<R, V>& f) {
    if (f.code != status || error) return;
    auto value = codec::FromJSONText<V>(out.Body);
    if (value) {
      out.*f.field = std::move(*value);
    } else {
      error = value.error();
    }
  };
  (decode(fields), ...);
  if (error) return Fail(std::move(*error));
  return out;
}

}  // namespace tarn::api
