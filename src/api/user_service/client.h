#pragma once

// The raw client of a host's user service: login, token refresh and the current user. Each
// call returns the raw response (the caller reads its body) or the error that stopped it.

#include <functional>
#include <string>
#include <vector>

#include "api/client_core.h"
#include "api/user_service/requests.h"
#include "http/context.h"
#include "http/transport.h"

namespace tarn::api::user_service {

using RequestEditorFn = api::RequestEditorFn;
using HttpRequestDoer = api::HttpRequestDoer;
using Editors = std::vector<RequestEditorFn>;

struct Client {
  std::string Server;                           // ends in "/"
  HttpRequestDoer Client;                       // sends every request
  std::vector<RequestEditorFn> RequestEditors;  // run on every request, before per-call editors

  Result<http::Response> LoginUser(const http::Context& ctx, const LoginUserJSONRequestBody& body,
                                   const Editors& editors = {}) const;
  Result<http::Response> RefreshUserToken(const http::Context& ctx,
                                          const RefreshUserTokenJSONRequestBody& body,
                                          const Editors& editors = {}) const;
  Result<http::Response> GetCurrentUser(const http::Context& ctx,
                                        const Editors& editors = {}) const;
};

using ClientOption = std::function<Result<void>(Client&)>;

ClientOption WithHTTPClient(HttpRequestDoer doer);
ClientOption WithHTTPClient(http::ClientPtr client);
ClientOption WithRequestEditorFn(RequestEditorFn editor);

// Same rules as the device-management client: options in order, the first failure ends
// creation, a trailing "/" is added, and the default HTTP client is used without a doer.
Result<Client> NewClient(std::string server, const std::vector<ClientOption>& options = {});

}  // namespace tarn::api::user_service
